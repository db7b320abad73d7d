// The fs group's commands end to end, through their worker thread and the main loop:
// whatever the disk or the page hands over, every command answers, with valid UTF-8.
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <stdexcept>
#include <thread>
#include <variant>

#include <malloc.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "common/limits.h"
#include "ipc/command.h"
#include "services/command_group.h"
#include "services/core_commands.h"

// Every operator new of this test comes here, so a test can make a thread's allocations
// fail, see how much is allocated, and hold large allocations of worker threads at a gate.
namespace heap {

thread_local bool failHere = false;  // every later allocation of this thread fails
std::atomic<long long> live{0};      // bytes allocated and not yet freed

struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  std::atomic<bool> armed{false};
  std::size_t from = 0;  // allocations of at least this many bytes wait
  std::thread::id main;  // the test's thread never waits
  int arrived = 0;
  std::size_t bytes = 0;  // asked by the allocations waiting
} gate;

void arrive(std::size_t n) {
  std::unique_lock lock(gate.mutex);
  if (!gate.armed) return;
  ++gate.arrived;
  gate.bytes += n;
  g_main_context_wakeup(nullptr);
  gate.opened.wait(lock, [] { return !gate.armed; });
}

}  // namespace heap

void* operator new(std::size_t n) {
  if (heap::failHere) throw std::bad_alloc();
  if (heap::gate.armed && n >= heap::gate.from && std::this_thread::get_id() != heap::gate.main) heap::arrive(n);
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  heap::live += (long long)malloc_usable_size(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  heap::live -= (long long)malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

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
    group = std::make_unique<FsGroup>(scope.get(), readers);
  }
  void TearDown() override { fs::remove_all(docs); }

  CommandAnswer run(const std::string& command, const nlohmann::json& args,
                    std::map<std::string, std::string> headers = {}, std::string body = {}) {
    return waitFor([&](Reply reply) {
      request = CommandRequest{};
      request.headers = std::move(headers);
      request.body = std::move(body);
      CommandCall call{"fs", command, args, &request, CallOrigin{"main", true}};
      group->run(call, std::move(reply));
    });
  }
  // write_text_file as the bridge sends it: the path in a header, the text as the body
  CommandAnswer write(const std::string& pathHeader, std::string text) {
    request.rawBody = true;
    return run("write_text_file", nullptr, {{"path", pathHeader}}, std::move(text));
  }
  // the names in a folder that are not UTF-8
  std::vector<std::string> nonUtf8Names(const fs::path& folder) const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      std::string name = e.path().filename().string();
      if (!g_utf8_validate(name.data(), gssize(name.size()), nullptr)) out.push_back(name);
    }
    return out;
  }
  std::string at(const std::string& name) const { return (docs / name).string(); }

  // A line reader opened on a file: its id, or the refusal.
  std::variant<std::uint64_t, std::string> openLines(const std::string& path) {
    CommandAnswer a = run("read_text_file_lines", {{"path", path}});
    if (!a.ok) return parsed(a).get<std::string>();
    return parsed(a).get<std::uint64_t>();
  }
  // The lines a reader gives until it is done.
  std::vector<std::string> readToTheEnd(std::uint64_t rid) {
    std::vector<std::string> lines;
    for (;;) {
      CommandAnswer a = run("read_text_file_lines_next", {{"rid", rid}});
      EXPECT_TRUE(a.ok) << a.body;
      nlohmann::json v = parsed(a);
      if (!a.ok || v["done"] == true) return lines;
      lines.push_back(v["line"]);
    }
  }
  // resources|close, as the shell's own group answers it
  CommandAnswer closeResource(std::uint64_t rid) {
    CoreCommands core("ZARO Riroza", "com.zaro-radiva.pro", "5.0.0", nullptr, readers);
    return waitFor([&](Reply reply) {
      core.run(CommandCall{"resources", "close", {{"rid", rid}}, &request, CallOrigin{"main", true}}, std::move(reply));
    });
  }

  fs::path docs;
  std::unique_ptr<FileScope> scope;
  // a small bound, so a few files of some hundred kilobytes reach it
  std::shared_ptr<LineReaders> readers = std::make_shared<LineReaders>(1 << 20);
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
      {"read_text_file", {{"path", "file:///tmp/%FF"}}, false, "path is not a valid UTF-8"},
      {"read_dir", {{"path", at("sub")}}, true, "backup-mar" + fffd + "o.json"},
      {"read_text_file", {{"path", "file://" + at("falta-%E7.json")}}, false, "path is not a valid UTF-8"},
      {"exists", {{"path", "file://" + at("sub/backup-mar%E7o.json")}}, false, "path is not a valid UTF-8"},
      {"read_text_file", {{"path", "file://" + at("falta.json")}}, false,
       "failed to open file at path: " + at("falta.json") + " with error: "},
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

