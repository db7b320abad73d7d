/*
 * Matches a URI piece by piece against the application's scheme, "://" and host, without a full
 * parse.
 */
#include "shell/navigation.h"

#include "app/origins.h"

namespace zaro {

bool isApplicationUri(std::string_view uri) {
  // Also keeps uri[i] below in range.
  if (uri.size() < kAppOrigin.size()) return false;
  // scheme is case-insensitive; host compared as WebKit normalises it (lower case)
  for (std::size_t i = 0; i < kAppScheme.size(); ++i) {
    char c = uri[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kAppScheme[i]) return false;
  }
  std::string_view rest = uri.substr(kAppScheme.size());
  std::string_view prefix = "://";
  if (rest.substr(0, prefix.size()) != prefix) return false;
  rest.remove_prefix(prefix.size());
  if (rest.substr(0, kAppHost.size()) != kAppHost) return false;
  rest.remove_prefix(kAppHost.size());
  // The host must end here, or a longer name that merely begins with kAppHost would pass; a port
  // is refused too.
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

}  // namespace zaro
