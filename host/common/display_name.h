#pragma once
// File names and paths as text for the page: what the system hands over is bytes, and
// every text the host answers must be valid UTF-8.
#include <string>
#include <string_view>

namespace zaro {

// The name unchanged when it is UTF-8; otherwise in GLib's display form (converted from
// the file-name encoding when one is set, invalid bytes as U+FFFD).
std::string displayName(std::string_view name);

}  // namespace zaro
