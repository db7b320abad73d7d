/*
 * Drives a call from the page through the stages that lead to its answer: a message or request is
 * read, CommandGate judges its key, origin, grant and callback id, a dispatcher runs it in its
 * group, and the answer goes back once as JSON. The gate carries state from call to call: it
 * remembers the callback ids it has admitted, so calls meant to pass through one gate need
 * different ids. Request bodies are followed from the size plan made before reading to the read
 * itself. Where memory has to run short, the code under test runs in a forked child that reports
 * through a pipe.
 */
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <stdexcept>

#include "common/lone_surrogates.h"
#include "ipc/answer_once.h"
#include "ipc/command.h"
#include "ipc/command_dispatcher.h"
#include "ipc/command_gate.h"
#include "ipc/ipc_body.h"
#include "ipc/message_port.h"
#include "shell/gobject_ptr.h"

namespace zaro {
namespace {

// The key that the gates here are built with and that request() sends. The wrong keys made of "f"
// have the same length, so they are refused for their content and not for their size.
const std::string kKey = "00112233445566778899aabbccddeeff";

// A call with the right key and origin, so that a test changes just the field it is about. The
// error id is the callback id plus one, which is why tests that send several calls leave a gap
// between their ids: 1, 3, 5.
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
  // In order: no "plugin:" before the group, no "|", an empty group, an empty command, and nothing
  // at all. Both halves have to be there and filled.
  for (const char* bad : {"fs|read_text_file", "plugin:fs", "plugin:|x", "plugin:fs|", ""})
    EXPECT_FALSE(splitCommandKey(bad).has_value()) << bad;
}

// Messages to the port, built by script in a context of their own as the page's are.
class PortMessages : public ::testing::Test {
 protected:
  // Each test gets a fresh context, so the globals and the list of touched fields do not pass from
  // one test to the next. A getter in watched() notes a read of the field's value; listing the
  // names of the fields notes nothing.
  void SetUp() override {
    context = jsc_context_new();
    eval(R"JS(
      var touched = [];
      // an object whose fields note each read
      function watched(fields) {
        const m = {};
        for (const k of Object.keys(fields))
          Object.defineProperty(m, k, { enumerable: true, get() { touched.push(k); return fields[k]; } });
        return m;
      }
      // a record that notes its conversion to JSON
      function noted(fields) {
        return Object.assign({ toJSON() { touched.push('toJSON'); return fields; } }, fields);
      }
    )JS");
  }
  void TearDown() override { g_object_unref(context); }

  // The evaluation returns a reference that belongs to the caller, and adopt() takes it over
  // without adding another. A script that throws fails the test with its own text, so a mistyped
  // message is not mistaken for a refusal.
  GObjectPtr<JSCValue> eval(const std::string& code) {
    auto v = adopt(jsc_context_evaluate(context, code.c_str(), -1));
    EXPECT_EQ(jsc_context_get_exception(context), nullptr) << code;
    return v;
  }
  // the message's fields read (and records converted) since the last call
  std::string touched() {
    // splice(0) empties the list while returning what was in it, so each call reports only what
    // was noted since the one before. Two reads of one field would come out as
    // "invokeKey,invokeKey".
    auto v = eval("touched.splice(0).join(',')");
    // The text is allocated for the caller, so it is copied into a std::string before g_free.
    char* t = jsc_value_to_string(v.get());
    std::string out = t;
    g_free(t);
    return out;
  }
  // Builds the message in script and hands it to requestFromPortMessage as a script value, not as
  // JSON, so getters, holes and undefined reach the reader as they are.
  Result<CommandRequest> read(const std::string& message, std::string origin = "app://localhost",
                              std::uint64_t limit = kTransferLimit) {
    // Lets the messages write KEY where the real key belongs, also inside expressions such as KEY
    // + ' '.
    eval("var KEY = '" + kKey + "';");
    // Without the parentheses a text that starts with "{" would be parsed as a block of
    // statements, not as an object.
    auto m = eval("(" + message + ")");
    return requestFromPortMessage(m.get(), gate, std::move(origin), limit);
  }

