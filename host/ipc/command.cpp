/*
 * Turns values into JSON text for the page, and request addresses into command keys and their two
 * parts.
 */
#include "ipc/command.h"

#include "common/percent_decode.h"

namespace zaro {

std::string jsonText(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::pair<std::string, std::string>> splitCommandKey(std::string_view key) {
  constexpr std::string_view prefix = "plugin:";
  if (key.substr(0, prefix.size()) != prefix) return std::nullopt;
  auto rest = key.substr(prefix.size());
  auto bar = rest.find('|');
  // Both parts must be non-empty: "plugin:|exists" and "plugin:fs|" are refused. Only the first
  // bar splits, so a later one stays in the command.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return std::nullopt;
  return std::make_pair(std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1)));
}

std::optional<std::string> commandKeyFromUri(std::string_view uri) {
  auto scheme = uri.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  auto slash = uri.find('/', scheme + 3);
  if (slash == std::string_view::npos) return std::nullopt;
  auto path = uri.substr(slash + 1);
  // Cut before decoding, so an encoded "%3F" stays part of the key.
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty()) return std::nullopt;
  return percentDecode(path);
}

}  // namespace zaro
