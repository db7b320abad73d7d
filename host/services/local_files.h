#pragma once
// File and folder operations of the fs group, on paths the FileScope has judged.
// Each opens the judged real folder one part at a time without following links and
// the entry in it with O_NOFOLLOW, so a link swapped in after the check makes the
// operation fail instead of leading outside the scope.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/limits.h"
#include "common/result.h"
#include "services/file_scope.h"

namespace zaro {

// Options of a text write, read from the "options" header (JSON). Missing or invalid
// options mean: create if absent, replace if present. A mode in them is ignored: a new
// file gets 0666 less the umask, a replaced one keeps its permissions.
struct WriteOptions {
  bool append = false;
  bool create = true;
  bool createNew = false;
};

WriteOptions parseWriteOptions(const char* headerValue);

// The "path" header: percent-decoded, then checked to be UTF-8.
Result<std::string> decodePathHeader(const char* headerValue);

// Writes the bytes into a temporary file next to the target and renames it over the
// target, so a failed write leaves an existing file as it was. Appending writes in place.
Result<Done> writeFileBytes(const ScopedPath& path, std::string_view bytes, const WriteOptions& options);

// Asked for room before a file's content is held, with the number of bytes it takes
// (in place of what was asked before): the refusal, or nothing when there is room.
using ReadRoom = std::function<std::optional<ErrorText>(std::uint64_t bytes)>;

// A plain file's whole content, up to limit bytes, in a buffer no larger than the content;
// devices, pipes, sockets and larger files are refused. With room, the room is asked for
// the file's size before it is read, and a file that grows while it is read is read again
// from the start (asking again), a few times at most.
Result<std::string> readFileBytes(const ScopedPath& path, std::uint64_t limit = kTransferLimit,
                                  const ReadRoom& room = {});

struct FolderEntry {
  std::string name;
  bool isDirectory = false;
  bool isFile = false;
  bool isSymlink = false;  // a link is reported as a link, never followed
};

Result<std::vector<FolderEntry>> listFolder(const ScopedPath& path);

// A new folder, and with recursive the missing ones on the way, gets 0777 less the umask.
Result<Done> makeFolder(const ScopedPath& path, bool recursive);

bool pathExists(const ScopedPath& path);

// The system's error text, e.g. "No such file or directory (os error 2)".
std::string systemErrorText(int err);

}  // namespace zaro