  JSCContext* context = nullptr;
  GrantTable grants;
  // Declared after grants because its initializer uses them, and members are initialized in the
  // order of their declaration.
  CommandGate gate{kKey, "app://localhost", grants};
};

TEST_F(PortMessages, CarryTheFieldsTheBridgeSends) {
  // A raw payload is a list of byte values: 79 and 108 are "O" and "l", and 195 161 is "á" in
  // UTF-8. The header name Path comes out in lower case, while its value keeps its percent escape
  // for whoever uses it.
  auto r = read(R"({cmd: 'plugin:fs|write_text_file', callback: 7, error: 8, invokeKey: KEY, raw: true,
                    payload: Array.from(new Uint8Array([79, 108, 195, 161])), headers: { Path: '%2Fx', options: '{}' }})");
  ASSERT_EQ(errorTextOf(r), "");
  // Refers into r, so its checks have to come before r is assigned again below.
  auto& raw = std::get<CommandRequest>(r);
  EXPECT_EQ(raw.commandKey, "plugin:fs|write_text_file");
  EXPECT_EQ(raw.callback, 7u);
  EXPECT_EQ(raw.error, 8u);
  EXPECT_EQ(raw.invokeKey, kKey);
  EXPECT_TRUE(raw.rawBody);
  EXPECT_EQ(raw.body, "Olá");
  EXPECT_EQ(raw.headers, (std::map<std::string, std::string>{{"options", "{}"}, {"path", "%2Fx"}}));
  EXPECT_EQ(raw.origin, "app://localhost");

  // 9007199254740991 is 2^53 - 1, the largest whole number a script number holds without doubt
  // about its neighbours. A negative id counts as no id and does not spoil the message, and raw:
  // undefined means a JSON record.
  r = read(R"({cmd: 'plugin:app|version', callback: 9007199254740991, error: -1, invokeKey: KEY, raw: undefined,
               payload: { a: 1, b: 'ç', skip: undefined }, headers: {}})");
  ASSERT_EQ(errorTextOf(r), "");
  auto& record = std::get<CommandRequest>(r);
  EXPECT_FALSE(record.rawBody);
  // Compared as parsed values, so the order of fields and the spacing do not matter. The undefined
  // field is dropped, as JSON.stringify does.
  EXPECT_EQ(nlohmann::json::parse(record.body), nlohmann::json::parse(R"({"a":1,"b":"ç"})"));
  EXPECT_EQ(record.callback, 9007199254740991u);
  EXPECT_FALSE(record.error.has_value());

  // A fraction or a text is no callback id, yet the message is still read; it is the gate that
  // later refuses a call without a callback. A missing payload gives an empty body.
  r = read("{cmd: 'plugin:app|version', invokeKey: KEY, callback: 1.5, error: '2'}");
  ASSERT_EQ(errorTextOf(r), "");
  EXPECT_EQ(std::get<CommandRequest>(r).body, "");
  EXPECT_FALSE(std::get<CommandRequest>(r).callback.has_value());
  EXPECT_FALSE(std::get<CommandRequest>(r).error.has_value());

  // These carry the right key, since otherwise the refusal would be about the key and the faulty
  // field would not be reached. The hole in [1, , 2] reads as undefined, which is no byte, and
  // neither a BigInt nor an object that contains itself can be written as JSON.
  for (const char* bad : {
           "{invokeKey: KEY, payload: {}}",
           "{invokeKey: KEY, cmd: 1}",
           "{invokeKey: KEY, cmd: 'x', raw: true, payload: [256]}",
           "{invokeKey: KEY, cmd: 'x', raw: true, payload: [1.5]}",
           "{invokeKey: KEY, cmd: 'x', raw: true, payload: ['1']}",
           "{invokeKey: KEY, cmd: 'x', raw: true, payload: [1, , 2]}",
           "{invokeKey: KEY, cmd: 'x', raw: true, payload: 'text'}",
           "{invokeKey: KEY, cmd: 'x', payload: 10n}",
           "(() => { const a = { cmd: 'x', invokeKey: KEY, payload: {} }; a.payload.self = a.payload; return a; })()",
       })
    EXPECT_EQ(errorTextOf(read(bad)), "malformed command message") << bad;
}

