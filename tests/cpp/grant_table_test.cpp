/*
 * Checks the grant table from both sides: the whole set of command keys it holds, and the answers
 * check() gives for single calls. A call passes only when key, window label and origin flag all
 * fit, and a refusal comes back as a text naming the key.
 */
#include "services/grant_table.h"

#include <gtest/gtest.h>

#include <set>

namespace zaro {
namespace {

TEST(GrantTable, HoldsNinetyNineDistinctKeysOfTwelveGroups) {
  GrantTable table;
  // Both iterators must belong to one container, so this relies on keys() giving the same storage
  // on each call.
  std::set<std::string> keys(table.keys().begin(), table.keys().end());
  EXPECT_EQ(keys.size(), 99u);
  std::set<std::string> groups;
  // "plugin:" is 7 characters long: in "plugin:fs|remove" the bar is at 9, so 9 - 7 = 2 characters
  // are taken, "fs".
  for (const auto& k : keys) groups.insert(k.substr(7, k.find('|') - 7));
  EXPECT_EQ(groups, (std::set<std::string>{"app", "dialog", "event", "fs", "image", "menu", "path",
                                           "resources", "shell", "tray", "webview", "window"}));
}

TEST(GrantTable, ChecksKeyWindowAndOrigin) {
  GrantTable table;
  const CallOrigin main{"main", true};
  struct Case {
    const char* key;
    CallOrigin origin;
    bool allowed;
  } cases[] = {
      {"plugin:dialog|message", main, true},
      {"plugin:fs|write_text_file", main, true},
      {"plugin:fs|read_text_file", main, true},
      {"plugin:shell|open", main, true},
      {"plugin:app|version", main, true},
      {"plugin:window|title", main, true},
      {"plugin:fs|remove", main, false},
      {"plugin:fs|rename", main, false},
      {"plugin:process|exit", main, false},
      {"plugin:shell|execute", main, false},
      {"plugin:dialog|Message", main, false},
      {"dialog|message", main, false},
      {"plugin:dialog|message", {"print-1", true}, false},
      {"plugin:dialog|message", {"main", false}, false},
      {"plugin:dialog|message", {"", true}, false},
  };
  for (const auto& c : cases) {
    auto refusal = table.check(c.key, c.origin);
    EXPECT_EQ(!refusal.has_value(), c.allowed) << c.key << " from " << c.origin.windowLabel;
    if (refusal) {
      EXPECT_EQ(*refusal, std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
}

}  // namespace
}  // namespace zaro
