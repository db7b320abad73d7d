#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zaro {

// "'sha256-" + base64(SHA-256(bytes)) + "'"
std::string scriptDigest(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);

// Inline content of every script element of an HTML page, in document order
// (empty for elements that load a file).
std::vector<std::string> inlineScripts(std::string_view html);

}  // namespace zaro
