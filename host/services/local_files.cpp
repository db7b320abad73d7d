#include "services/local_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <utility>

#include "common/display_name.h"
#include "common/limits.h"
#include "common/lone_surrogates.h"
#include "common/percent_decode.h"

namespace zaro {

namespace {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(std::exchange(o.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor; false (errno set) when closing reports an error.
  bool reset(int fd = -1) {
    bool ok = fd_ < 0 || ::close(fd_) == 0;
    fd_ = fd;
    return ok;
  }

 private:
  int fd_;
};

// The folder opened one part at a time from the root, never following a link. With
// createMode, missing folders are made on the way. Invalid (errno set) on failure.
UniqueFd openFolder(const std::string& folder, std::optional<unsigned> createMode = std::nullopt) {
  UniqueFd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  size_t start = 1;
  while (dir && start < folder.size()) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    std::string part = folder.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    int fd = ::openat(dir.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && createMode) {
      if (::mkdirat(dir.get(), part.c_str(), *createMode) == 0 || errno == EEXIST)
        fd = ::openat(dir.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    int err = errno;
    dir = UniqueFd(fd);
    errno = err;
  }
  return dir;
}

bool writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

ErrorText openFailure(const std::string& path, const std::string& why) {
  return {"failed to open file at path: " + displayName(path) + " with error: " + why};
}
ErrorText openFailure(const std::string& path, int err) { return openFailure(path, systemErrorText(err)); }

ErrorText writeFailure(const std::string& path, int err) {
  return {"failed to write bytes to file at path: " + displayName(path) + " with error: " + systemErrorText(err)};
}

ErrorText readFailure(const std::string& path, const std::string& why) {
  return {"failed to read file as text at path: " + displayName(path) + " with error: " + why};
}
ErrorText readFailure(const std::string& path, int err) { return readFailure(path, systemErrorText(err)); }

// Devices, pipes and sockets are no files to read or append to: a device may never end
// and opening a pipe waits for its other side.
const char* const kNotAFile = "não é um arquivo comum (dispositivo, pipe ou socket)";

const char* const kChanging = "o arquivo mudou enquanto era lido";

// Times a file that grows while it is read for a room is read again.
constexpr int kReadAttempts = 3;
constexpr std::size_t kChunk = 64 * 1024;

// Reads until `size` bytes are in or the file ends: the bytes read, or -1 (errno set).
ssize_t readAll(int fd, char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, into + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += std::size_t(n);
  }
  return ssize_t(done);
}

ErrorText tooLarge(const std::string& path) {
  return readFailure(path, "o arquivo passa de " + transferLimitText() + ", o limite de leitura do programa");
}

Result<Done> appendInPlace(int dir, const ScopedPath& p, std::string_view bytes, const WriteOptions& o) {
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  if (o.createNew)
    flags |= O_CREAT | O_EXCL;
  else if (o.create)
    flags |= O_CREAT;
  UniqueFd fd(::openat(dir, p.real.name.c_str(), flags, 0666));
  if (!fd) return openFailure(p.given, errno == ENXIO ? kNotAFile : systemErrorText(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return openFailure(p.given, errno);
  if (!S_ISREG(st.st_mode)) return openFailure(p.given, kNotAFile);
  if (!writeAll(fd.get(), bytes)) return writeFailure(p.given, errno);
  if (!fd.reset()) return writeFailure(p.given, errno);
  return Done{};
}

// A new file next to the target, named after it, that no one else has opened; the
// umask applies to mode.
UniqueFd createTemporary(int dir, const std::string& name, std::string& tempName, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[8];
    g_snprintf(suffix, sizeof suffix, "%06x", g_random_int_range(0, 0xffffff));
    tempName = "." + name + "." + suffix;
    int fd = ::openat(dir, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return UniqueFd(fd);
  }
  return UniqueFd();
}

}  // namespace

std::string systemErrorText(int err) {
  return std::string(g_strerror(err)) + " (os error " + std::to_string(err) + ")";
}

Result<std::string> decodePathHeader(const char* headerValue) {
  if (!headerValue) return ErrorText{"missing file path"};
  std::string path = percentDecode(headerValue);
  if (!g_utf8_validate(path.data(), gssize(path.size()), nullptr))
    return ErrorText{"path is not a valid UTF-8"};
  return path;
}

WriteOptions parseWriteOptions(const char* headerValue) {
  WriteOptions o;
  if (!headerValue) return o;
  std::string text = headerValue;
  replaceLoneSurrogates(text);
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return o;
  WriteOptions parsed;
  auto flag = [&](const char* name, bool& target) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_boolean()) return false;
    target = it->get<bool>();
    return true;
  };
  if (!flag("append", parsed.append) || !flag("create", parsed.create) ||
      !flag("createNew", parsed.createNew))
    return o;
  return parsed;
}

Result<Done> writeFileBytes(const ScopedPath& p, std::string_view bytes, const WriteOptions& o) {
  const std::string& name = p.real.name;
  if (name.empty()) return openFailure(p.given, EISDIR);
  UniqueFd dir = openFolder(p.real.folder);
  if (!dir) return openFailure(p.given, errno);
  if (o.append) return appendInPlace(dir.get(), p, bytes, o);

  struct stat st {};
  bool exists = ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  // the judged entry was no link; one that is now was put there since
  if (exists && S_ISLNK(st.st_mode)) return openFailure(p.given, ELOOP);
  if (exists && o.createNew) return openFailure(p.given, EEXIST);
  if (!exists && !o.create && !o.createNew) return openFailure(p.given, ENOENT);
  if (exists && S_ISDIR(st.st_mode)) return openFailure(p.given, EISDIR);

  // A new file gets 0666 less the umask. A replaced one keeps its permissions without
  // the special bits (set-user-id, set-group-id, sticky), and its new content is the
  // owner's alone until it is complete.
  std::string temp;
  UniqueFd fd = createTemporary(dir.get(), name, temp, exists ? 0600 : 0666);
  if (!fd) return openFailure(p.given, errno);

  bool ok = writeAll(fd.get(), bytes) && (!exists || ::fchmod(fd.get(), st.st_mode & 0777) == 0) &&
            ::fsync(fd.get()) == 0;
  int err = errno;
  if (!fd.reset() && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return writeFailure(p.given, err);
  }
  return Done{};
}

Result<std::string> readFileBytes(const ScopedPath& p, std::uint64_t limit, const ReadRoom& room) {
  if (p.real.name.empty()) return readFailure(p.given, EISDIR);
  UniqueFd dir = openFolder(p.real.folder);
  if (!dir) return openFailure(p.given, errno);
  // Only a plain file is opened; a pipe or device swapped in after this look is caught
  // below, and opening without waiting keeps a pipe from blocking the open.
  struct stat st {};
  if (::fstatat(dir.get(), p.real.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) return readFailure(p.given, EISDIR);
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return openFailure(p.given, kNotAFile);
  }
  UniqueFd fd(::openat(dir.get(), p.real.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return openFailure(p.given, errno);
  for (int attempt = 1;; ++attempt) {
    if (::fstat(fd.get(), &st) != 0) return openFailure(p.given, errno);
    if (S_ISDIR(st.st_mode)) return readFailure(p.given, EISDIR);
    if (!S_ISREG(st.st_mode)) return openFailure(p.given, kNotAFile);
    if (std::uint64_t(st.st_size) > limit) return tooLarge(p.given);
    if (room) {
      if (auto refused = room(std::uint64_t(st.st_size))) return std::move(*refused);
    }
    // One buffer of the file's size, read into in place: a backup of many megabytes is
    // held once, not grown chunk by chunk, and no spare room is kept beside it.
    std::string bytes(size_t(st.st_size), '\0');
    ssize_t n = readAll(fd.get(), bytes.data(), bytes.size());
    if (n < 0) return readFailure(p.given, errno);
    if (size_t(n) < bytes.size()) {
      bytes.resize(size_t(n));  // it shrank since
      return bytes;
    }
    // Full: one look further tells whether the file grew since.
    char more[kChunk];
    n = readAll(fd.get(), more, sizeof more);
    if (n < 0) return readFailure(p.given, errno);
    if (n == 0) return bytes;
    if (room) {
      // what grew has no room yet: read again from the start, asking for room again
      if (attempt == kReadAttempts) return readFailure(p.given, kChanging);
      if (::lseek(fd.get(), 0, SEEK_SET) != 0) return readFailure(p.given, errno);
      continue;
    }
    // the rest as it comes, still no further than the limit
    do {
      bytes.append(more, size_t(n));
      if (bytes.size() > limit) return tooLarge(p.given);
    } while ((n = readAll(fd.get(), more, sizeof more)) > 0);
    if (n < 0) return readFailure(p.given, errno);
    bytes.shrink_to_fit();
    return bytes;
  }
}

Result<std::vector<FolderEntry>> listFolder(const ScopedPath& p) {
  auto failure = [&p](int err) {
    return ErrorText{"failed to read directory at path: " + displayName(p.given) + " with error: " +
                     systemErrorText(err)};
  };
  UniqueFd dir = openFolder(p.real.path());
  if (!dir) return failure(errno);
  // an O_PATH descriptor cannot be listed: open the same folder for reading
  UniqueFd readable(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable) return failure(errno);
  DIR* d = ::fdopendir(readable.get());
  if (!d) return failure(errno);
  int fd = readable.release();  // closedir closes it
  std::vector<FolderEntry> entries;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    FolderEntry entry{displayName(name)};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.isSymlink = S_ISLNK(st.st_mode);
      entry.isDirectory = S_ISDIR(st.st_mode);
      entry.isFile = S_ISREG(st.st_mode);
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  return entries;
}

Result<Done> makeFolder(const ScopedPath& p, bool recursive) {
  // as for a new file: the umask applies, and the page chooses no bit of it
  constexpr unsigned mode = 0777;
  auto failure = [&p](int err) {
    return ErrorText{"failed to create directory at path: " + displayName(p.given) + " with error: " +
                     systemErrorText(err)};
  };
  if (p.real.name.empty()) return failure(EEXIST);
  UniqueFd dir = openFolder(p.real.folder, recursive ? std::optional<unsigned>(mode) : std::nullopt);
  if (!dir) return failure(errno);
  if (::mkdirat(dir.get(), p.real.name.c_str(), mode) != 0) {
    int err = errno;
    struct stat st {};
    bool isFolder = ::fstatat(dir.get(), p.real.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    if (!(recursive && err == EEXIST && isFolder)) return failure(err);
  }
  return Done{};
}

bool pathExists(const ScopedPath& p) {
  UniqueFd dir = openFolder(p.real.folder);
  if (!dir) return false;
  if (p.real.name.empty()) return true;
  struct stat st {};
  return ::fstatat(dir.get(), p.real.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace zaro
