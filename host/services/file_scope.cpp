#include "services/file_scope.h"

#include <glib.h>

#include <algorithm>

namespace zaro {

const char* const kTraversalRefusal = "cannot traverse directory, rewrite the path without the use of `../`";

namespace {

std::vector<std::string_view> splitParts(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

bool hasParentPart(std::string_view path) {
  for (auto part : splitParts(path))
    if (part == "..") return true;
  return false;
}

std::string normalizeAbsolutePath(std::string_view path) {
  if (path.empty() || path.front() != '/') return {};
  std::string out;
  for (auto part : splitParts(path)) {
    if (part.empty() || part == ".") continue;
    out.push_back('/');
    out.append(part);
  }
  return out.empty() ? "/" : out;
}

FileScope::FileScope(std::vector<std::string> recursiveFolders) {
  for (auto& f : recursiveFolders) {
    std::string n = normalizeAbsolutePath(f);
    if (!n.empty()) folders_.push_back(n);
  }
}

FileScope FileScope::forUserFolders() {
  std::vector<std::string> folders;
  for (auto dir : {G_USER_DIRECTORY_DESKTOP, G_USER_DIRECTORY_DOCUMENTS, G_USER_DIRECTORY_DOWNLOAD})
    if (const char* p = g_get_user_special_dir(dir)) folders.emplace_back(p);
  return FileScope(std::move(folders));
}

void FileScope::allowPath(const std::string& path) {
  std::string n = normalizeAbsolutePath(path);
  if (n.empty()) return;
  std::lock_guard lock(mutex_);
  if (std::find(added_.begin(), added_.end(), n) == added_.end()) added_.push_back(std::move(n));
}

void FileScope::allowFolder(const std::string& path, bool recursive) {
  std::string n = normalizeAbsolutePath(path);
  if (n.empty()) return;
  allowPath(n);
  std::lock_guard lock(mutex_);
  auto& list = recursive ? addedTrees_ : addedFolders_;
  if (std::find(list.begin(), list.end(), n) == list.end()) list.push_back(std::move(n));
}

std::optional<std::string> FileScope::check(const std::string& path) const {
  if (hasParentPart(path)) return std::string(kTraversalRefusal);
  std::string n = normalizeAbsolutePath(path);
  if (!n.empty()) {
    // everything below a folder, at any depth; not the folder itself
    auto below = [&n](const std::string& folder) {
      std::string prefix = folder == "/" ? "/" : folder + "/";
      return n.size() > prefix.size() && n.compare(0, prefix.size(), prefix) == 0;
    };
    for (const auto& folder : folders_)
      if (below(folder)) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (std::find(added_.begin(), added_.end(), n) != added_.end()) return std::nullopt;
    for (const auto& tree : addedTrees_)
      if (below(tree)) return std::nullopt;
    for (const auto& folder : addedFolders_)
      if (below(folder) && n.find('/', folder.size() + 1) == std::string::npos) return std::nullopt;
  }
  return "forbidden path: " + path;
}

}  // namespace zaro
