// One running copy per data folder: the lock, the socket and the request between copies.
#include "shell/single_instance.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

// Runs before the second connection attempt to an instance.sock, once armed by a test:
// what happens between two probes of a later start.
std::atomic<int> socketCalls{0};
std::atomic<std::function<void()>*> beforeSecondCall{nullptr};

// Every connect() of this test program passes here first.
extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
  using Connect = int (*)(int, const sockaddr*, socklen_t);
  static const auto real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
  const auto* local = reinterpret_cast<const sockaddr_un*>(address);
  if (beforeSecondCall.load() && address && address->sa_family == AF_UNIX &&
      g_str_has_suffix(local->sun_path, "/instance.sock") && socketCalls++ == 1)
    (*beforeSecondCall.exchange(nullptr))();
  return real(fd, address, length);
}

namespace zaro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zaro-claim-XXXXXX";
    root = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(root); }

  // A later start, on a thread of its own while this one runs the main loop for the
  // first copy, as two processes would.
  DataFolderClaim::Outcome laterStart(const fs::path& folder, const std::string& startupId,
                                      std::chrono::milliseconds patience = 20s) {
    auto later = std::async(std::launch::async, [&] {
      return DataFolderClaim::claim(folder.string(), startupId, patience)->outcome();
    });
    while (later.wait_for(0s) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
    return later.get();
  }

  fs::path root;
};

TEST_F(DataFolder, ALaterStartAsksTheFirstCopyToPresentItsWindow) {
  const fs::path folder = root / "data" / "com.zaro-radiva.pro";
  auto first = DataFolderClaim::claim(folder.string(), "");
  ASSERT_EQ(first->outcome(), DataFolderClaim::Outcome::First);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << "a private folder";
  std::vector<std::string> presented;
  first->listen([&](const std::string& id) { presented.push_back(id); });

  EXPECT_EQ(laterStart(folder, "gnome-shell/zaro/1234-0-host_TIME5678"), DataFolderClaim::Outcome::Presented);
  EXPECT_EQ(laterStart(folder, ""), DataFolderClaim::Outcome::Presented);
  EXPECT_EQ(presented, (std::vector<std::string>{"gnome-shell/zaro/1234-0-host_TIME5678", ""}));

  // another data folder is another program's business
  auto other = DataFolderClaim::claim((root / "other").string(), "");
  EXPECT_EQ(other->outcome(), DataFolderClaim::Outcome::First);
}

TEST_F(DataFolder, AClosingCopyIsWaitedForAndThenReplaced) {
  const fs::path folder = root / "data";
  auto first = DataFolderClaim::claim(folder.string(), "");
  first->listen([](const std::string&) {});
  first->stopListening();  // its window is closing: it answers no more, but holds the folder
  EXPECT_EQ(laterStart(folder, "", 400ms), DataFolderClaim::Outcome::NotAnswered);

  // once it has ended, the next start owns the folder
  auto later = std::async(std::launch::async, [&] { return DataFolderClaim::claim(folder.string(), "")->outcome(); });
  std::this_thread::sleep_for(300ms);
  first.reset();
  EXPECT_EQ(later.get(), DataFolderClaim::Outcome::First);
}

// A copy that holds the lock but has no socket yet (between its lock and its socket) is
// waited for: a socket that appears before the later start looks again is used.
TEST_F(DataFolder, ASocketThatAppearsWhileALaterStartWaitsIsUsed) {
  const fs::path folder = root / "data";
  auto first = DataFolderClaim::claim(folder.string(), "");
  ASSERT_EQ(first->outcome(), DataFolderClaim::Outcome::First);
  int presented = 0;
  first->listen([&](const std::string&) { ++presented; });
  fs::rename(folder / "instance.sock", folder / "starting.sock");
  std::function<void()> appear = [&] { fs::rename(folder / "starting.sock", folder / "instance.sock"); };
  socketCalls = 0;
  beforeSecondCall = &appear;
  EXPECT_EQ(laterStart(folder, "", 20s), DataFolderClaim::Outcome::Presented);
  EXPECT_EQ(beforeSecondCall.exchange(nullptr), nullptr) << "the later start looked only once";
  EXPECT_EQ(presented, 1);
}

TEST_F(DataFolder, AFolderPathLongerThanASocketAddressStillWorks) {
  fs::path folder = root;
  for (int i = 0; i < 6; ++i) folder /= std::string(30, char('a' + i));
  auto first = DataFolderClaim::claim(folder.string(), "");
  ASSERT_EQ(first->outcome(), DataFolderClaim::Outcome::First);
  int presented = 0;
  first->listen([&](const std::string&) { ++presented; });
  EXPECT_EQ(laterStart(folder, ""), DataFolderClaim::Outcome::Presented);
  EXPECT_EQ(presented, 1);
}

// The outcome of a start on `folder` made by a user who is not the folder's owner (a child
// process that gives up root, when the tests run as root).
DataFolderClaim::Outcome claimAsAnotherUser(const fs::path& folder) {
  if (::geteuid() != 0) return DataFolderClaim::claim(folder.string(), "", 300ms)->outcome();
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(int(DataFolderClaim::claim(folder.string(), "", 300ms)->outcome()));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return DataFolderClaim::Outcome(WEXITSTATUS(status));
}

