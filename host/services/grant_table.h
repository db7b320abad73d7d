#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zaro {

// Where a call comes from, as the command channel sees it.
struct CallOrigin {
  std::string windowLabel;  // "main" for the main window, another label for pop-ups
  bool localPage = false;   // the page comes from the application origin
};

// The commands the page may call: one grant, for the window "main" and local pages only.
class GrantTable {
 public:
  GrantTable();

  bool contains(std::string_view commandKey) const;
  const std::vector<std::string>& keys() const { return keys_; }

  // nullopt when allowed, otherwise the refusal text.
  std::optional<std::string> check(std::string_view commandKey, const CallOrigin& origin) const;

 private:
  std::vector<std::string> keys_;  // sorted
};

std::string commandKey(std::string_view group, std::string_view command);

}  // namespace zaro
