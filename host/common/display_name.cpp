/*
 * Makes valid UTF-8 of a name's bytes.
 */
#include "common/display_name.h"

#include <glib.h>

namespace zaro {

std::string displayName(std::string_view name) {
  if (g_utf8_validate(name.data(), gssize(name.size()), nullptr)) return std::string(name);
  // A C string ends at its first NUL, so a name containing one is converted by length instead.
  g_autofree char* shown = name.find('\0') == std::string_view::npos
                               ? g_filename_display_name(std::string(name).c_str())
                               : g_utf8_make_valid(name.data(), gssize(name.size()));
  return shown;
}

}  // namespace zaro
