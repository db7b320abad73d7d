#include "common/lone_surrogates.h"

#include <glib.h>

namespace zaro {

namespace {

// The code unit of the escape "\uXXXX" at json[at], or -1 when none is there.
long escapedUnit(const std::string& json, std::size_t at) {
  if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = g_ascii_xdigit_value(json[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool isHigh(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::size_t replaceLoneSurrogates(std::string& json) {
  std::size_t replaced = 0;
  std::size_t at = json.find('\\');
  while (at != std::string::npos && at + 1 < json.size()) {
    const long unit = escapedUnit(json, at);
    if (unit < 0) {
      at = json.find('\\', at + 2);  // another escape, such as "\\": the next character is its own
      continue;
    }
    if (isHigh(unit) && isLow(escapedUnit(json, at + 6))) {
      at = json.find('\\', at + 12);  // a whole character
      continue;
    }
    if (isHigh(unit) || isLow(unit)) {
      json.replace(at + 2, 4, "fffd");
      ++replaced;
    }
    at = json.find('\\', at + 6);
  }
  return replaced;
}

}  // namespace zaro
