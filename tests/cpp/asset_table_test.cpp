// The generated asset table against the staged page folder it was built from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "assets/asset_table.h"
#include "assets/perfect_hash.h"
#include "digest.h"

namespace fs = std::filesystem;
using namespace zaro;

namespace {

// Binary mode keeps line endings as they are, which the byte and digest comparisons rely on.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Maps each file to its key in the table: a slash and the path relative to the page folder, with
// forward slashes on every platform.
std::map<std::string, std::string> stagedPage() {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(ZARO_PAGE_DIR)) {
    if (e.is_regular_file()) {
      files["/" + fs::relative(e.path(), ZARO_PAGE_DIR).generic_string()] = readFile(e.path());
    }
  }
  return files;
}

}  // namespace

TEST(AssetTable, HoldsEveryStagedFileWithItsExactBytes) {
  AssetTable table(builtInAssets());
  auto files = stagedPage();
  ASSERT_FALSE(files.empty());
  // Equal counts, together with every staged file being found below, mean that the table holds no
  // extra entries.
  EXPECT_EQ(table.size(), files.size());
  for (const auto& [key, bytes] : files) {
    auto got = table.get(key);
    ASSERT_TRUE(got.has_value()) << key;
    EXPECT_EQ(*got, bytes) << key;
  }
}

TEST(AssetTable, AnswersAbsentKeysAsAbsent) {
  AssetTable table(builtInAssets());
  // Near misses of real keys. The hash gives a slot for unknown keys as well, so find() must
  // compare the stored key before it answers.
  for (const char* key : {"", "/", "index.html", "/INDEX.HTML", "/index.htm", "/index.html/", "/js", "/js/",
                          "/js/modules", "/nope.js", "/js/app.js ", "//index.html"}) {
    EXPECT_EQ(table.find(key), nullptr) << '"' << key << '"';
  }
}

TEST(AssetTable, ScriptDigestsMatchTheFilesInKeyOrder) {
  AssetTable table(builtInAssets());
  std::vector<std::string> expected;
  for (const auto& [key, bytes] : stagedPage()) {  // std::map: byte order of keys
    if (key.ends_with(".js")) expected.push_back(scriptDigest(bytes));
  }
  EXPECT_EQ(table.scriptDigests(), expected);
  // 8 characters for the opening quote and "sha256-", 44 for 32 bytes in base64, and 1 for the
  // closing quote make 53.
  for (const auto& d : expected) EXPECT_EQ(d.size(), 53u);
}

TEST(AssetTable, IndexPageHasTheEmptyContentDigestOncePerScriptElement) {
  AssetTable table(builtInAssets());
  const std::string html = readFile(fs::path(ZARO_PAGE_DIR) / "index.html");
  // The character after the name keeps longer tag names such as <scripts> from being counted.
  const std::regex scriptTag("<script[\\s>]");
  std::ptrdiff_t scripts = std::distance(std::sregex_iterator(html.begin(), html.end(), scriptTag),
                                         std::sregex_iterator());
  ASSERT_GT(scripts, 0);
  const std::string emptyDigest = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";
  // Repeats are kept at this level, one per script element; a key that is not a page gives an
  // empty list.
  EXPECT_EQ(table.pageScriptDigests("/index.html"), std::vector<std::string>(scripts, emptyDigest));
  EXPECT_TRUE(table.pageScriptDigests("/css/styles.css").empty());

  // A page gets the shared script digests plus its own; any other key gets just the shared ones.
  auto all = table.digestsFor("/index.html");
  EXPECT_EQ(all.size(), table.scriptDigests().size() + static_cast<std::size_t>(scripts));
  EXPECT_EQ(table.digestsFor("/js/app.js"), table.scriptDigests());
}

TEST(ScriptDigest, KnownVectorsAndInlineScriptExtraction) {
  EXPECT_EQ(scriptDigest(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(scriptDigest("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");

  // Covers a script inside a comment (skipped), an upper-case tag, a ">" inside a quoted
  // attribute, a longer tag name (skipped) and content that is only a newline. The script with a
  // src still counts, with empty content.
  const std::string html =
      "<html><!-- <script>ignored()</script> --><SCRIPT src=\"a.js\"></SCRIPT>"
      "<script data-x='>'>run(1)</script><scripts>no</scripts><script type=module>\n</script>";
  EXPECT_EQ(inlineScripts(html), (std::vector<std::string>{"", "run(1)", "\n"}));
}

TEST(PerfectHash, PlacesEveryKeyInItsOwnSlot) {
  // The fixed seed gives the same keys on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (std::size_t n : {1u, 2u, 5u, 35u, 36u, 300u}) {
    std::set<std::string> unique;
    while (unique.size() < n) unique.insert("/k/" + std::to_string(rng()) + ".js");
    std::vector<std::string> keys(unique.begin(), unique.end());
    auto phf = buildPerfectHash(keys);
    ASSERT_TRUE(phf.has_value()) << n;
    // One displacement per five keys, rounded up: 35 keys need 7 and 36 need 8, which is why both
    // sizes are tried.
    EXPECT_EQ(phf->disps.size(), (n + 4) / 5);
    std::set<std::uint32_t> slots;
    for (std::size_t i = 0; i < n; ++i) {
      // Looks the key up from the seed and displacements alone, as a reader of the table would,
      // and must reach the slot the builder reported.
      std::uint32_t slot = slotFor(hashKey(keys[i], phf->seed), phf->disps.data(), phf->disps.size(), n);
      EXPECT_EQ(slot, phf->slotOfKey[i]);
      slots.insert(slot);
    }
    // n keys in n different slots means that no two collide.
    EXPECT_EQ(slots.size(), n);
  }
  // No keys, or the same key twice, cannot be placed, and the builder says so by returning
  // nothing.
  EXPECT_FALSE(buildPerfectHash({}).has_value());
  EXPECT_FALSE(buildPerfectHash({"/a", "/b", "/a"}).has_value());
}