// A path is decoded once, from the header's percent-encoding or from a file URL, and
// what comes out must be UTF-8: no escape, however often encoded, makes a name of other bytes.
TEST_F(FsCommands, PathsAreDecodedOnceAndMustBeUtf8) {
  const std::string bad = "path is not a valid UTF-8";
  struct Case {
    const char* name;
    std::function<CommandAnswer()> call;
    std::string text;        // the refusal, "" when it runs
    const char* made;        // the entry it makes in docs, or nullptr
  } cases[] = {
      {"header: %FF", [&] { return write(at("a%FF.txt"), "x"); }, bad, nullptr},
      {"header: %00", [&] { return write(at("a%00.txt"), "x"); }, bad, nullptr},
      {"header: %25FF is a percent sign", [&] { return write(at("b%25FF.txt"), "x"); }, "", "b%FF.txt"},
      {"header: a file URL with %25FF is no address",
       [&] { return write("file://" + at("c%25FF.txt"), "x"); }, "forbidden path: file://" + at("c%FF.txt"), nullptr},
      {"header: an encoded file URL with %FF",
       [&] { return write("file%3A%2F%2F" + at("d%25FF.txt"), "x"); }, "forbidden path: file://" + at("d%FF.txt"),
       nullptr},
      {"header: a file URL with %FF", [&] { return write("file://" + at("e%FF.txt"), "x"); }, bad, nullptr},
      {"mkdir: a file URL with %FF",
       [&] { return run("mkdir", {{"path", "file://" + at("f%FF")}}); }, bad, nullptr},
      {"mkdir: a file URL with %25FF", [&] { return run("mkdir", {{"path", "file://" + at("g%25FF")}}); }, "",
       "g%FF"},
      {"mkdir: a file URL with %C3%A7", [&] { return run("mkdir", {{"path", "file://" + at("%C3%A7")}}); }, "",
       "ç"},
      {"mkdir: a plain path keeps its escapes", [&] { return run("mkdir", {{"path", at("h%FF")}}); }, "", "h%FF"},
  };
  for (const auto& c : cases) {
    CommandAnswer a = c.call();
    EXPECT_EQ(a.ok, c.text.empty()) << c.name << ": " << a.body;
    if (!c.text.empty()) {
      EXPECT_EQ(parsed(a), c.text) << c.name;
    }
    if (c.made) {
      EXPECT_TRUE(fs::exists(docs / c.made)) << c.name;
    }
  }
  EXPECT_EQ(nonUtf8Names(docs), std::vector<std::string>{});
}