// A message without the run's key, or from another origin, is refused on its key alone:
// none of its other fields is read, and nothing of it is converted.
TEST_F(PortMessages, WithoutTheKeyNothingButTheKeyIsRead) {
  // The payload is wrapped in noted(), so converting it would leave "toJSON" in the list beside
  // the names of the fields read.
  const std::string fields = "cmd: 'plugin:fs|write_text_file', callback: 1, error: 2, raw: false, "
                             "headers: { path: '%2Ftmp%2Fx' }, payload: noted({ text: 'x'.repeat(100000) })";
  // The key has to be a text itself: [KEY] and an object whose toString() returns KEY would both
  // convert to the right text and are still refused. The right key from another origin gets the
  // same refusal as a wrong key. The last five messages are not watched, so for them it is the
  // refusal that counts.
  struct Case {
    std::string message;
    const char* origin;
    const char* read;  // fields read
  } cases[] = {
      {"watched({" + fields + "})", "app://localhost", ""},
      {"watched({ invokeKey: 'ffffffffffffffffffffffffffffffff', " + fields + "})", "app://localhost", "invokeKey"},
      {"watched({ invokeKey: '', " + fields + "})", "app://localhost", "invokeKey"},
      {"watched({ invokeKey: KEY + ' ', " + fields + "})", "app://localhost", "invokeKey"},
      {"watched({ invokeKey: KEY.repeat(1000), " + fields + "})", "app://localhost", "invokeKey"},
      {"watched({ invokeKey: [KEY], " + fields + "})", "app://localhost", "invokeKey"},
      {"watched({ invokeKey: { toString() { return KEY; } }, " + fields + "})", "app://localhost", "invokeKey"},
      {"watched({ invokeKey: 7, " + fields + "})", "app://localhost", "invokeKey"},
      {"watched({ invokeKey: KEY, " + fields + "})", "", "invokeKey"},  // a pop-up window
      {"watched({ invokeKey: KEY, " + fields + "})", "http://evil.example", "invokeKey"},
      {"'x'.repeat(100000)", "app://localhost", ""},
      {"Array(100000).fill(KEY)", "app://localhost", ""},
      {"null", "app://localhost", ""},
      {"undefined", "app://localhost", ""},
      {"42", "app://localhost", ""},
  };
  for (const auto& c : cases) {
    // Clears what an earlier case left behind, so that the check below sees this message alone.
    touched();
    EXPECT_EQ(errorTextOf(read(c.message, c.origin)), kBadInvokeKey) << c.message.substr(0, 60) << " " << c.origin;
    EXPECT_EQ(touched(), c.read) << c.message.substr(0, 60) << " " << c.origin;
  }
}

// The size of what a keyed message carries is judged from lengths before anything is
// converted: a text counts as if every character were escaped, a raw payload one per byte.
TEST_F(PortMessages, AMessageBeyondTheLimitIsRefusedBeforeItIsConverted) {
  // The text names the program's own limit, although these cases pass a limit of 1000 to read();
  // the number in it does not follow the argument.
  const std::string tooLarge = "o conteúdo enviado passa de 1 GiB, o limite do programa";
  const std::string head = "invokeKey: KEY, cmd: 'plugin:fs|write_text_file', callback: 1, error: 2";
  struct Case {
    std::string fields;
    std::string refusal;
  } cases[] = {
      {"raw: true, payload: Array(1001).fill(7)", tooLarge},
      {"raw: true, payload: Array(1e6).fill(7)", tooLarge},
      {"raw: true, payload: Array(800).fill(7)", ""},
      {"payload: 'x'.repeat(200)", tooLarge},
      {"payload: 'x'.repeat(100)", ""},
      {"payload: noted({ text: 'x'.repeat(200) })", tooLarge},
      {"payload: noted({ list: Array(100).fill(0) })", tooLarge},
      {"payload: noted({ list: Array(1e6).fill(0) })", tooLarge},
      {"payload: noted({ a: { b: { c: ['x'.repeat(80), 'y'.repeat(80)] } } })", tooLarge},
      {"payload: noted({ path: '/tmp/x' })", ""},
      {"payload: {}, headers: { path: 'x'.repeat(200) }", tooLarge},
      {"payload: {}, headers: { ['x'.repeat(200)]: '' }", tooLarge},
  };
  for (const auto& c : cases) {
    touched();
    auto r = read("{" + head + ", " + c.fields + "}", "app://localhost", 1000);
    EXPECT_EQ(errorTextOf(r), c.refusal) << c.fields;
    // Checked in both directions: a refused record must not have been converted, and an accepted
    // one must have been, which shows that the marker works.
    bool converted = touched().find("toJSON") != std::string::npos;
    EXPECT_EQ(converted, c.refusal.empty() && c.fields.find("noted") != std::string::npos) << c.fields;
  }
  // In an object literal the later of two equal names wins, so the command is the text of 200
  // characters. It counts towards the size like the payload.
  auto big = read("{" + head + ", cmd: 'x'.repeat(200), payload: {}}", "app://localhost", 1000);
  EXPECT_EQ(errorTextOf(big), tooLarge);
}

