#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace zaro {

// Where a path really leads: every symbolic link on the way, the last part included,
// is followed; parts that do not exist are taken as written.
struct RealLocation {
  std::string folder;  // absolute, free of links when it was resolved
  std::string name;    // the entry inside folder; empty only for "/"
  std::string path() const;
};

// nullopt when the path is not absolute or its links loop.
std::optional<RealLocation> realLocation(std::string_view path);

// A path the scope allows: as the page wrote it (for error texts) and where it leads.
struct ScopedPath {
  std::string given;
  RealLocation real;
};

// The folders file commands may touch: a fixed set of folders (recursively), plus
// single paths added during the run (picked in a dialog or dropped on the window).
// Paths are judged by their real location, so a link inside an allowed folder leads
// nowhere outside it. A fixed folder that really is the home folder, or holds it ("/"
// included), opens nothing: a user folder set to the home folder (what xdg-user-dirs
// writes when the folder was removed) would open all of it.
class FileScope {
 public:
  explicit FileScope(std::vector<std::string> recursiveFolders, std::string home = {});

  // Desktop, documents and downloads folders of the current user.
  static FileScope forUserFolders();

  // A picked or dropped path: the real file it names.
  void allowPath(const std::string& path);
  // A picked folder: itself and its entries, or everything below it when recursive.
  void allowFolder(const std::string& path, bool recursive);

  // The path's real location when it may be used, otherwise the refusal text.
  Result<ScopedPath> resolve(const std::string& path) const;

 private:
  std::vector<std::string> folders_;
  std::string home_;
  mutable std::mutex mutex_;
  std::vector<std::string> added_;
  std::vector<std::string> addedFolders_;  // direct entries allowed
  std::vector<std::string> addedTrees_;    // everything below allowed
};

// Path with repeated separators and "." parts removed; empty when it is not absolute.
std::string normalizeAbsolutePath(std::string_view path);
bool hasParentPart(std::string_view path);

extern const char* const kTraversalRefusal;

}  // namespace zaro