// The page's mode is ignored: a new folder, and each one made on the way, gets 0777
// less the umask, never a special bit.
TEST_F(FsCommands, NewFoldersGetTheUsualModeWhateverThePageAsks) {
  const mode_t old = umask(022);
  struct Case {
    const char* path;
    const char* options;  // as the page sends them
  } cases[] = {
      {"m07777", R"({"mode":4095})"},      // 07777
      {"m01777", R"({"mode":1023})"},      // 01777
      {"m02777", R"({"mode":1535})"},      // 02777
      {"m04777", R"({"mode":2559})"},      // 04777
      {"m0700", R"({"mode":448})"},        // 0700
      {"m0", R"({"mode":0})"},
      {"beyond", R"({"mode":65535})"},
      {"negative", R"({"mode":-1})"},
      {"text", R"({"mode":"07777"})"},
      {"deep/a/b", R"({"mode":4095,"recursive":true})"},
  };
  for (const auto& c : cases) {
    CommandAnswer a = run("mkdir", {{"path", at(c.path)}, {"options", nlohmann::json::parse(c.options)}});
    EXPECT_TRUE(a.ok) << c.path << ": " << a.body;
  }
  std::vector<std::string> made;
  for (const auto& e : fs::recursive_directory_iterator(docs)) {
    struct stat st {};
    ASSERT_EQ(stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << e.path();
    made.push_back(fs::relative(e.path(), docs).string());
  }
  EXPECT_EQ(made.size(), std::size(cases) + 2) << "deep and deep/a were made on the way";
  // other umasks: 002 tells "0777 less the umask" from a fixed 0755 less it
  struct Umask {
    mode_t umask;
    const char* path;
    mode_t mode;
  } umasks[] = {{077, "own/x", 0700}, {002, "shared/x", 0775}};
  for (const auto& u : umasks) {
    umask(u.umask);
    ASSERT_TRUE(run("mkdir", {{"path", at(u.path)}, {"options", nlohmann::json::parse(R"({"mode":4095,"recursive":true})")}}).ok);
    const std::string top = fs::path(u.path).begin()->string();
    for (const std::string& p : {top, std::string(u.path)}) {
      struct stat st {};
      ASSERT_EQ(stat(at(p).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, u.mode) << p;
    }
  }
  umask(old);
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

// The reply runs on the main loop's thread, even when the loop is idle as the worker
// ends: the main thread leaves the loop alone until the worker thread is gone.
TEST_F(FsCommands, LineReadersGiveEachLineOnceAndGoAtTheirEnd) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", {}},
      {"one line without an end", "a", {"a"}},
      {"line ends of both kinds", "a\nb\r\nc\n", {"a", "b", "c"}},
      {"empty lines", "\n\r\n\nx", {"", "", "", "x"}},
      {"a carriage return inside a line", "a\rb\n", {"a\rb"}},
      {"text after the last line end", "Orçamento\nção", {"Orçamento", "ção"}},
  };
  for (const auto& c : cases) {
    std::ofstream(at("linhas.txt"), std::ios::binary | std::ios::trunc) << c.text;
    auto rid = openLines(at("linhas.txt"));
    ASSERT_TRUE(std::holds_alternative<std::uint64_t>(rid)) << c.name;
    const std::uint64_t id = std::get<std::uint64_t>(rid);
    EXPECT_EQ(readToTheEnd(id), c.lines) << c.name;
    // read to its end, the reader is gone
    EXPECT_EQ(parsed(run("read_text_file_lines_next", {{"rid", id}})), "resource id " + std::to_string(id) + " is invalid")
        << c.name;
  }
  EXPECT_EQ(readers->held(), 0u);
}

// What open readers hold together is bounded (1 MiB here); closing a reader's resource
// releases it, and a reader left unread holds its place until then.
TEST_F(FsCommands, OpenLineReadersStayWithinTheBoundAndCloseReleasesThem) {
  std::ofstream(at("grande.txt"), std::ios::binary) << std::string(400000, 'x') << "\nfim\n";
  auto a = openLines(at("grande.txt"));
  auto b = openLines(at("grande.txt"));
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(a) && std::holds_alternative<std::uint64_t>(b));
  const std::string full = "failed to read file as text at path: " + at("grande.txt") +
                           " with error: os leitores de linhas abertos passariam de 1 MiB juntos, o limite do programa";
  EXPECT_EQ(openLines(at("grande.txt")), decltype(a)(full));

  const std::uint64_t first = std::get<std::uint64_t>(a);
  const std::string invalid = "resource id " + std::to_string(first) + " is invalid";
  CommandAnswer closed = closeResource(first);
  EXPECT_TRUE(closed.ok);
  EXPECT_EQ(closed.body, "null");
  EXPECT_EQ(parsed(run("read_text_file_lines_next", {{"rid", first}})), invalid);
  EXPECT_EQ(parsed(closeResource(first)), invalid);
  EXPECT_EQ(parsed(closeResource(999)), "resource id 999 is invalid");

  auto c = openLines(at("grande.txt"));
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(c)) << std::get<std::string>(c);
  EXPECT_EQ(readToTheEnd(std::get<std::uint64_t>(b)), (std::vector<std::string>{std::string(400000, 'x'), "fim"}));
  EXPECT_TRUE(closeResource(std::get<std::uint64_t>(c)).ok);
  EXPECT_EQ(readers->held(), 0u);
}