// Half of a character, as the page's JSON.stringify writes it, is taken as U+FFFD; a
// whole character and an escaped backslash before "u" are left as they are.
TEST(LoneSurrogates, EachEscapeOfHalfACharacterBecomesTheReplacementCharacter) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600
  struct Case {
    const char* name;
    std::string json;
    nlohmann::json text;  // as parsed afterwards
  } cases[] = {
      {"lone high", R"({"m":"a\ud83db"})", {{"m", "a" + fffd + "b"}}},
      {"lone low", R"({"m":"a\ude00b"})", {{"m", "a" + fffd + "b"}}},
      {"a pair in reverse order", R"({"m":"\ude00\ud83d"})", {{"m", fffd + fffd}}},
      {"a whole character is kept", R"({"m":"\ud83d\ude00"})", {{"m", smile}}},
      {"capital hex digits", R"({"m":"\uD83D!\uDE00"})", {{"m", fffd + "!" + fffd}}},
      {"at the start of a text", R"({"m":"\ud800abc"})", {{"m", fffd + "abc"}}},
      {"at the end of a text", R"({"m":"abc\udbff"})", {{"m", "abc" + fffd}}},
      {"high before a whole character", R"({"m":"\ud800\ud83d\ude00"})", {{"m", fffd + smile}}},
      {"in a key", R"({"\ud800":1})", {{fffd, 1}}},
      {"in a list", R"(["\udc00",2])", nlohmann::json::array({fffd, 2})},
      {"an escaped backslash before u is text", R"({"m":"\\ud800"})", {{"m", "\\ud800"}}},
      {"an escaped backslash, then half a character", R"({"m":"\\\ud800"})", {{"m", "\\" + fffd}}},
      {"other escapes", R"({"m":"\"\n\u00e7"})", {{"m", "\"\nç"}}},
  };
  for (const auto& c : cases) {
    std::string json = c.json;
    replaceLoneSurrogates(json);
    EXPECT_EQ(json.size(), c.json.size()) << c.name;
    // With exceptions off, JSON that does not parse gives a discarded value, so the case fails
    // under its own name and does not end the loop.
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    EXPECT_EQ(parsed, c.text) << c.name << ": " << json;
  }
}

// One gate judges all the cases in turn. Each case departs from an admitted call in one respect,
// so the text it expects belongs to that one check.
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
    // These calls share the id 40, which is possible because a refused call does not use up its
    // id.
    auto foreign = request("plugin:app|version", 40);
    foreign.origin = origin;
    cases.push_back({origin, foreign, "main", badKey});
  }
  cases.push_back({"not granted", request("plugin:fs|remove", 50), "main",
                   "Command plugin:fs|remove not allowed by ACL"});
  cases.push_back({"pop-up window", request("plugin:fs|read_text_file", 60), "popup",
                   "Command plugin:fs|read_text_file not allowed by ACL"});
  // Key, origin and grant are in order here, as the first case shows for the same command, so the
  // refusal comes from the missing id alone.
  auto noCallback = request("plugin:app|version", 70);
  noCallback.callback.reset();
  cases.push_back({"no callback", noCallback, "main", "missing callback id"});

  for (const auto& c : cases) {
    // No value means admitted, which value_or turns into the empty refusal of the table.
    auto refusal = gate.admit(c.request, c.window);
    EXPECT_EQ(refusal.value_or(""), c.refusal) << c.name;
  }
}

// Admitting a call marks its id as used, so a second admit with the same id is refused even though
// nothing else about the call differs.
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

// Stands for the group that "plugin:fs|..." calls are routed to. It notes the parsed arguments and
// the body as sent side by side, so a test can tell whether a body was parsed, and it replies
// before run() returns, so answers come in the order of the calls.
class RecordingGroup final : public CommandGroup {
 public:
  std::string groupName() const override { return "fs"; }
  void run(const CommandCall& call, Reply reply) override {
    calls.push_back(call.command + " " + call.args.dump() + " raw=" + call.request->body);
    reply(CommandAnswer::value("ran"));
  }
  std::vector<std::string> calls;
};

// A dispatcher of calls from the main window whose fs group records what it runs, and the
// answers it gives.
struct RecordingDispatcher {
  // The fs member is declared after the dispatcher, but its address is taken in the constructor's
  // body, when all members have been built. The dispatcher is given addresses of members here, so
  // the struct has to stay where it was made.
  explicit RecordingDispatcher(CommandGate& gate) : dispatcher(gate, &core) { dispatcher.addGroup(&fs); }
  void dispatch(CommandRequest r) {
    dispatcher.dispatch(std::move(r), "main", [this](CommandAnswer a) { answers.push_back(a); });
  }
  // Declared before the dispatcher, which is given its address. The name and version are what
  // plugin:app|name and plugin:app|version answer below.
  CoreCommands core{"ZARO Riroza", "com.zaro-radiva.pro", "5.0.0", nullptr};
  CommandDispatcher dispatcher;
  RecordingGroup fs;
  std::vector<CommandAnswer> answers;
};

