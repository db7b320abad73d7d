/*
 * Exercises the file operations against real files in a fresh folder per test. A path is first
 * resolved by at() into a ScopedPath, then given to a read, write, list or make-folder call, and
 * errorTextOf turns the result into a text that is empty on success. The outcome is then checked
 * on disk with plain streams, stat and std::filesystem, apart from the code under test. Several
 * tests change process-wide state, such as the umask or the file-size limit, and put it back
 * before they end.
 */
#include "services/local_files.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/limits.h"

namespace zaro {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder under /tmp, so entry counts and file names cannot clash between
// tests.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be a writable array, since mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/zaro-files-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    // Entries cannot be removed from a folder without write permission, so the owner's rights come
    // back first.
    chmod(dir.c_str(), 0700);
    fs::remove_all(dir);
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // The path as the scope would hand it over: judged by its real location.
  static ScopedPath at(const std::string& p) { return ScopedPath{p, *realLocation(p)}; }
  // Reads in binary without readFileBytes, so a fault in that function cannot hide itself in a
  // comparison.
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Counts direct entries only, hidden ones included, which is how a leftover temporary file would
  // show up.
  size_t entries() const {
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }
  fs::path dir;
};


TEST(PathHeader, PercentDecodesThenRequiresUtf8) {
  struct Case {
    const char* header;
    const char* path;
    const char* failure;
  } cases[] = {
      {"%2Fhome%2Fana%2FDocuments%2FOr%C3%A7amento%20maio.json", "/home/ana/Documents/Orçamento maio.json",
       ""},
      {"/plain/path.json", "/plain/path.json", ""},
      {"/a%2/b%zz%", "/a%2/b%zz%", ""},
      {"/a%2Fb%2f", "/a/b/", ""},
      {"/x%FF.json", "", "path is not a valid UTF-8"},
      {"/x%C3.json", "", "path is not a valid UTF-8"},
      {"/x%00.json", "", "path is not a valid UTF-8"},
      // decoded once: an escaped percent sign stays a percent sign
      {"/x%25FF.json", "/x%FF.json", ""},
      {"file:///x%25FF.json", "file:///x%FF.json", ""},
      {nullptr, "", "missing file path"},
  };
  for (const auto& c : cases) {
    auto r = decodePathHeader(c.header);
    EXPECT_EQ(errorTextOf(r), c.failure) << (c.header ? c.header : "(none)");
    // The result holds a string only on success; std::get would throw on a failure.
    if (!*c.failure) {
      EXPECT_EQ(std::get<std::string>(r), c.path);
    }
  }
}

TEST(WriteOptionsHeader, MissingOrInvalidMeansCreateAndReplace) {
  // The cast gives the list one element type: a bare nullptr would not deduce to the same type as
  // the string literals.
  for (const char* header :
       {(const char*)nullptr, "", "not json", "[]", "{\"append\":\"yes\"}", "{\"mode\":-1}"}) {
    WriteOptions o = parseWriteOptions(header);
    EXPECT_FALSE(o.append);
    EXPECT_TRUE(o.create);
    EXPECT_FALSE(o.createNew);
  }
  // Well-formed fields are taken over even beside a null baseDir; 420 is octal 0644 in the decimal
  // form JSON requires.
  WriteOptions o = parseWriteOptions(R"({"append":true,"create":false,"mode":420,"baseDir":null})");
  EXPECT_TRUE(o.append);
  EXPECT_FALSE(o.create);
}

using TextFiles = TempDir;

TEST_F(TextFiles, WritesUtf8AndReadsTheSameBytesBack) {
  const std::string text = "Orçamento nº 7 — R$ 1.234,56 ✓";
  // A zero length means no error text, so the write succeeded; the later checks need the file to
  // be there.
  ASSERT_FALSE(errorTextOf(writeFileBytes(at(path("b.json")), text, {})).size());
  EXPECT_EQ(slurp(path("b.json")), text);
  auto back = readFileBytes(at(path("b.json")));
  EXPECT_EQ(std::get<std::string>(back), text);

  // a byte-order mark is kept on the host side; the page drops it when decoding
  std::ofstream(path("bom.json"), std::ios::binary) << "\xEF\xBB\xBF{\"a\":1}";
  EXPECT_EQ(std::get<std::string>(readFileBytes(at(path("bom.json")))), "\xEF\xBB\xBF{\"a\":1}");
}

