#include "ipc/command.h"

#include <cctype>

#include "common/limits.h"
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
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return std::nullopt;
  return std::make_pair(std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1)));
}

std::optional<std::string> commandKeyFromUri(std::string_view uri) {
  auto scheme = uri.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  auto slash = uri.find('/', scheme + 3);
  if (slash == std::string_view::npos) return std::nullopt;
  auto path = uri.substr(slash + 1);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty()) return std::nullopt;
  return percentDecode(path);
}

namespace {

std::optional<std::uint64_t> callbackNumber(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return std::uint64_t(v.get<std::int64_t>());
  return std::nullopt;
}

}  // namespace

std::optional<CommandRequest> requestFromMessage(const nlohmann::json& m, std::string origin) {
  if (!m.is_object()) return std::nullopt;
  CommandRequest r;
  r.origin = std::move(origin);
  auto cmd = m.find("cmd");
  if (cmd == m.end() || !cmd->is_string()) return std::nullopt;
  r.commandKey = cmd->get<std::string>();
  if (auto k = m.find("invokeKey"); k != m.end() && k->is_string()) r.invokeKey = k->get<std::string>();
  if (auto c = m.find("callback"); c != m.end()) r.callback = callbackNumber(*c);
  if (auto e = m.find("error"); e != m.end()) r.error = callbackNumber(*e);
  if (auto h = m.find("headers"); h != m.end() && h->is_object()) {
    for (auto& [name, value] : h->items())
      if (value.is_string()) {
        std::string lower = name;
        for (auto& ch : lower) ch = char(std::tolower((unsigned char)ch));
        r.headers[lower] = value.get<std::string>();
      }
  }
  auto payload = m.find("payload");
  if (auto raw = m.find("raw"); raw != m.end() && raw->is_boolean() && raw->get<bool>()) {
    r.rawBody = true;
    if (payload == m.end() || !payload->is_array() || payload->size() > kTransferLimit) return std::nullopt;
    r.body.reserve(payload->size());
    for (auto& b : *payload) {
      if (!b.is_number_unsigned() || b.get<unsigned>() > 255) return std::nullopt;
      r.body.push_back(char(b.get<unsigned>()));
    }
  } else if (payload != m.end()) {
    r.body = jsonText(*payload);
  }
  return r;
}

}  // namespace zaro
