#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zaro {

// The folders file commands may touch: a fixed set of folders (recursively), plus
// single paths added during the run (picked in a dialog or dropped on the window).
class FileScope {
 public:
  explicit FileScope(std::vector<std::string> recursiveFolders);

  // Desktop, documents and downloads folders of the current user.
  static FileScope forUserFolders();

  void allowPath(const std::string& path);
  // A picked folder: itself and its entries, or everything below it when recursive.
  void allowFolder(const std::string& path, bool recursive);

  // nullopt when the path may be used, otherwise the refusal text.
  std::optional<std::string> check(const std::string& path) const;

 private:
  std::vector<std::string> folders_;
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
