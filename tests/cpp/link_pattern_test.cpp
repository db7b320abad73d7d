#include "services/link_pattern.h"

#include <gtest/gtest.h>

namespace zaro {
namespace {

TEST(LinkPattern, MatchesFromTheStartCaseSensitively) {
  struct Case {
    const char* link;
    bool allowed;
  } cases[] = {
      {"https://wa.me/5511999998888?text=Ol%C3%A1", true},
      {"http://example.com", true},
      {"https://ab", true},
      {"https://a", false},
      {"https://", false},
      {"HTTPS://wa.me/55", false},
      {"Https://wa.me/55", false},
      {"ftp://files.example.com/x", false},
      {"file:///etc/passwd", false},
      {"mailto:ab", true},
      {"mailto:a", false},
      {"mailto:ana@example.com", true},
      {"tel:+5511999998888", false},
      {"tel:5511999998888", true},
      {" https://wa.me/55", false},
      {"javascript:alert(1)", false},
      {"x-https://wa.me/55", false},
      {"https://.example.com", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto refusal = checkLink(c.link);
    EXPECT_EQ(!refusal.has_value(), c.allowed) << c.link;
    if (refusal) {
      EXPECT_NE(refusal->find("was found, but failed regex validation"), std::string::npos);
      // The refusal must quote the pattern itself, so changing the pattern constant alone does not
      // break this check.
      EXPECT_NE(refusal->find(kLinkOpenPattern), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace zaro
