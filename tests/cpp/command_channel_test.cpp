#include <gtest/gtest.h>

#include "ipc/command.h"
#include "ipc/command_dispatcher.h"
#include "ipc/command_gate.h"

namespace zaro {
namespace {

const std::string kKey = "00112233445566778899aabbccddeeff";

CommandRequest request(const std::string& command, std::uint64_t callback, std::string body = "{}") {
  CommandRequest r;
  r.commandKey = command;
  r.invokeKey = kKey;
  r.origin = "app://localhost";
  r.callback = callback;
  r.error = callback + 1;
  r.body = std::move(body);
  return r;
}

TEST(CommandRequest, CommandKeyComesFromThePercentDecodedPath) {
  struct Case {
    const char* uri;
    std::optional<std::string> key;
  } cases[] = {
      {"ipc://localhost/plugin%3Adialog%7Cmessage", "plugin:dialog|message"},
      {"ipc://localhost/plugin:fs|write_text_file", "plugin:fs|write_text_file"},
      {"http://ipc.localhost/plugin%3Aapp%7Cversion?x=1", "plugin:app|version"},
      {"ipc://localhost/", std::nullopt},
      {"ipc://localhost", std::nullopt},
      {"not a uri", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(commandKeyFromUri(c.uri), c.key) << c.uri;

  EXPECT_EQ(splitCommandKey("plugin:fs|read_text_file"),
            std::make_pair(std::string("fs"), std::string("read_text_file")));
  for (const char* bad : {"fs|read_text_file", "plugin:fs", "plugin:|x", "plugin:fs|", ""})
    EXPECT_FALSE(splitCommandKey(bad).has_value()) << bad;
}

TEST(CommandRequest, MessagePortCarriesTheSameFields) {
  auto json = nlohmann::json::parse(R"({"cmd":"plugin:fs|write_text_file","callback":7,"error":8,
      "invokeKey":"k","raw":true,"payload":[79,108,195,161],"headers":{"Path":"%2Fx","options":"{}"}})");
  auto r = requestFromMessage(json, "app://localhost");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->commandKey, "plugin:fs|write_text_file");
  EXPECT_EQ(r->callback, 7u);
  EXPECT_EQ(r->error, 8u);
  EXPECT_EQ(r->invokeKey, "k");
  EXPECT_TRUE(r->rawBody);
  EXPECT_EQ(r->body, "Olá");
  EXPECT_EQ(r->headers.at("path"), "%2Fx");
  EXPECT_EQ(r->origin, "app://localhost");

  auto record =
      requestFromMessage(nlohmann::json::parse(R"({"cmd":"plugin:app|version","payload":{"a":1}})"), "");
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->rawBody);
  EXPECT_EQ(nlohmann::json::parse(record->body), nlohmann::json::parse(R"({"a":1})"));
  EXPECT_FALSE(record->callback.has_value());