TEST_F(DataFolder, ALockThatCannotBeUsedRefusesTheStart) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> spoil;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"a folder in place of the lock", [](const fs::path& f) { fs::create_directories(f / "instance.lock"); },
       "cannot open instance.lock: Is a directory"},
      {"a link to a file", [](const fs::path& f) {
         std::ofstream(f / "target") << "";
         fs::create_symlink(f / "target", f / "instance.lock");
       },
       "cannot open instance.lock: Too many levels of symbolic links"},
      {"a dangling link", [](const fs::path& f) { fs::create_symlink(f / "nowhere", f / "instance.lock"); },
       "cannot open instance.lock: Too many levels of symbolic links"},
      {"a pipe", [](const fs::path& f) { ::mkfifo((f / "instance.lock").c_str(), 0600); },
       "instance.lock is not a regular file"},
      {"a file in place of the data folder", [](const fs::path& f) {
         fs::remove_all(f);
         std::ofstream(f) << "";
       },
       "cannot create the folder: Not a directory"},
  };
  for (const auto& c : cases) {
    const fs::path folder = root / "cases" / c.name;
    fs::create_directories(folder);
    c.spoil(folder);
    auto claim = DataFolderClaim::claim(folder.string(), "", 300ms);
    EXPECT_EQ(claim->outcome(), DataFolderClaim::Outcome::Unusable) << c.name;
    EXPECT_EQ(claim->problem(), c.problem) << c.name;
    EXPECT_FALSE(fs::exists(folder / "instance.sock")) << c.name;
  }

  // a folder its user may not write in
  const fs::path locked = root / "locked";
  fs::create_directories(locked);
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(locked, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(claimAsAnotherUser(locked), DataFolderClaim::Outcome::Unusable);
}

TEST_F(DataFolder, AnUnusableLockStillFindsTheCopyThatHoldsTheOldOne) {
  const fs::path folder = root / "data";
  auto first = DataFolderClaim::claim(folder.string(), "");
  ASSERT_EQ(first->outcome(), DataFolderClaim::Outcome::First);
  int presented = 0;
  first->listen([&](const std::string&) { ++presented; });
  // the lock file is replaced while the first copy runs on its old one
  fs::remove(folder / "instance.lock");
  fs::create_directory(folder / "instance.lock");
  EXPECT_EQ(laterStart(folder, ""), DataFolderClaim::Outcome::Presented);
  EXPECT_EQ(presented, 1);
}

TEST_F(DataFolder, ACopyThatHoldsTheLockButNeverAnswersIsGivenUpOnAfterThePatience) {
  const fs::path folder = root / "data";
  // took the folder, but its loop never runs (stopped, or hung): requests queue unread
  auto hung = DataFolderClaim::claim(folder.string(), "");
  ASSERT_EQ(hung->outcome(), DataFolderClaim::Outcome::First);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(DataFolderClaim::claim(folder.string(), "", 600ms)->outcome(), DataFolderClaim::Outcome::NotAnswered);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 600ms);
  EXPECT_LT(took, 3s);
}

TEST_F(DataFolder, ACopyThatCannotBeCalledIsToldAtOnceAndNotBlamedForAHang) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> before;  // before the first copy starts
    std::function<void(const fs::path& folder)> after;   // while it runs
    const char* firstProblem;
    const char* problem;
  };
  const auto nothing = [](const fs::path&) {};
  const std::vector<Case> cases = {
      {"a folder in place of the socket", [](const fs::path& f) { fs::create_directories(f / "instance.sock" / "x"); },
       nothing, "cannot replace instance.sock: Is a directory", "instance.sock is a folder"},
      {"the socket removed", nothing, [](const fs::path& f) { fs::remove(f / "instance.sock"); }, "",
       "there is no instance.sock"},
      {"a file in place of the socket", nothing, [](const fs::path& f) {
         fs::remove(f / "instance.sock");
         std::ofstream(f / "instance.sock") << "";
       },
       "", "instance.sock is not a socket"},
  };
  for (const auto& c : cases) {
    const fs::path folder = root / "cases" / c.name;
    fs::create_directories(folder);
    c.before(folder);
    auto first = DataFolderClaim::claim(folder.string(), "");
    ASSERT_EQ(first->outcome(), DataFolderClaim::Outcome::First) << c.name;
    EXPECT_EQ(first->problem(), c.firstProblem) << c.name;
    int presented = 0;
    first->listen([&](const std::string&) { ++presented; });
    c.after(folder);

    const auto started = std::chrono::steady_clock::now();
    auto later = DataFolderClaim::claim(folder.string(), "", 20s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << c.name;
    EXPECT_EQ(later->outcome(), DataFolderClaim::Outcome::Unreachable) << c.name;
    EXPECT_EQ(later->problem(), c.problem) << c.name;
    EXPECT_EQ(presented, 0) << c.name;
  }
}

TEST(LockFailure, OnlyABusyLockMeansAnotherCopy) {
  for (int e : {EWOULDBLOCK, EAGAIN}) EXPECT_TRUE(heldByAnotherCopy(e)) << e;
  for (int e : {ENOLCK, EINVAL, EBADF, EOPNOTSUPP, EIO}) EXPECT_FALSE(heldByAnotherCopy(e)) << e;
}

TEST(PresentRequest, CarriesOnlyAPlainStartupId) {
  EXPECT_EQ(presentRequest(""), "present\n");
  EXPECT_EQ(presentRequest("id_TIME1"), "present id_TIME1\n");
  EXPECT_EQ(presentRequest("a b\nc\x01"), "present abc\n");
  EXPECT_EQ(presentRequest(std::string(400, 'x')), "present " + std::string(256, 'x') + "\n");
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"present\n", ""},
      {"present id_TIME1\n", "id_TIME1"},
      {"present", ""},
      {"presentx\n", std::nullopt},
      {"present a b\n", std::nullopt},
      {"quit\n", std::nullopt},
      {"", std::nullopt},
      {"present " + std::string(300, 'x'), std::nullopt},
  };
  for (const auto& [line, id] : cases) EXPECT_EQ(parsePresentRequest(line), id) << line;
}

}  // namespace
}  // namespace zaro
