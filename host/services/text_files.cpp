/*
 * Reads and writes whole files for the page and parses the request headers that describe a write.
 * Failures come back as an ErrorText that names the path and the system error. A write takes one
 * of two paths: appending goes straight to the file, while replacing builds a temporary file and
 * renames it into place.
 */
#include "services/text_files.h"

#include "common/percent_decode.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace zaro {

namespace {

bool writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  // A write may take only part of the bytes: if 4 of 10 go out, the next call starts at offset 4
  // with the other 6.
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

std::string openFailure(const std::string& path, int err) {
  return "failed to open file at path: " + path + " with error: " + systemErrorText(err);
}

std::string writeFailure(const std::string& path, int err) {
  return "failed to write bytes to file at path: " + path + " with error: " + systemErrorText(err);
}

Result<Done> writeInPlace(const std::string& path, std::string_view bytes, const WriteOptions& o) {
  int flags = O_WRONLY | O_CLOEXEC | O_APPEND;
  if (o.createNew)
    flags |= O_CREAT | O_EXCL;
  else if (o.create)
    flags |= O_CREAT;
  int fd = ::open(path.c_str(), flags, o.mode.value_or(0666));
  if (fd < 0) return ErrorText{openFailure(path, errno)};
  bool ok = writeAll(fd, bytes);
  // Saved before close(), which may change errno.
  int err = errno;
  ::close(fd);
  if (!ok) return ErrorText{writeFailure(path, err)};
  return Done{};
}

}  // namespace

std::string systemErrorText(int err) {
  return std::string(g_strerror(err)) + " (os error " + std::to_string(err) + ")";
}

Result<std::string> decodePathHeader(const char* headerValue) {
  if (!headerValue) return ErrorText{"missing file path"};
  std::string path = percentDecode(headerValue);
  // Because the length is passed, a zero byte also fails the check; it would otherwise cut the
  // path short in the C calls.
  if (!g_utf8_validate(path.data(), gssize(path.size()), nullptr))
    return ErrorText{"path is not a valid UTF-8"};
  return path;
}

WriteOptions parseWriteOptions(const char* headerValue) {
  WriteOptions o;
  if (!headerValue) return o;
  auto j = nlohmann::json::parse(headerValue, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return o;
  WriteOptions parsed;
  // Returns false only for a value of the wrong type. An absent or null entry keeps the default.
  auto flag = [&](const char* name, bool& target) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_boolean()) return false;
    target = it->get<bool>();
    return true;
  };
  // One bad entry drops them all: {"append":true,"create":1} returns the untouched defaults, with
  // append false.
  if (!flag("append", parsed.append) || !flag("create", parsed.create) ||
      !flag("createNew", parsed.createNew))
    return o;
  if (auto it = j.find("mode"); it != j.end() && !it->is_null()) {
    // JSON numbers are decimal, so 420 stands for 0644. Negative and fractional numbers are
    // rejected too.
    if (!it->is_number_unsigned() || it->get<unsigned long>() > 07777) return o;
    parsed.mode = unsigned(it->get<unsigned long>());
  }
  return parsed;
}

Result<Done> writeFileBytes(const std::string& requested, std::string_view bytes, const WriteOptions& o) {
  if (o.append) return writeInPlace(requested, bytes, o);

  // Replace the file a symbolic link points to, not the link itself.
  std::string path = requested;
  struct stat st {};
  bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) {
      path = resolved;
      exists = ::lstat(path.c_str(), &st) == 0;
    } else {
      // A link that cannot be resolved counts as an absent file.
      exists = false;
    }
  }
  if (exists && o.createNew) return ErrorText{openFailure(requested, EEXIST)};
  if (!exists && !o.create && !o.createNew) return ErrorText{openFailure(requested, ENOENT)};
  if (exists && S_ISDIR(st.st_mode)) return ErrorText{openFailure(requested, EISDIR)};

  // Without a slash, rfind gives npos and adding 1 wraps to 0, so "notes.txt" gets an empty dir
  // and the temporary name ".notes.txt.XXXXXX". Staying in the target's folder keeps the rename
  // within one file system.
  std::string dir = path.substr(0, path.rfind('/') + 1);
  std::string name = path.substr(path.rfind('/') + 1);
  std::string temp = dir + "." + name + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return ErrorText{openFailure(requested, errno)};

  mode_t mode;
  if (o.mode) {
    mode = *o.mode;
  } else if (exists) {
    mode = st.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is put back at once. With umask 022 a new
    // file gets 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // The data is synced before the rename, so the target's name does not come to point at content
  // still waiting to be written.
  bool ok = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  int err = errno;
  // close() can report a late write error; it counts only if no earlier step failed, so the first
  // error is the one reported.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return ErrorText{writeFailure(requested, err)};
  }
  return Done{};
}

Result<std::string> readFileBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrorText{openFailure(path, errno)};
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return ErrorText{"failed to read file as text at path: " + path + " with error: " + systemErrorText(err)};
    }
    if (n == 0) break;
    bytes.append(buf, size_t(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace zaro