// A new page (a reload, or the page's process ending) takes the old page's readers
// with it, and one the old page asked for that opens after it has gone is not kept.
TEST_F(FsCommands, LineReadersGoWithThePageThatOpenedThem) {
  std::ofstream(at("linhas.txt")) << "a\nb\n";
  auto rid = openLines(at("linhas.txt"));
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(rid));
  const std::uint64_t oldPage = readers->page();
  readers->closeAll();
  const std::uint64_t id = std::get<std::uint64_t>(rid);
  EXPECT_EQ(parsed(run("read_text_file_lines_next", {{"rid", id}})), "resource id " + std::to_string(id) + " is invalid");
  EXPECT_NE(errorTextOf(readers->open("late", oldPage, at("linhas.txt"))), "");
  EXPECT_EQ(readers->held(), 0u);
  // the new page opens its own
  EXPECT_EQ(readToTheEnd(std::get<std::uint64_t>(openLines(at("linhas.txt")))), (std::vector<std::string>{"a", "b"}));
}

// No exception leaves the worker thread, and the call is answered even when the worker has
// no memory left for its answer's text (the process would otherwise end).
// A reader is counted as what it holds: its text's buffer with no spare room, and its own
// cost. What it really holds is what the allocator has given out meanwhile.
TEST_F(FsCommands, ALineReaderIsCountedAsWhatItHolds) {
  std::ofstream(at("pequeno.txt"), std::ios::binary) << std::string(999, 'x') << '\n';
  constexpr std::uint64_t kReaders = 20;
  const long long before = heap::live;
  std::vector<std::uint64_t> rids;
  for (std::uint64_t i = 0; i < kReaders; ++i) {
    auto rid = openLines(at("pequeno.txt"));
    ASSERT_TRUE(std::holds_alternative<std::uint64_t>(rid)) << std::get<std::string>(rid);
    rids.push_back(std::get<std::uint64_t>(rid));
  }
  const long long allocated = heap::live - before;
  EXPECT_LE(allocated, (long long)readers->held()) << "held by " << kReaders << " readers of 1,000 bytes";
  EXPECT_EQ(readers->held(), kReaders * (1000 + LineReaders::kReaderCost));
  for (std::uint64_t rid : rids) EXPECT_TRUE(closeResource(rid).ok);
  EXPECT_EQ(readers->held(), 0u);
}

