#include "services/file_scope.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace zaro {
namespace {

namespace fs = std::filesystem;

FileScope userScope() {
  return FileScope({"/home/ana/Desktop", "/home/ana/Documents", "/home/ana/Downloads/"});
}

std::string refusalOf(const FileScope& scope, const std::string& path) { return errorTextOf(scope.resolve(path)); }

TEST(FileScope, AllowsEverythingBelowTheThreeFoldersOnly) {
  FileScope scope = userScope();
  struct Case {
    const char* path;
    bool allowed;
  } cases[] = {
      {"/home/ana/Desktop/backup.json", true},
      {"/home/ana/Documents/a/b/c/backup.json", true},
      {"/home/ana/Downloads/x", true},
      {"/home/ana/Desktop//x.json", true},
      {"/home/ana/Desktop/./x.json", true},
      {"/home/ana/Desktop", false},
      {"/home/ana/DesktopX/x.json", false},
      {"/home/ana/desktop/x.json", false},
      {"/home/ana/x.json", false},
      {"/etc/passwd", false},
      {"Desktop/x.json", false},
      {"", false},
  };
  for (const auto& c : cases) {
    std::string refusal = refusalOf(scope, c.path);
    EXPECT_EQ(refusal.empty(), c.allowed) << c.path;
    if (!refusal.empty()) {
      EXPECT_EQ(refusal, std::string("forbidden path: ") + c.path);
    }
  }
}

TEST(FileScope, RefusesAnyParentPartBeforeTheScope) {
  FileScope scope = userScope();
  scope.allowPath("/tmp/out/../x.json");
  for (const char* path : {"/home/ana/Desktop/../Desktop/x.json", "/home/ana/Desktop/a/..", "../x.json", "..",
                           "/tmp/out/../x.json", "/home/ana/Documents/a/../../../../etc/passwd"}) {
    EXPECT_EQ(refusalOf(scope, path), kTraversalRefusal) << path;
  }
  // a name that merely contains two dots is no parent part
  EXPECT_EQ(refusalOf(scope, "/home/ana/Desktop/..backup.json"), "");
  EXPECT_EQ(refusalOf(scope, "/home/ana/Desktop/a..b/x"), "");
}

TEST(FileScope, PickedOrDroppedPathIsAllowedExactlyAndOnlyInThisScope) {
  FileScope scope = userScope();
  EXPECT_NE(refusalOf(scope, "/srv/backups/b.json"), "");
  scope.allowPath("/srv/backups/b.json");  // picked in a dialog
  scope.allowPath("/mnt/pen/photo.png");   // dropped on the window
  EXPECT_EQ(refusalOf(scope, "/srv/backups/b.json"), "");
  EXPECT_EQ(refusalOf(scope, "/srv//backups/./b.json"), "");
  EXPECT_EQ(refusalOf(scope, "/mnt/pen/photo.png"), "");
  EXPECT_NE(refusalOf(scope, "/srv/backups/other.json"), "");
  EXPECT_NE(refusalOf(scope, "/srv/backups"), "");
  EXPECT_NE(refusalOf(scope, "/srv/backups/b.json/x"), "");

  // a new run starts from the three folders again
  FileScope nextRun = userScope();
  EXPECT_EQ(refusalOf(nextRun, "/srv/backups/b.json"), "forbidden path: /srv/backups/b.json");
}

TEST(FileScope, NormalizesOnlyAbsolutePaths) {
  EXPECT_EQ(normalizeAbsolutePath("/a//b/./c/"), "/a/b/c");
  EXPECT_EQ(normalizeAbsolutePath("/"), "/");
  EXPECT_EQ(normalizeAbsolutePath("a/b"), "");
}

// A documents folder with links in it, and a folder outside the scope.
class ScopeWithLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zaro-scope-XXXXXX";
    root = mkdtemp(tmpl);
    docs = root / "docs";
    outside = root / "outside";
    fs::create_directories(docs / "sub");
    fs::create_directories(outside);
    std::ofstream(docs / "sub" / "real.txt") << "inside";
    std::ofstream(outside / "private") << "secret";
    fs::create_symlink(outside, docs / "etclink");                      // a folder outside
    fs::create_symlink(outside / "private", docs / "notes.txt");        // a file outside
    fs::create_symlink("../outside/private", docs / "relative.txt");    // the same, relative
    fs::create_symlink(outside / "not-yet.json", docs / "dangling.json");  // would create outside
    fs::create_symlink(docs / "sub" / "real.txt", docs / "inner.txt");  // inside to inside
    fs::create_symlink("sub", docs / "sublink");                         // a folder inside
    fs::create_symlink("loop", docs / "loop");
    fs::create_symlink(docs, root / "docs-link");  // the user's folder itself a link
  }
  void TearDown() override { fs::remove_all(root); }
  std::string at(const fs::path& p) const { return p.string(); }

  fs::path root, docs, outside;
};