TEST(CommandDispatcher, RunsAdmittedCallsInTheirGroupAndAnswersRefusals) {
  GrantTable grants;
  CommandGate gate(kKey, "app://localhost", grants);
  RecordingDispatcher recorded(gate);
  auto& fs = recorded.fs;
  auto& answers = recorded.answers;

  // Seven calls go through one gate, and two of them reach the group. The broken JSON stops before
  // the group, two calls are answered by the core commands, "menu" has no group, and the last
  // repeats the id 1 and is refused by the gate.
  recorded.dispatch(request("plugin:fs|exists", 1, R"({"path":"/x"})"));
  auto raw = request("plugin:fs|write_text_file", 3, "não é JSON");
  // Marks the body as bytes and not JSON, so it is not parsed: the group gets null arguments and
  // the text unchanged.
  raw.rawBody = true;
  recorded.dispatch(raw);
  recorded.dispatch(request("plugin:fs|exists", 5, "{broken"));
  recorded.dispatch(request("plugin:app|version", 7));
  recorded.dispatch(request("plugin:app|name", 9));
  recorded.dispatch(request("plugin:menu|new", 11));
  recorded.dispatch(request("plugin:fs|exists", 1, R"({"path":"/x"})"));  // resent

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
  // A refusal's body is a JSON text too, so it is parsed before it is compared.
  EXPECT_EQ(nlohmann::json::parse(answers[5].body),
            "Command plugin:menu|new is not available in this program");
  EXPECT_FALSE(answers[6].ok);
}

// Half of a character in a text (an emoji cut in two) is taken as U+FFFD, whichever
// way the call comes: the ipc scheme's JSON body and the port's message reach the group
// with the same arguments, instead of "the body is not JSON".
TEST_F(PortMessages, AHalfCharacterIsTakenAsTheReplacementCharacterOnBothPaths) {
  RecordingDispatcher recorded(gate);
  const std::string path = "'/tmp/nota-' + '\\ud83d\\ude00'.slice(0, 1) + '.txt'";

  // the ipc body, as the bridge writes it with the page's JSON.stringify
  auto body = eval("JSON.stringify({ path: " + path + " })");
  char* json = jsc_value_to_string(body.get());
  // Confirms the premise: JSON.stringify writes the half as an escape. Without it the first of the
  // two paths would have nothing to replace.
  EXPECT_NE(std::string(json).find("\\ud83d"), std::string::npos) << json;
  recorded.dispatch(request("plugin:fs|exists", 1, json));
  g_free(json);
  // The id differs from the first call's because both go through the fixture's one gate, which
  // would refuse a repeated id.
  auto port = read("{cmd: 'plugin:fs|exists', callback: 3, error: 4, invokeKey: KEY, payload: { path: " + path + " }}");
  ASSERT_EQ(errorTextOf(port), "");
  recorded.dispatch(std::get<CommandRequest>(port));

  ASSERT_EQ(recorded.answers.size(), 2u);
  for (const auto& a : recorded.answers) EXPECT_TRUE(a.ok) << a.body;
  const std::string args = "exists {\"path\":\"/tmp/nota-\xEF\xBF\xBD.txt\"}";
  ASSERT_EQ(recorded.fs.calls.size(), 2u);
  // Only the start is compared, up to the end of the arguments, because the body noted after
  // "raw=" may be written differently on the two paths.
  for (const auto& call : recorded.fs.calls) EXPECT_EQ(call.substr(0, args.size()), args);
}

// A call whose handling fails inside the host is answered once, with status 500 or, when
// not even that answer can be delivered, with a bare text. Memory is named only when an
// allocation failed; any other failure says the operation failed, its cause on the
// standard error stream.
TEST(AnswerOnce, NamesMemoryOnlyForAFailedAllocation) {
  const std::string failed = "não foi possível concluir a operação";
  // Two kinds of failure are tried with each exception: one while handling the call, where an
  // answer can still be sent, and one while delivering the answer itself.
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string text;
    std::string cause;  // on the standard error stream; "" for nothing there
  } cases[] = {
      {"no memory", [] { throw std::bad_alloc(); }, "memória insuficiente para concluir a operação", ""},
      {"a runtime error", [] { throw std::runtime_error("disco sumiu"); }, failed,
       "zaro-riroza: handling a call failed: disco sumiu\n"},
      {"a JSON error", [] { (void)nlohmann::json(1).get<std::string>(); }, failed, "type must be string"},
      {"no exception class", [] { throw 7; }, failed, "an exception of an unknown type"},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<unsigned, nlohmann::json>> delivered;
    std::vector<std::string> bare;
    AnswerOnce::DeliverBare last = [&bare](const char* text) { bare.push_back(text); };

    // Captures what both objects below write, so an empty cause means that neither of them wrote
    // anything.
    testing::internal::CaptureStderr();
    AnswerOnce caller([&](unsigned status, CommandAnswer a) { delivered.emplace_back(status, nlohmann::json::parse(a.body)); },
                      last);
    try {
      c.fail();
    } catch (...) {
      // fail() is given no exception, so it has to be called inside the handler, where the current
      // one can still be examined to choose the text.
      caller.fail();
    }
    caller.answer(200, CommandAnswer::value("late"));  // a late answer is dropped
    // the answer itself cannot be delivered: the bare text
    AnswerOnce broken([&](unsigned, CommandAnswer) { c.fail(); }, last);
    broken.answer(200, CommandAnswer::value("pronto"));
    // Dropped like the late answer above: the bare text has already answered the call, and a
    // second entry in bare would fail the check below.
    broken.refuse(400, "again");
    const std::string err = testing::internal::GetCapturedStderr();

    // Exactly one delivery, with status 500; a second pair with status 200 would mean that the
    // late answer got through.
    EXPECT_EQ(delivered, (std::vector<std::pair<unsigned, nlohmann::json>>{{500u, c.text}})) << c.name;
    EXPECT_EQ(bare, std::vector<std::string>{c.text}) << c.name;
    if (c.cause.empty())
      EXPECT_EQ(err, "") << c.name;
    else
      EXPECT_NE(err.find(c.cause), std::string::npos) << c.name << ": " << err;
  }
}