// Room for a file is taken before it is read: files read side by side for line readers
// never hold more than the bound (1 MiB here) together. Each read waits at the gate with
// its buffer until every call has either reached the gate or been answered, so the reads
// overlap whatever the threads' timing.
TEST_F(FsCommands, FilesReadAtOnceForLineReadersStayWithinTheBound) {
  const std::string text(300000, 'x');
  std::ofstream(at("grande.txt"), std::ios::binary) << text;
  constexpr int kCalls = 8;
  std::vector<std::optional<CommandAnswer>> answers(kCalls);
  std::vector<CommandRequest> requests(kCalls);
  auto answered = [&answers] { return int(std::count_if(answers.begin(), answers.end(), [](auto& a) { return a.has_value(); })); };
  {
    std::lock_guard lock(heap::gate.mutex);
    heap::gate.main = std::this_thread::get_id();
    heap::gate.from = text.size();
    heap::gate.armed = true;
  }
  for (int i = 0; i < kCalls; ++i) {
    CommandCall call{"fs", "read_text_file_lines", {{"path", at("grande.txt")}}, &requests[i], CallOrigin{"main", true}};
    group->run(call, [&answers, i](CommandAnswer a) { answers[i] = std::move(a); });
  }
  std::size_t atTheGate = 0;
  for (;;) {
    {
      std::lock_guard lock(heap::gate.mutex);
      if (heap::gate.arrived + answered() == kCalls) {
        atTheGate = heap::gate.bytes;
        heap::gate.armed = false;
        heap::gate.opened.notify_all();
        break;
      }
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  EXPECT_LE(atTheGate, std::size_t(1) << 20) << "file buffers held at once";
  while (answered() < kCalls) g_main_context_iteration(nullptr, TRUE);

  const std::string full = "failed to read file as text at path: " + at("grande.txt") +
                           " with error: os leitores de linhas abertos passariam de 1 MiB juntos, o limite do programa";
  int opened = 0;
  for (auto& a : answers) {
    if (a->ok)
      ++opened;
    else
      EXPECT_EQ(parsed(*a), full);
  }
  EXPECT_EQ(opened, 3);
  EXPECT_EQ(readers->held(), 3 * (text.size() + LineReaders::kReaderCost));
  EXPECT_LE(readers->peak(), std::uint64_t(1) << 20);
}

TEST(WorkerThread, AFailureInsideTheWorkIsAnsweredAsARefusalOnTheMainThread) {
  const std::string noMemory = "memória insuficiente para concluir a operação";
  struct Case {
    std::function<CommandAnswer()> work;
    std::string text;
  } cases[] = {
      {[]() -> CommandAnswer { throw std::bad_alloc(); }, noMemory},
      {[]() -> CommandAnswer { throw std::runtime_error("disco sumiu"); }, "a operação falhou: disco sumiu"},
      {[]() -> CommandAnswer { throw 7; }, "a operação falhou"},
      {[]() { return CommandAnswer::value("pronto"); }, ""},
      // from here on the worker's every allocation fails
      {[]() -> CommandAnswer {
         heap::failHere = true;
         throw std::bad_alloc();
       },
       noMemory},
      {[]() -> CommandAnswer {
         std::runtime_error failure("disco sumiu");
         heap::failHere = true;
         throw failure;
       },
       noMemory},
      {[]() {
         CommandAnswer done = CommandAnswer::value("pronto");
         heap::failHere = true;  // taking the answer back needs nothing more
         return done;
       },
       ""},
  };
  for (const auto& c : cases) {
    std::atomic<pid_t> worker{0};
    std::atomic<bool> replied{false};
    std::thread::id repliedOn;
    std::optional<CommandAnswer> a;
    runOffMainThread(
        [&] {
          worker = gettid();
          return c.work();
        },
        [&](CommandAnswer answer) {
          repliedOn = std::this_thread::get_id();
          a = std::move(answer);
          replied = true;
        });
    while (!replied && (worker == 0 || fs::exists("/proc/self/task/" + std::to_string(worker))))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(replied) << "replied on the worker thread, before the main loop ran";
    while (!replied) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(repliedOn, std::this_thread::get_id());
    EXPECT_EQ(a->ok, c.text.empty());
    EXPECT_EQ(parsed(*a), c.text.empty() ? "pronto" : c.text);
  }
}

}  // namespace
}  // namespace zaro