  for (const char* bad :
       {R"([])", R"({"payload":{}})", R"({"cmd":1})", R"({"cmd":"x","raw":true,"payload":[256]})",
        R"({"cmd":"x","raw":true,"payload":"text"})"})
    EXPECT_FALSE(requestFromMessage(nlohmann::json::parse(bad), "").has_value()) << bad;
}

TEST(CommandGate, RefusesBadKeyForeignOriginAndUngrantedCallsWithTheirTexts) {
  GrantTable grants;
  CommandGate gate(kKey, "app://localhost", grants);
  const std::string badKey = kBadInvokeKey;
  struct Case {
    const char* name;
    CommandRequest request;
    const char* window;
    std::string refusal;
  };
  std::vector<Case> cases;
  cases.push_back({"admitted", request("plugin:app|version", 10), "main", ""});
  auto wrongKey = request("plugin:app|version", 20);
  wrongKey.invokeKey = "ffffffffffffffffffffffffffffffff";
  cases.push_back({"wrong key", wrongKey, "main", badKey});
  auto noKey = request("plugin:app|version", 30);
  noKey.invokeKey.clear();
  cases.push_back({"no key", noKey, "main", badKey});
  for (const char* origin : {"http://evil.example", "", "app://localhost.evil", "null", "ipc://localhost"}) {
    auto foreign = request("plugin:app|version", 40);
    foreign.origin = origin;
    cases.push_back({origin, foreign, "main", badKey});
  }
  cases.push_back({"not granted", request("plugin:fs|remove", 50), "main",
                   "Command plugin:fs|remove not allowed by ACL"});
  cases.push_back({"pop-up window", request("plugin:fs|read_text_file", 60), "popup",
                   "Command plugin:fs|read_text_file not allowed by ACL"});
  auto noCallback = request("plugin:app|version", 70);
  noCallback.callback.reset();
  cases.push_back({"no callback", noCallback, "main", "missing callback id"});

  for (const auto& c : cases) {
    auto refusal = gate.admit(c.request, c.window);
    EXPECT_EQ(refusal.value_or(""), c.refusal) << c.name;
  }
}

TEST(CommandGate, ACallbackIdRunsOnce) {
  GrantTable grants;
  CommandGate gate(kKey, "app://localhost", grants);
  EXPECT_FALSE(gate.admit(request("plugin:dialog|message", 99), "main").has_value());
  auto again = gate.admit(request("plugin:dialog|message", 99), "main");
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(again->find("already used"), std::string::npos);
  // a refused call does not use up its id
  auto refused = request("plugin:dialog|message", 100);
  refused.invokeKey = "x";
  EXPECT_TRUE(gate.admit(refused, "main").has_value());
  EXPECT_FALSE(gate.admit(request("plugin:dialog|message", 100), "main").has_value());
}

class RecordingGroup final : public CommandGroup {
 public:
  std::string groupName() const override { return "fs"; }
  void run(const CommandCall& call, Reply reply) override {
    calls.push_back(call.command + " " + call.args.dump() + " raw=" + call.request->body);
    reply(CommandAnswer::value("ran"));
  }
  std::vector<std::string> calls;
};

TEST(CommandDispatcher, RunsAdmittedCallsInTheirGroupAndAnswersRefusals) {
  GrantTable grants;
  CommandGate gate(kKey, "app://localhost", grants);
  CoreCommands core("ZARO Riroza", "com.zaro-radiva.pro", "5.0.0", nullptr);
  CommandDispatcher dispatcher(gate, &core);
  RecordingGroup fs;
  dispatcher.addGroup(&fs);

  std::vector<CommandAnswer> answers;
  auto collect = [&answers](CommandAnswer a) { answers.push_back(a); };

  dispatcher.dispatch(request("plugin:fs|exists", 1, R"({"path":"/x"})"), "main", collect);
  auto raw = request("plugin:fs|write_text_file", 3, "não é JSON");
  raw.rawBody = true;
  dispatcher.dispatch(raw, "main", collect);
  dispatcher.dispatch(request("plugin:fs|exists", 5, "{broken"), "main", collect);
  dispatcher.dispatch(request("plugin:app|version", 7), "main", collect);
  dispatcher.dispatch(request("plugin:app|name", 9), "main", collect);
  dispatcher.dispatch(request("plugin:menu|new", 11), "main", collect);
  dispatcher.dispatch(request("plugin:fs|exists", 1, R"({"path":"/x"})"), "main", collect);  // resent

  ASSERT_EQ(fs.calls.size(), 2u);
  EXPECT_EQ(fs.calls[0], R"(exists {"path":"/x"} raw={"path":"/x"})");
  EXPECT_EQ(fs.calls[1], "write_text_file null raw=não é JSON");
  ASSERT_EQ(answers.size(), 7u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_TRUE(answers[1].ok);
  EXPECT_FALSE(answers[2].ok);
  EXPECT_EQ(answers[3].body, "\"5.0.0\"");
  EXPECT_EQ(answers[4].body, "\"ZARO Riroza\"");
  EXPECT_FALSE(answers[5].ok);
  EXPECT_EQ(nlohmann::json::parse(answers[5].body),
            "Command plugin:menu|new is not available in this program");
  EXPECT_FALSE(answers[6].ok);
}

}  // namespace
}  // namespace zaro