TEST(CommandAnswer, EveryTextInAnAnswerIsValidUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  // \xFF occurs nowhere in UTF-8, \xE7 is "ç" in Latin-1, and \xC3 at the end of a text is the
  // first byte of a character cut short. Such bytes can stand in file names, and nlohmann's dump()
  // throws on them by default, so they have to be replaced for the answer to be written. A C++ hex
  // escape takes in all the hex digits that follow, so the letter after one here is never a to f.
  struct Case {
    CommandAnswer answer;
    nlohmann::json expected;
  } cases[] = {
      {CommandAnswer::failure("forbidden path: /tmp/\xFF"), "forbidden path: /tmp/" + fffd},
      {CommandAnswer::value("backup-mar\xE7o.json"), "backup-mar" + fffd + "o.json"},
      {CommandAnswer::value(nlohmann::json::array({"/a/\xC3", "Orçamento"})),
       nlohmann::json::array({"/a/" + fffd, "Orçamento"})},
      {CommandAnswer::value({{"name", "x\xFFy"}, {"isFile", true}}), {{"name", "x" + fffd + "y"}, {"isFile", true}}},
      {CommandAnswer::value("Orçamento nº 1 — ✓"), "Orçamento nº 1 — ✓"},
  };
  for (const auto& c : cases) EXPECT_EQ(nlohmann::json::parse(c.answer.body), c.expected) << c.answer.body;
}

// What an ipc request's headers decide before any of its body is read. Room is taken
// up front for a raw body only; a JSON record grows as it arrives, whatever it announces.
TEST(IpcBody, KeyAndOriginAreCheckedBeforeTheBodyIsReadOrRoomTaken) {
  GrantTable grants;
  CommandGate gate(kKey, "app://localhost", grants);
  constexpr std::uint64_t GiB = std::uint64_t(1) << 30;
  // The checks run in order: key and origin first (403), then the size (413), taken from the
  // announcement if there is one and else from the stream. An announcement of 10 bytes before an
  // overlong stream therefore passes with room for 10; holding the stream to the limit is left to
  // readBodyStream, tested below.
  struct Case {
    const char* name;
    const char* origin;
    const char* key;
    bool raw;
    std::optional<std::uint64_t> announced;
    std::uint64_t streamLength;
    unsigned status;  // 0: read
    std::size_t reserve;
  } cases[] = {
      {"no key, 1 GiB announced", "app://localhost", "", true, GiB, 0, 403, 0},
      {"wrong key", "app://localhost", "ffffffffffffffffffffffffffffffff", true, GiB, GiB, 403, 0},
      {"the key from a foreign page", "http://evil.example", kKey.c_str(), true, GiB, 0, 403, 0},
      {"the key without an origin", "", kKey.c_str(), true, 10, 0, 403, 0},
      {"announced beyond the limit", "app://localhost", kKey.c_str(), true, kTransferLimit + 1, 0, 413, 0},
      {"announced far beyond", "app://localhost", kKey.c_str(), true, UINT64_MAX, 0, 413, 0},
      {"stream longer than the limit", "app://localhost", kKey.c_str(), true, std::nullopt, kTransferLimit + 1, 413, 0},
      {"small announcement, long stream", "app://localhost", kKey.c_str(), true, 10, kTransferLimit + 1, 0, 10},
      {"announced at the limit", "app://localhost", kKey.c_str(), true, kTransferLimit, 0, 0, kTransferLimit},
      {"the stream tells", "app://localhost", kKey.c_str(), true, std::nullopt, 5000, 0, 5000},
      {"nothing told", "app://localhost", kKey.c_str(), true, std::nullopt, 0, 0, 0},
      {"a record announcing 1 GiB", "app://localhost", kKey.c_str(), false, GiB, 0, 0, 0},
      {"a record whose stream tells", "app://localhost", kKey.c_str(), false, std::nullopt, 5000, 0, 0},
      {"a record announced beyond the limit", "app://localhost", kKey.c_str(), false, kTransferLimit + 1, 0, 413, 0},
  };
  for (const auto& c : cases) {
    CommandRequest r = request("plugin:fs|write_text_file", 1);
    r.origin = c.origin;
    r.invokeKey = c.key;
    r.rawBody = c.raw;
    int asked = 0;
    // The stream's length is passed as a function, not as a number, so that it is fetched only
    // when the plan needs it; asked counts the calls.
    BodyPlan plan = planBody(gate, r, c.announced, [&] {
      ++asked;
      return c.streamLength;
    });
    EXPECT_EQ(plan.refusal ? plan.refusal->status : 0u, c.status) << c.name;
    // Room means capacity: the string is still empty, and the body is to be added to it as it
    // arrives.
    EXPECT_TRUE(plan.room.empty()) << c.name;
    // reserve() may give more than was asked for, hence "at least". Where no room is expected, the
    // capacity must be that of a new string, which shows that nothing was allocated.
    if (c.reserve)
      EXPECT_GE(plan.room.capacity(), c.reserve) << c.name;
    else
      EXPECT_EQ(plan.room.capacity(), std::string().capacity()) << c.name;
    if (c.status == 403) {
      EXPECT_EQ(plan.refusal->text, kBadInvokeKey) << c.name;
      EXPECT_EQ(asked, 0) << c.name << ": the stream is not touched for a stranger";
    }
    if (c.status == 413) {
      EXPECT_EQ(plan.refusal->text, "o conteúdo enviado passa de 1 GiB, o limite do programa") << c.name;
    }
  }
  // the check takes no callback id: the same call is admitted afterwards
  EXPECT_FALSE(gate.admit(request("plugin:fs|write_text_file", 1), "main").has_value());
}

