#pragma once
#include <string_view>

namespace zaro {

// Whether the main view may navigate to this URI: only pages of the application origin.
bool isApplicationUri(std::string_view uri);

}  // namespace zaro