TEST_F(TextFiles, ReplacesExistingContentAndKeepsItsPermissions) {
  // Longer than the new content on purpose: a write that did not cut the file would leave a tail
  // after "novo".
  std::ofstream(path("b.json")) << "a much longer earlier content that must disappear";
  // 0640 differs from the 0644 a new file gets under a umask of 022, so kept permissions can be
  // told from default ones.
  chmod(path("b.json").c_str(), 0640);
  ASSERT_EQ(errorTextOf(writeFileBytes(at(path("b.json")), "novo", {})), "");
  EXPECT_EQ(slurp(path("b.json")), "novo");
  struct stat st {};
  stat(path("b.json").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(entries(), 1u) << "no temporary file left behind";
}

TEST_F(TextFiles, WritesThroughASymbolicLinkToItsTarget) {
  std::ofstream(path("real.json")) << "old";
  fs::create_symlink(path("real.json"), path("link.json"));
  // at() resolves the link, so the write lands on real.json. Renaming a new file over the link's
  // own name would instead turn link.json into a plain file and leave real.json old.
  ASSERT_EQ(errorTextOf(writeFileBytes(at(path("link.json")), "new", {})), "");
  EXPECT_TRUE(fs::is_symlink(path("link.json")));
  EXPECT_EQ(slurp(path("real.json")), "new");
}

TEST_F(TextFiles, FailedWriteLeavesTheExistingFileIntact) {
  std::ofstream(path("b.json")) << "precious";
  // a file-size limit makes the write fail partway, as a full disk would
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
  // without privileges.
  rlimit small = old;
  // Of the 100000 bytes only the first 4 fit, so the failure comes after some data has been
  // written.
  small.rlim_cur = 4;
  setrlimit(RLIMIT_FSIZE, &small);
  std::string failure = errorTextOf(writeFileBytes(at(path("b.json")), std::string(100000, 'x'), {}));
  // Restored before any check, because the limit holds for every file this process writes,
  // including a test report.
  setrlimit(RLIMIT_FSIZE, &old);
  // rfind with position 0 matches only at the start, so this is a prefix test that leaves the
  // system's wording open.
  EXPECT_EQ(failure.rfind("failed to write bytes to file at path: " + path("b.json") + " with error: ", 0),
            0u)
      << failure;
  EXPECT_EQ(slurp(path("b.json")), "precious");
  EXPECT_EQ(entries(), 1u) << "the temporary file is removed";
}

TEST_F(TextFiles, RefusesToReplaceAFolder) {
  fs::create_directory(path("taken"));
  EXPECT_NE(errorTextOf(writeFileBytes(at(path("taken")), "new", {})), "");
  EXPECT_TRUE(fs::is_directory(path("taken")));
  // The one entry is the folder itself: the refused write left no temporary file beside it.
  EXPECT_EQ(entries(), 1u);
}

TEST_F(TextFiles, OpenFailuresNameThePathAndTheSystemError) {
  // at() dereferences the resolved location, so resolving has to work even when several parent
  // folders are absent. The failure is then reported by the write, not by the resolving.
  std::string missingDir = path("no/such/folder/b.json");
  EXPECT_EQ(
      errorTextOf(writeFileBytes(at(missingDir), "x", {})),
      "failed to open file at path: " + missingDir + " with error: No such file or directory (os error 2)");
  EXPECT_EQ(errorTextOf(readFileBytes(at(path("absent.json")))),
            "failed to open file at path: " + path("absent.json") +
                " with error: No such file or directory (os error 2)");
  fs::create_directory(path("folder"));
  // A folder gets past the opening step and fails at reading, hence the other message prefix.
  EXPECT_EQ(errorTextOf(readFileBytes(at(path("folder")))).rfind("failed to read file as text at path: ", 0), 0u);
}

TEST_F(TextFiles, HonoursAppendAndCreateOptions) {
  std::ofstream(path("log.txt")) << "a";
  WriteOptions append;
  append.append = true;
  ASSERT_EQ(errorTextOf(writeFileBytes(at(path("log.txt")), "b", append)), "");
  EXPECT_EQ(slurp(path("log.txt")), "ab");

  WriteOptions noCreate;
  noCreate.create = false;
  // Without create the absent file is an error, and the check below makes sure the failed attempt
  // did not leave an empty file.
  EXPECT_NE(errorTextOf(writeFileBytes(at(path("new.txt")), "x", noCreate)), "");
  EXPECT_FALSE(fs::exists(path("new.txt")));

  WriteOptions createNew;
  // createNew demands that the name is free, so an existing log.txt is refused and keeps the "ab"
  // from the append above.
  createNew.createNew = true;
  EXPECT_NE(errorTextOf(writeFileBytes(at(path("log.txt")), "x", createNew)), "");
  EXPECT_EQ(slurp(path("log.txt")), "ab");
}

// A link put in place after the path was judged leads nowhere: the operation fails and
// nothing outside is read or touched.
TEST_F(TextFiles, ALinkSwappedInAfterTheCheckRedirectsNothing) {
  fs::create_directory(path("outside"));
  std::ofstream(path("outside/victim")) << "keep";
  fs::create_directory(path("sub"));
  std::ofstream(path("sub/b.json")) << "old";

  // Both paths must be resolved before the links are made. Resolved afterwards, they would point
  // into outside and the test would prove nothing.
  ScopedPath file = at(path("b.json"));          // judged while absent
  ScopedPath inFolder = at(path("sub/b.json"));  // judged while sub was a folder
  fs::create_symlink(path("outside/victim"), path("b.json"));
  fs::remove_all(path("sub"));
  fs::create_symlink(path("outside"), path("sub"));

  // ELOOP is what the system reports when an open that must not follow links meets one as the last
  // part of the path.
  EXPECT_EQ(errorTextOf(writeFileBytes(file, "new", {})),
            "failed to open file at path: " + path("b.json") + " with error: " + systemErrorText(ELOOP));
  WriteOptions append;
  append.append = true;
  EXPECT_NE(errorTextOf(writeFileBytes(file, "new", append)), "");
  EXPECT_EQ(errorTextOf(readFileBytes(file)),
            "failed to open file at path: " + path("b.json") + " with error: " + systemErrorText(ELOOP));
  // Here the swapped part is the parent folder, not the file, so a check of the last name alone
  // would not stop the write. The exact error is left open.
  EXPECT_NE(errorTextOf(writeFileBytes(inFolder, "new", {})), "");
  EXPECT_NE(errorTextOf(readFileBytes(inFolder)), "");
  EXPECT_FALSE(pathExists(inFolder));
  EXPECT_EQ(slurp(path("outside/victim")), "keep");
  // A write that followed the swapped sub would have created this file.
  EXPECT_FALSE(fs::exists(path("outside/b.json")));
}

TEST_F(TextFiles, FoldersAreListedAndMadeWithoutFollowingLinks) {
  fs::create_directory(path("docs"));
  std::ofstream(path("docs/a.txt")) << "a";
  fs::create_directory(path("docs/folder"));
  fs::create_symlink("/etc", path("docs/etc"));
  auto listed = listFolder(at(path("docs")));
  ASSERT_EQ(errorTextOf(listed), "");
  auto entries = std::get<std::vector<FolderEntry>>(listed);
  // Folder iteration has no fixed order; sorting makes the indexes below stand for a.txt, etc and
  // folder.
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ((std::tuple{entries[0].name, entries[0].isFile, entries[0].isDirectory, entries[0].isSymlink}),
            (std::tuple{std::string("a.txt"), true, false, false}));
  // /etc is a folder, yet the entry is reported as a link and not as a folder: the flags describe
  // the entry, not its target.
  EXPECT_EQ((std::tuple{entries[1].name, entries[1].isSymlink, entries[1].isDirectory}),
            (std::tuple{std::string("etc"), true, false}));
  EXPECT_TRUE(entries[2].isDirectory);
  EXPECT_EQ(errorTextOf(listFolder(at(path("docs/missing")))).rfind("failed to read directory at path: ", 0), 0u);

  // x, y and z are all absent here, so the recursive call has to make three levels.
  EXPECT_EQ(errorTextOf(makeFolder(at(path("docs/x/y/z")), true)), "");
  EXPECT_TRUE(fs::is_directory(path("docs/x/y/z")));
  EXPECT_EQ(errorTextOf(makeFolder(at(path("docs/x/y/z")), true)), "") << "an existing folder is fine";
  EXPECT_EQ(errorTextOf(makeFolder(at(path("docs/new")), false)), "");
  // The same call succeeded one line earlier: without recursive, an existing folder is an error.
  EXPECT_NE(errorTextOf(makeFolder(at(path("docs/new")), false)), "");
  EXPECT_NE(errorTextOf(makeFolder(at(path("docs/p/q")), false)), "") << "no parents without recursive";

  EXPECT_TRUE(pathExists(at(path("docs/a.txt"))));
  EXPECT_FALSE(pathExists(at(path("docs/none"))));
}

// The page's options may carry a mode; the file gets the usual one whatever it says.
TEST_F(TextFiles, APageChosenModeIsIgnored) {
  // Fixes the outcome whatever umask the tests run under: 0666 without the bits of 022 gives 0644.
  // The umask belongs to the whole process, so the old one is put back at the end.
  mode_t old = umask(022);
  std::ofstream(path("setuid.json")) << "old";
  // Replacing this file must drop the setuid bit but keep the rest, 04755 to 0755, while
  // private.json below keeps its 0640 although the page asks for 0777.
  chmod(path("setuid.json").c_str(), 04755);
  std::ofstream(path("private.json")) << "old";
  chmod(path("private.json").c_str(), 0640);
  struct Case {
    unsigned mode;
    const char* file;
    bool append;
    unsigned expected;
  } cases[] = {
      {04777, "new-4777.json", false, 0644}, {0777, "new-777.json", false, 0644},
      {02755, "new-2755.json", false, 0644}, {0644, "new-644.json", false, 0644},
      {0, "new-0.json", false, 0644},        {04777, "appended.json", true, 0644},
      {04777, "setuid.json", false, 0755},   {0777, "private.json", false, 0640},
  };
  for (const auto& c : cases) {
    // to_string writes decimal, so 04777 reaches the parser as {"mode":2559}.
    std::string header = "{\"mode\":" + std::to_string(c.mode) + (c.append ? ",\"append\":true}" : "}");
    WriteOptions o = parseWriteOptions(header.c_str());
    EXPECT_EQ(o.append, c.append) << header;
    ASSERT_EQ(errorTextOf(writeFileBytes(at(path(c.file)), "novo", o)), "") << c.file;
    struct stat st {};
    ASSERT_EQ(stat(path(c.file).c_str(), &st), 0);
    // The mask 07777 takes in the setuid, setgid and sticky bits, which 0777 would leave out of
    // the comparison.
    EXPECT_EQ(st.st_mode & 07777, c.expected) << c.file << " with mode " << std::oct << c.mode;
  }
  umask(old);
}

// Only plain files are read, and none larger than the limit: a sparse file of more than
// 1 GiB, a device that never ends and a pipe that would block are refused with a text.
TEST_F(TextFiles, ReadsOnlyPlainFilesUpToTheLimit) {
  int fd = open(path("huge.json").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // One byte over the limit. ftruncate only sets the length, so the file takes almost no disk
  // space.
  ASSERT_EQ(ftruncate(fd, off_t(kTransferLimit + 1)), 0);
  close(fd);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copying at most one byte less than the field keeps the terminating zero from the empty
  // initialiser.
  std::strncpy(addr.sun_path, path("sock").c_str(), sizeof addr.sun_path - 1);
  // bind is what creates the socket's entry in the folder; nothing needs to listen on it.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::ofstream(path("ten.txt")) << "0123456789";

  const std::string tooLarge = " with error: o arquivo passa de 1 GiB, o limite de leitura do programa";
  const std::string notAFile = " with error: não é um arquivo comum (dispositivo, pipe ou socket)";
  // The two ten.txt cases fix the edge: 10 bytes pass a limit of 10 and fail a limit of 9, so the
  // limit itself is still allowed.
  struct Case {
    std::string path;
    std::uint64_t limit;
    std::string failure;
  } cases[] = {
      {path("huge.json"), kTransferLimit, "failed to read file as text at path: " + path("huge.json") + tooLarge},
      {"/dev/zero", kTransferLimit, "failed to open file at path: /dev/zero" + notAFile},
      {path("fifo"), kTransferLimit, "failed to open file at path: " + path("fifo") + notAFile},
      {path("sock"), kTransferLimit, "failed to open file at path: " + path("sock") + notAFile},
      {path("ten.txt"), 10, ""},
      {path("ten.txt"), 9, "failed to read file as text at path: " + path("ten.txt") + tooLarge},
  };
  for (const auto& c : cases) {
    auto r = readFileBytes(at(c.path), c.limit);
    EXPECT_EQ(errorTextOf(r), c.failure) << c.path << " limit " << c.limit;
  }
  EXPECT_EQ(std::get<std::string>(readFileBytes(at(path("ten.txt")), 10)), "0123456789");
  // Closing does not remove the socket's name from the folder; TearDown does that.
  close(sock);

  // appending goes to plain files only: a pipe without a reader does not hold the write
  WriteOptions append;
  append.append = true;
  EXPECT_EQ(errorTextOf(writeFileBytes(at(path("fifo")), "x", append)),
            "failed to open file at path: " + path("fifo") + notAFile);
}

// A file's content comes in a buffer of its size, with no spare room beside it. Room is
// asked for that size before the file is read; a file that grows once it was measured is
// read again, asking for room again, and one that never stops growing is refused.
TEST_F(TextFiles, RoomIsAskedBeforeAFileIsReadAndNoSpareRoomIsKept) {
  const std::string file = path("linhas.txt");
  const std::string changing = "failed to read file as text at path: " + file + " with error: o arquivo mudou enquanto era lido";
  const std::string full = "failed to read file as text at path: " + file + " with error: cheio";
  struct Case {
    const char* name;
    int grows;             // times the file grows as room is asked
    std::uint64_t room;    // the most the room gives
    std::vector<std::uint64_t> asked;
    std::string failure;
  } cases[] = {
      {"read once", 0, 10000, {1000}, ""},
      {"no room", 0, 999, {1000}, full},
      {"grew once", 1, 10000, {1000, 1100}, ""},
      {"grew beyond the room", 1, 1000, {1000, 1100}, full},
      {"never stops growing", 9, 10000, {1000, 1100, 1200}, changing},
  };
  for (const auto& c : cases) {
    // Cut back to 1000 bytes for each case, since an earlier case may have grown the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(1000, 'a');
    std::vector<std::uint64_t> asked;
    auto r = readFileBytes(at(file), kTransferLimit, [&](std::uint64_t bytes) -> std::optional<ErrorText> {
      asked.push_back(bytes);
      // Grows the file between measuring and reading. With grows = 1, the first request is for
      // 1000 bytes, 100 are added, and the second is for 1100. With grows = 9 each attempt finds a
      // changed file, and reading stops after the third request, for 1200.
      if (int(asked.size()) <= c.grows) std::ofstream(file, std::ios::binary | std::ios::app) << std::string(100, 'b');
      // The file grows before the room is judged: with room for 1000 the first request is granted,
      // and only the repeated one for 1100 is refused. The text returned here must come out of
      // readFileBytes unchanged.
      if (bytes > c.room) return ErrorText{"failed to read file as text at path: " + file + " with error: cheio"};
      return std::nullopt;
    });
    EXPECT_EQ(asked, c.asked) << c.name;
    EXPECT_EQ(errorTextOf(r), c.failure) << c.name;
    if (c.failure.empty()) {
      const auto& text = std::get<std::string>(r);
      EXPECT_EQ(text, slurp(file)) << c.name;
      // Capacity equal to size shows that the buffer was not grown by doubling, which could hold
      // far more memory than a large file needs.
      EXPECT_EQ(text.capacity(), text.size()) << c.name;
    }
  }
  // without a room too, no spare room is kept
  for (std::size_t size : {std::size_t(1000), std::size_t(300000)}) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(size, 'c');
    auto text = std::get<std::string>(readFileBytes(at(file)));
    EXPECT_EQ(text.size(), size);
    EXPECT_EQ(text.capacity(), size);
  }
}

TEST_F(TextFiles, NamesThatAreNotUtf8ComeBackAsValidText) {
  const std::string replaced = "\xEF\xBF\xBD";  // U+FFFD
  // E7 announces a three-byte UTF-8 sequence, but "o" cannot continue one, so the name is invalid
  // and that single byte becomes one replacement character.
  std::ofstream(path("backup-mar\xE7o.json")) << "{}";
  auto listed = listFolder(at(dir.string()));
  ASSERT_EQ(errorTextOf(listed), "");
  auto entries = std::get<std::vector<FolderEntry>>(listed);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "backup-mar" + replaced + "o.json");
  EXPECT_TRUE(entries[0].isFile);

  // Failure texts carry the path, so a bad byte in a file name, a parent folder or a listed folder
  // must be replaced there too.
  struct Case {
    std::string failure;
    std::string shown;
  } cases[] = {
      {errorTextOf(readFileBytes(at(path("falta-\xE7.json")))), path("falta-" + replaced + ".json")},
      {errorTextOf(writeFileBytes(at(path("no\xFF/x.json")), "x", {})), path("no" + replaced + "/x.json")},
      {errorTextOf(listFolder(at(path("pasta-\xE7")))), path("pasta-" + replaced)},
  };
  for (const auto& c : cases) {
    // The length is passed explicitly, so the whole text is checked and a zero byte inside would
    // fail too.
    EXPECT_TRUE(g_utf8_validate(c.failure.data(), gssize(c.failure.size()), nullptr)) << c.failure;
    EXPECT_NE(c.failure.find(c.shown), std::string::npos) << c.failure;
  }
}

}  // namespace
}  // namespace zaro