// What `said` tells in a child process whose address space may grow by 256 MiB at most;
// how the child ended when it did not tell.
std::string underAMemoryLimit(const std::function<std::string()>& said) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    // The first number in statm is the size of the process in pages. RLIMIT_AS limits the whole
    // address space and not its growth, so what is already in use is added to the 256 MiB: 50000
    // pages of 4096 bytes give a limit of 204800000 + 268435456 bytes.
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t used = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
    const rlimit limit{used + (rlim_t(256) << 20), used + (rlim_t(256) << 20)};
    // The codes 3 and 4 tell a limit that could not be set from a text that could not be written.
    // The parent reports them as "ended with status 3" or "4".
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    std::string text;
    try {
      text = said();
    } catch (const std::exception& e) {
      text = std::string("escaped: ") + e.what();
    }
    if (write(out[1], text.data(), text.size()) != ssize_t(text.size())) _exit(4);
    // _exit also skips the exit handlers and the flushing of buffers copied from the parent, which
    // would otherwise print the test output a second time.
    _exit(0);  // the child runs no further test
  }
  // The parent has to close its own writing end, or read() would wait for ever: a pipe reports its
  // end only when no writer is left.
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  close(out[0]);
  int status = 0;
  // Waited for after the pipe is drained, so a child that is still writing cannot be held up by a
  // parent that does not read.
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) return "ended with status " + std::to_string(WEXITSTATUS(status));
  return text;
}

// The plan of a raw body announced at `announced` bytes, made under the memory limit:
// "room" when room was taken, else the refusal's status and text.
std::string planUnderAMemoryLimit(std::uint64_t announced) {
  return underAMemoryLimit([announced] {
    GrantTable grants;
    CommandGate gate(kKey, "app://localhost", grants);
    CommandRequest r = request("plugin:fs|write_text_file", 1);
    r.rawBody = true;
    // The empty function takes the place of the stream's length, which is not needed when a size
    // has been announced.
    BodyPlan plan = planBody(gate, r, announced, {});
    return plan.refusal ? std::to_string(plan.refusal->status) + " " + plan.refusal->text : std::string("room");
  });
}

