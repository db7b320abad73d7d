/*
 * Decides whether a path may be used, by following its symbolic links and comparing where it leads
 * with the allowed places. The fixed folders come from the constructor and are resolved again on
 * each check, while paths and folders added during the run are stored already resolved, in lists
 * guarded by the mutex. resolve() first refuses any ".." in the text, then tries the fixed
 * folders, then the added entries, and hands back the resolved location with the path as given.
 */
#include "services/file_scope.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <deque>

#include "common/display_name.h"

namespace zaro {

const char* const kTraversalRefusal = "cannot traverse directory, rewrite the path without the use of `../`";

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit

// Keeps empty parts, so "/a//b" gives "", "a", "", "b", and callers must skip them. The views
// point into the argument, which has to outlive them.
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

std::string parentOf(const std::string& path) {
  auto slash = path.rfind('/');
  // The parent of "/" is "/", so ".." can't climb above the root.
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string join(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

// Everything below folder, at any depth; not the folder itself.
bool isBelow(const std::string& path, const std::string& folder) {
  // The closing slash keeps siblings apart: "/a/bc" is not below "/a/b".
  std::string prefix = folder == "/" ? "/" : folder + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string RealLocation::path() const { return name.empty() ? folder : join(folder, name); }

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

// With "/a/l" a link to "../b", walking "/a/l/x" reaches "/a", replaces l by "..", "b", steps back
// to "/" and ends as folder "/b", name "x".
std::optional<RealLocation> realLocation(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  // Walks the parts from the root; `real` never holds a link. A link's target takes
  // the place of the link among the parts still to walk.
  std::deque<std::string> parts;
  for (auto p : splitParts(path)) parts.emplace_back(p);
  std::string real = "/";
  bool missing = false;  // once a part does not exist, the rest is taken as written
  int links = 0;
  while (!parts.empty()) {
    std::string part = std::move(parts.front());
    parts.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      real = parentOf(real);
      continue;
    }
    std::string next = join(real, part);
    struct stat st {};
    // Any lstat failure sets this, so a file that is yet to be created still gets a location.
    if (!missing && ::lstat(next.c_str(), &st) != 0) missing = true;
    if (!missing && S_ISLNK(st.st_mode)) {
      // Counts links over the whole walk, which is what ends a loop: the 41st gives up.
      if (++links > kMaxLinks) return std::nullopt;
      std::string target(PATH_MAX, '\0');
      ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
      if (n < 0) return std::nullopt;
      // readlink writes no terminating zero; its return value is the length.
      target.resize(size_t(n));
      auto targetParts = splitParts(target);
      parts.insert(parts.begin(), targetParts.begin(), targetParts.end());
      // The leading empty part of an absolute target is skipped like any other, so only this reset
      // sends the walk back to the root. A relative target goes on from the link's folder, as
      // `real` never took in the link's name.
      if (!target.empty() && target.front() == '/') real.erase(1);  // from the root again
      continue;
    }
    real = std::move(next);
  }
  RealLocation out;
  if (real != "/") {
    auto slash = real.rfind('/');
    out.name.assign(real, slash + 1);
    // For "/x" the slash is at 0 and the folder must stay "/", not become empty. The name is
    // copied out before this cut.
    real.resize(slash == 0 ? 1 : slash);
  }
  out.folder = std::move(real);
  return out;
}

FileScope::FileScope(std::vector<std::string> recursiveFolders, std::string home) : home_(std::move(home)) {
  for (auto& f : recursiveFolders) {
    std::string n = normalizeAbsolutePath(f);
    // Relative or empty entries are dropped. Links are left in place here, since resolve() follows
    // them on each check.
    if (!n.empty()) folders_.push_back(n);
  }
}

FileScope FileScope::forUserFolders() {
  std::vector<std::string> folders;
  for (auto dir : {G_USER_DIRECTORY_DESKTOP, G_USER_DIRECTORY_DOCUMENTS, G_USER_DIRECTORY_DOWNLOAD})
    if (const char* p = g_get_user_special_dir(dir)) folders.emplace_back(p);
  return FileScope(std::move(folders), g_get_home_dir());
}

void FileScope::allowPath(const std::string& path) {
  // The location is fixed at this moment: if a link in the path is changed later, the entry still
  // stands for the old target.
  auto real = realLocation(path);
  if (!real) return;
  std::string p = real->path();
  std::lock_guard lock(mutex_);
  if (std::find(added_.begin(), added_.end(), p) == added_.end()) added_.push_back(std::move(p));
}

void FileScope::allowFolder(const std::string& path, bool recursive) {
  auto real = realLocation(path);
  if (!real) return;
  std::string p = real->path();
  // Must come before the lock: allowPath takes the same mutex, which is not recursive. It also
  // admits the folder itself, which neither list below covers.
  allowPath(p);
  std::lock_guard lock(mutex_);
  auto& list = recursive ? addedTrees_ : addedFolders_;
  if (std::find(list.begin(), list.end(), p) == list.end()) list.push_back(std::move(p));
}

Result<ScopedPath> FileScope::resolve(const std::string& path) const {
  if (hasParentPart(path)) return ErrorText{kTraversalRefusal};
  auto real = realLocation(path);
  if (real) {
    const std::string p = real->path();
    ScopedPath allowed{path, *real};
    // The user folders may themselves be links (a documents folder on another disk), so
    // where they lead is judged now, as the path is.
    std::optional<std::string> home;
    if (auto h = home_.empty() ? std::nullopt : realLocation(home_)) home = h->path();
    for (const auto& folder : folders_) {
      auto f = realLocation(folder);
      if (!f) continue;
      const std::string top = f->path();
      // With home "/home/u", a top of "/home/u", "/home" or "/" is passed over, while
      // "/home/u/Documents" counts.
      bool holdsHome = top == "/" || (home && (top == *home || isBelow(*home, top)));
      if (!holdsHome && isBelow(p, top)) return allowed;
    }
    std::lock_guard lock(mutex_);
    if (std::find(added_.begin(), added_.end(), p) != added_.end()) return allowed;
    for (const auto& tree : addedTrees_)
      if (isBelow(p, tree)) return allowed;
    // Compares the direct parent only: with "/d" added, "/d/f" passes and "/d/s/f" does not.
    for (const auto& folder : addedFolders_)
      if (real->folder == folder) return allowed;
  }
  return ErrorText{"forbidden path: " + displayName(path)};
}

}  // namespace zaro
