#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zaro {

// Options of a text write, read from the "options" header (JSON). Missing or invalid
// options mean: create if absent, replace if present.
struct WriteOptions {
  bool append = false;
  bool create = true;
  bool createNew = false;
  std::optional<unsigned> mode;
};

WriteOptions parseWriteOptions(const char* headerValue);

// The "path" header: percent-decoded, then checked to be UTF-8.
Result<std::string> decodePathHeader(const char* headerValue);

// Writes the bytes into a temporary file next to the target and renames it over the
// target, so a failed write leaves an existing file as it was. Appending writes in place.
Result<Done> writeFileBytes(const std::string& path, std::string_view bytes, const WriteOptions& options);

Result<std::string> readFileBytes(const std::string& path);

// The system's error text, e.g. "No such file or directory (os error 2)".
std::string systemErrorText(int err);

}  // namespace zaro
