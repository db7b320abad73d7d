// The fs group's commands end to end, through their worker thread and the main loop:
// whatever the disk or the page hands over, every command answers, with valid UTF-8.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

#include "common/limits.h"
#include "ipc/command.h"
#include "services/command_group.h"

namespace zaro {
namespace {

namespace fs = std::filesystem;

// Turns the main loop until the reply came.
CommandAnswer waitFor(const std::function<void(Reply)>& start) {
  std::optional<CommandAnswer> out;
  start([&out](CommandAnswer a) { out = std::move(a); });
  while (!out) g_main_context_iteration(nullptr, TRUE);
  return *out;
}

// The answer's JSON; parsing fails on any byte that is not UTF-8.
nlohmann::json parsed(const CommandAnswer& a) {
  EXPECT_FALSE(a.raw);
  return nlohmann::json::parse(a.body);
}

class FsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zaro-fs-XXXXXX";
    docs = mkdtemp(tmpl);
    scope = std::make_unique<FileScope>(std::vector<std::string>{docs.string()});
    group = std::make_unique<FsGroup>(scope.get());
  }
  void TearDown() override { fs::remove_all(docs); }

  CommandAnswer run(const std::string& command, const nlohmann::json& args) {
    return waitFor([&](Reply reply) {
      request = CommandRequest{};
      CommandCall call{"fs", command, args, &request, CallOrigin{"main", true}};
      group->run(call, std::move(reply));
    });
  }
  std::string at(const std::string& name) const { return (docs / name).string(); }

  fs::path docs;
  std::unique_ptr<FileScope> scope;
  std::unique_ptr<FsGroup> group;
  CommandRequest request;
};

TEST_F(FsCommands, AnswersWithValidUtf8WhateverBytesTheNamesHold) {
  const std::string fffd = "\xEF\xBF\xBD";
  fs::create_directory(at("sub"));
  std::ofstream(at("sub/backup-mar\xE7o.json")) << "{}";
  struct Case {
    const char* command;
    nlohmann::json args;
    bool ok;
    std::string text;  // the refusal, or a name the answer lists
  } cases[] = {
      {"read_text_file", {{"path", "file:///tmp/%FF"}}, false, "forbidden path: /tmp/" + fffd},
      {"read_dir", {{"path", at("sub")}}, true, "backup-mar" + fffd + "o.json"},
      {"read_text_file", {{"path", "file://" + at("falta-%E7.json")}}, false,
       "failed to open file at path: " + at("falta-" + fffd + ".json") + " with error: "},
      {"exists", {{"path", "file://" + at("sub/backup-mar%E7o.json")}}, true, ""},
  };
  for (const auto& c : cases) {
    CommandAnswer a = run(c.command, c.args);
    EXPECT_EQ(a.ok, c.ok) << c.command << " " << a.body;
    nlohmann::json value = parsed(a);
    if (!c.ok) {
      EXPECT_EQ(value.get<std::string>().rfind(c.text, 0), 0u) << value;
    } else if (value.is_array()) {
      ASSERT_EQ(value.size(), 1u);
      EXPECT_EQ(value[0]["name"], c.text);
    } else {
      EXPECT_EQ(value, true) << "the file is found by its real bytes";
    }
  }
}

TEST_F(FsCommands, AFileBeyondTheLimitOrADeviceIsRefusedAndTheGroupGoesOn) {
  int fd = open(at("huge.json").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_EQ(ftruncate(fd, off_t(kTransferLimit) * 100), 0);  // 100 GiB, sparse
  close(fd);
  scope->allowPath("/dev/zero");  // as if picked in a dialog
  std::ofstream(at("b.json")) << "{\"ok\":1}";

  CommandAnswer huge = run("read_text_file", {{"path", at("huge.json")}});
  EXPECT_FALSE(huge.ok);
  EXPECT_EQ(parsed(huge), "failed to read file as text at path: " + at("huge.json") +
                              " with error: o arquivo passa de 1 GiB, o limite de leitura do programa");
  CommandAnswer device = run("read_text_file_lines", {{"path", "/dev/zero"}});
  EXPECT_FALSE(device.ok);
  EXPECT_NE(parsed(device).get<std::string>().find("não é um arquivo comum"), std::string::npos);
  CommandAnswer fine = run("read_text_file", {{"path", at("b.json")}});
  EXPECT_TRUE(fine.ok);
  EXPECT_EQ(fine.body, "{\"ok\":1}");
}

TEST(WorkerThread, AFailureInsideTheWorkIsAnsweredAsARefusal) {
  struct Case {
    std::function<CommandAnswer()> work;
    std::string text;
  } cases[] = {
      {[]() -> CommandAnswer { throw std::bad_alloc(); }, "memória insuficiente para concluir a operação"},
      {[]() -> CommandAnswer { throw std::runtime_error("disco sumiu"); }, "a operação falhou: disco sumiu"},
      {[]() -> CommandAnswer { throw 7; }, "a operação falhou"},
      {[]() { return CommandAnswer::value("pronto"); }, ""},
  };
  for (const auto& c : cases) {
    CommandAnswer a = waitFor([&](Reply reply) { runOffMainThread(c.work, std::move(reply)); });
    EXPECT_EQ(a.ok, c.text.empty());
    EXPECT_EQ(parsed(a), c.text.empty() ? "pronto" : c.text);
  }
}

}  // namespace
}  // namespace zaro
