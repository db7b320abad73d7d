/*
 * Holds the fixed list of commands a page may call and answers whether a given call is allowed.
 * The constructor flattens the table of groups into sorted "plugin:group|command" keys, contains()
 * searches them, and check() adds the conditions on where the call comes from. The keys are not
 * changed after construction.
 */
#include "services/grant_table.h"

#include <algorithm>
#include <initializer_list>

namespace zaro {

namespace {

struct GroupGrant {
  const char* group;
  // The list only refers to its array of names. That array lives as long as kGrants because the
  // table is initialised in place; copying a GroupGrant does not copy the names.
  std::initializer_list<const char*> commands;
};

// A command missing here is refused by check() even if a service group handles it. The fs names
// are the ones FsGroup::run compares against, so the two must change together.
const GroupGrant kGrants[] = {
    {"app", {"identifier", "name", "version", "shell_version"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "write_text_file"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"shell", {"open"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"available_monitors",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "theme",
      "title"}},
};

}  // namespace

// For example "fs" and "exists" give "plugin:fs|exists". Callers of contains() and check() must
// pass keys of exactly this form.
std::string commandKey(std::string_view group, std::string_view command) {
  std::string key = "plugin:";
  key.append(group).append("|").append(command);
  return key;
}

GrantTable::GrantTable() {
  for (const auto& g : kGrants)
    for (const char* c : g.commands) keys_.push_back(commandKey(g.group, c));
  // The binary search in contains() relies on this order; the table itself may be in any order.
  std::sort(keys_.begin(), keys_.end());
}

bool GrantTable::contains(std::string_view key) const {
  return std::binary_search(keys_.begin(), keys_.end(), key);
}

std::optional<std::string> GrantTable::check(std::string_view key, const CallOrigin& origin) const {
  // All three conditions must hold. A default CallOrigin fails, and an unknown command gets the
  // same refusal wording as a known one called from the wrong place.
  if (contains(key) && origin.windowLabel == "main" && origin.localPage) return std::nullopt;
  return "Command " + std::string(key) + " not allowed by ACL";
}

}  // namespace zaro