TEST_F(ScopeWithLinks, JudgesTheRealLocationOfEveryPart) {
  FileScope scope({at(docs)});
  struct Case {
    fs::path path;
    std::string real;  // "" when refused
  } cases[] = {
      {docs / "etclink" / "private", ""},
      {docs / "etclink", ""},
      {docs / "etclink" / "new.json", ""},
      {docs / "notes.txt", ""},
      {docs / "relative.txt", ""},
      {docs / "dangling.json", ""},
      {docs / "loop", ""},
      {docs / "inner.txt", at(docs / "sub" / "real.txt")},
      {docs / "sublink" / "real.txt", at(docs / "sub" / "real.txt")},
      {docs / "sub" / "new" / "deeper.json", at(docs / "sub" / "new" / "deeper.json")},
      {docs / "new.json", at(docs / "new.json")},
  };
  for (const auto& c : cases) {
    auto r = scope.resolve(at(c.path));
    if (c.real.empty()) {
      EXPECT_EQ(errorTextOf(r), "forbidden path: " + at(c.path));
    } else {
      ASSERT_EQ(errorTextOf(r), "") << c.path;
      EXPECT_EQ(std::get<ScopedPath>(r).given, at(c.path));
      EXPECT_EQ(std::get<ScopedPath>(r).real.path(), c.real);
    }
  }
}

TEST_F(ScopeWithLinks, UserFolderThatIsALinkAndPickedLinksCountByTheirTarget) {
  FileScope scope({at(root / "docs-link")});
  EXPECT_EQ(refusalOf(scope, at(root / "docs-link" / "sub" / "real.txt")), "");
  EXPECT_EQ(refusalOf(scope, at(docs / "sub" / "real.txt")), "") << "the same folder by its real name";
  EXPECT_NE(refusalOf(scope, at(root / "docs-link" / "notes.txt")), "");

  // picking the link allows the file it names, by either name
  FileScope picked({});
  picked.allowPath(at(docs / "notes.txt"));
  EXPECT_EQ(refusalOf(picked, at(outside / "private")), "");
  EXPECT_EQ(refusalOf(picked, at(docs / "notes.txt")), "");
  EXPECT_NE(refusalOf(picked, at(outside / "other")), "");
}

// xdg-user-dirs writes "$HOME/" for a user folder that was removed; such a folder, or
// one that leads to the home folder or above it, opens nothing.
TEST_F(ScopeWithLinks, AUserFolderThatIsTheHomeFolderOrHoldsItOpensNothing) {
  const fs::path home = root / "home";
  fs::create_directories(home / ".ssh");
  fs::create_directories(home / "Documentos");
  std::ofstream(home / ".ssh" / "id_rsa") << "key";
  fs::create_symlink(home, root / "home-link");
  const std::string secret = at(home / ".ssh" / "id_rsa");
  const std::string autostart = at(home / ".config" / "autostart" / "x.desktop");
  const std::string inDocs = at(home / "Documentos" / "b.json");
  struct Case {
    std::string folder;
    bool opensDocs;  // the only paths that may pass are those below a real subfolder
  } cases[] = {
      {at(home), false},
      {at(home) + "/", false},
      {at(home) + "/.", false},
      {"/", false},
      {at(root / "home-link"), false},
      {at(root), false},  // above the home folder
      {at(home / "Documentos"), true},
      {at(home / "Documentos") + "/", true},
  };
  for (const auto& c : cases) {
    FileScope scope({c.folder}, at(home));
    EXPECT_EQ(refusalOf(scope, secret), "forbidden path: " + secret) << c.folder;
    EXPECT_EQ(refusalOf(scope, autostart), "forbidden path: " + autostart) << c.folder;
    EXPECT_EQ(refusalOf(scope, inDocs).empty(), c.opensDocs) << c.folder;
  }
  // the home folder given through a link is the same folder
  FileScope viaLink({at(home)}, at(root / "home-link"));
  EXPECT_NE(refusalOf(viaLink, secret), "");
  // a picked path in the home folder stays allowed: the user chose it
  FileScope picked({at(home)}, at(home));
  picked.allowPath(secret);
  EXPECT_EQ(refusalOf(picked, secret), "");
}

TEST(FileScope, RefusalNamesAPathThatIsNotUtf8AsValidText) {
  FileScope scope = userScope();
  EXPECT_EQ(refusalOf(scope, "/tmp/\xFF"), "forbidden path: /tmp/\xEF\xBF\xBD");
  EXPECT_EQ(refusalOf(scope, "/tmp/mar\xE7o"), "forbidden path: /tmp/mar\xEF\xBF\xBDo");
}

}  // namespace
}  // namespace zaro
