#pragma once

#include <string>
#include <string_view>

namespace zaro {

// Replaces every "%XY" (two hex digits) by its byte; anything else, an incomplete or
// invalid sequence included, is kept as it is. The result may not be valid UTF-8.
std::string percentDecode(std::string_view text);

}  // namespace zaro
