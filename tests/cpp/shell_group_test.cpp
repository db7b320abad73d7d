#include <gtest/gtest.h>

#include "services/command_group.h"

namespace zaro {
namespace {

TEST(ShellGroup, HandsOnlyMatchingLinksToTheDefaultHandler) {
  std::vector<std::string> opened;
  ShellGroup group([&opened](const std::string& link, std::function<void(std::string)> done) {
    opened.push_back(link);
    // An empty text reports success and any other text a failure, here chosen by the word "fail"
    // in the link.
    done(link.find("fail") != std::string::npos ? "no handler" : "");
  });
  auto call = [&group](const std::string& args) {
    CommandCall c;
    c.group = "shell";
    c.command = "open";
    c.args = nlohmann::json::parse(args);
    CommandAnswer out;
    // Relies on run() answering before it returns, as the opener calls done at once.
    group.run(c, [&out](CommandAnswer a) { out = a; });
    return out;
  };

  EXPECT_TRUE(call(R"({"path":"https://wa.me/5511999998888?text=Ol%C3%A1"})").ok);
  EXPECT_TRUE(call(R"({"path":"mailto:ana@example.com"})").ok);
  EXPECT_FALSE(call(R"({"path":"https://fail.example"})").ok);
  auto refused = call(R"({"path":"file:///etc/passwd"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.body.find("failed regex validation"), std::string::npos);
  // naming a program to open it with would run a program the page chose
  EXPECT_FALSE(call(R"({"path":"https://wa.me/55","with":"sh"})").ok);
  EXPECT_FALSE(call(R"({"link":"https://wa.me/55"})").ok);

  // The failing link is listed because it passed the pattern; the three refused calls never
  // reached the opener.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://wa.me/5511999998888?text=Ol%C3%A1",
                                              "mailto:ana@example.com", "https://fail.example"}));
}

}  // namespace
}  // namespace zaro