// Room the system cannot give is a refusal with a text, never an exception: asked
// directly, and by the plan of a backup-sized body under a memory limit.
TEST(IpcBody, RoomThatCannotBeHadIsRefusedWithAText) {
  // The refused sizes fail in different ways: a size up to max_size() is a valid request that the
  // allocator cannot meet (std::bad_alloc), while SIZE_MAX is more than the string allows
  // (std::length_error). Both have to end in the same refusal.
  struct Case {
    std::size_t size;
    bool refused;
  } cases[] = {
      {0, false},
      {1 << 20, false},
      {std::string().max_size() / 2, true},  // more than any machine's address space
      {std::string().max_size(), true},
      {SIZE_MAX, true},                      // beyond what a string can hold
  };
  for (const auto& c : cases) {
    std::string body;
    auto refusal = reserveBody(body, c.size);
    // Stops the test on a mismatch, because the refusal is dereferenced next.
    ASSERT_EQ(refusal.has_value(), c.refused) << c.size;
    if (c.refused) {
      EXPECT_EQ(refusal->status, 507u);
      EXPECT_EQ(refusal->text, "memória insuficiente para receber o conteúdo enviado");
      EXPECT_EQ(body.capacity(), std::string().capacity());
    } else {
      EXPECT_GE(body.capacity(), c.size);
    }
  }

  // The same body limit that is granted in the plan test above is refused here: 1 GiB does not fit
  // in 256 MiB of growth, while 1 MiB does.
  struct Limited {
    std::uint64_t announced;
    std::string said;
  } limited[] = {
      {1 << 20, "room"},
      {kTransferLimit, "507 memória insuficiente para receber o conteúdo enviado"},
  };
  for (const auto& c : limited) EXPECT_EQ(planUnderAMemoryLimit(c.announced), c.said) << c.announced;
}

// A large answer is handed to WebKit only while there is room for twice its size: WebKit
// copies it and ends the program when it cannot. Under the limit (256 MiB of room) an
// answer of 160 MiB has none; a small answer is always handed over.
TEST(IpcBody, ALargeAnswerIsHandedOverOnlyWithRoomForItsCopy) {
  constexpr std::size_t MiB = std::size_t(1) << 20;
  // Each size is judged in a child of its own, so one answer does not change the room left for the
  // next.
  auto roomFor = [](std::size_t bytes) { return underAMemoryLimit([bytes] { return std::string(roomToHandOver(bytes) ? "room" : "none"); }); };
  EXPECT_EQ(roomFor(512 * 1024), "room");
  // Twice 100 MiB is 200 and fits in 256; twice 160 MiB is 320 and does not. Twice SIZE_MAX does
  // not fit in a size_t, so the doubling must not wrap round to a number that seems to fit.
  EXPECT_EQ(roomFor(100 * MiB), "room");
  EXPECT_EQ(roomFor(160 * MiB), "none");
  EXPECT_EQ(roomFor(SIZE_MAX), "none");
  EXPECT_TRUE(roomToHandOver(kTransferLimit)) << "without a limit";
}

TEST(IpcBody, IsReadAsItArrivesAndNoFurtherThanTheLimit) {
  const std::string bytes(150000, 'x');  // more than one read
  struct Case {
    // The limit itself is still allowed: 150000 bytes pass with a limit of 150000 and are refused
    // with 149999.
    std::uint64_t limit;
    unsigned status;
  } cases[] = {{bytes.size(), 0}, {bytes.size() + 1, 0}, {bytes.size() - 1, 413}};
  for (const auto& c : cases) {
    // The stream reads straight from bytes and makes no copy, so bytes has to outlive it.
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), gssize(bytes.size()), nullptr);
    std::optional<std::pair<std::string, std::optional<BodyRefusal>>> out;
    // The result comes through the main context, so the loop below runs it until the callback has
    // filled out.
    readBodyStream(stream, {}, c.limit, [&out](std::string body, std::optional<BodyRefusal> refusal) {
      out.emplace(std::move(body), std::move(refusal));
    });
    // The test gives up its reference while the reading may still be under way, so the reading has
    // to hold one of its own.
    g_object_unref(stream);
    while (!out) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(out->second ? out->second->status : 0u, c.status) << c.limit;
    // A refused body arrives empty, not as the part that was read before the limit was passed.
    EXPECT_EQ(out->first.size(), c.status ? 0u : bytes.size()) << c.limit;
  }

  // a stream that cannot be read is refused, not dispatched
  GInputStream* broken = g_unix_input_stream_new(open("/", O_RDONLY | O_DIRECTORY), TRUE);
  // A directory can be opened, but read() on it fails, which gives a stream that is valid and
  // breaks at the first read. The TRUE makes the stream close the descriptor.
  std::optional<BodyRefusal> refusal;
  bool done = false;
  readBodyStream(broken, {}, kTransferLimit, [&](std::string, std::optional<BodyRefusal> r) {
    refusal = r;
    done = true;
  });
  g_object_unref(broken);
  while (!done) g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->status, 400u);
  // rfind with position 0 tests for a beginning; the rest is the system's own message, which can
  // vary.
  EXPECT_EQ(refusal->text.rfind("failed to read the request body: ", 0), 0u);
}

}  // namespace
}  // namespace zaro
