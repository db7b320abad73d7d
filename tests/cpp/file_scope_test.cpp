#include "services/file_scope.h"

#include <gtest/gtest.h>

namespace zaro {
namespace {

FileScope userScope() {
  return FileScope({"/home/ana/Desktop", "/home/ana/Documents", "/home/ana/Downloads/"});
}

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
    auto refusal = scope.check(c.path);
    EXPECT_EQ(!refusal.has_value(), c.allowed) << c.path;
    if (refusal) {
      EXPECT_EQ(*refusal, std::string("forbidden path: ") + c.path);
    }
  }
}

TEST(FileScope, RefusesAnyParentPartBeforeTheScope) {
  FileScope scope = userScope();
  scope.allowPath("/tmp/out/../x.json");
  for (const char* path : {"/home/ana/Desktop/../Desktop/x.json", "/home/ana/Desktop/a/..", "../x.json", "..",
                           "/tmp/out/../x.json", "/home/ana/Documents/a/../../../../etc/passwd"}) {
    EXPECT_EQ(scope.check(path), std::string(kTraversalRefusal)) << path;
  }
  // a name that merely contains two dots is no parent part
  EXPECT_FALSE(scope.check("/home/ana/Desktop/..backup.json").has_value());
  EXPECT_FALSE(scope.check("/home/ana/Desktop/a..b/x").has_value());
}

TEST(FileScope, PickedOrDroppedPathIsAllowedExactlyAndOnlyInThisScope) {
  FileScope scope = userScope();
  EXPECT_TRUE(scope.check("/srv/backups/b.json").has_value());
  scope.allowPath("/srv/backups/b.json");  // picked in a dialog
  scope.allowPath("/mnt/pen/photo.png");   // dropped on the window
  EXPECT_FALSE(scope.check("/srv/backups/b.json").has_value());
  EXPECT_FALSE(scope.check("/srv//backups/./b.json").has_value());
  EXPECT_FALSE(scope.check("/mnt/pen/photo.png").has_value());
  EXPECT_TRUE(scope.check("/srv/backups/other.json").has_value());
  EXPECT_TRUE(scope.check("/srv/backups").has_value());
  EXPECT_TRUE(scope.check("/srv/backups/b.json/x").has_value());

  // a new run starts from the three folders again
  FileScope nextRun = userScope();
  EXPECT_EQ(nextRun.check("/srv/backups/b.json"), "forbidden path: /srv/backups/b.json");
}

TEST(FileScope, NormalizesOnlyAbsolutePaths) {
  EXPECT_EQ(normalizeAbsolutePath("/a//b/./c/"), "/a/b/c");
  EXPECT_EQ(normalizeAbsolutePath("/"), "/");
  EXPECT_EQ(normalizeAbsolutePath("a/b"), "");
}

}  // namespace
}  // namespace zaro
