#include "services/link_pattern.h"

#include <glib.h>

namespace zaro {

const char* const kLinkOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

std::optional<std::string> checkLink(const std::string& link) {
  // GRegex in UTF-8 mode: \w covers letters and digits of any script, as a URL host may
  static GRegex* regex = g_regex_new(kLinkOpenPattern, G_REGEX_OPTIMIZE, GRegexMatchFlags(0), nullptr);
  if (g_utf8_validate(link.data(), gssize(link.size()), nullptr) && link.find('\0') == std::string::npos &&
      g_regex_match(regex, link.c_str(), GRegexMatchFlags(0), nullptr))
    return std::nullopt;
  return std::string(
             "invalid args `path` for command `open`: argument at position 0 was found, "
             "but failed regex validation ") +
         kLinkOpenPattern;
}

}  // namespace zaro
