// Request paths, fallbacks, content types and the policy header of served pages.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <regex>

#include "assets/asset_server.h"
#include "assets/policy.h"

using namespace zaro;

namespace {

// A small asset table built in memory the way the generator builds the real one.
class FixtureTable {
 public:
  // Compresses each file, lays the results end to end in one blob and puts each record in the slot
  // the perfect hash chose for its key. There must be at least one file, because
  // buildPerfectHash() returns nothing for an empty key list and the result is used unchecked.
  FixtureTable(std::map<std::string, std::string> files, std::vector<std::string> scriptDigests = {},
               std::vector<std::string> indexDigests = {})
      : scriptDigests_(std::move(scriptDigests)), indexDigests_(std::move(indexDigests)) {
    for (const auto& [key, _] : files) keys_.push_back(key);
    auto phf = buildPerfectHash(keys_);
    disps_ = phf->disps;
    records_.resize(keys_.size());
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      const std::string& bytes = files[keys_[i]];
      // size goes in as the room available and comes back as the compressed length, so only that
      // many bytes of out are appended to the blob.
      std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
      size_t size = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                            reinterpret_cast<const uint8_t*>(bytes.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
      // The record's offset is the blob's length before this file is added, so the append has to
      // come after it. slotOfKey[i] belongs to keys_[i], while records_ is in slot order.
      records_[phf->slotOfKey[i]] = {keys_[i], static_cast<uint32_t>(blob_.size()), static_cast<uint32_t>(size),
                                     static_cast<uint32_t>(bytes.size())};
      blob_.append(out.data(), size);
    }
    for (const auto& d : scriptDigests_) scriptViews_.push_back(d);
    for (const auto& d : indexDigests_) indexViews_.push_back(d);
    pages_.push_back({"/index.html", indexViews_.data(), indexViews_.size()});
    // Filled in last because it holds raw pointers into the other members; a vector or the blob
    // growing afterwards could leave them dangling.
    data_ = {phf->seed,     disps_.data(),        disps_.size(),       records_.data(), records_.size(),
             reinterpret_cast<const unsigned char*>(blob_.data()), scriptViews_.data(), scriptViews_.size(),
             pages_.data(), pages_.size()};
  }
  // The table data points into this fixture, so the fixture has to stay alive, and stay where it
  // is, for as long as a table uses it.
  const AssetTableData& data() const { return data_; }

 private:
  std::vector<std::string> keys_, scriptDigests_, indexDigests_;
  std::vector<std::string_view> scriptViews_, indexViews_;
  std::vector<Displacement> disps_;
  std::vector<AssetRecord> records_;
  std::vector<PageDigests> pages_;
  std::string blob_;
  AssetTableData data_{};
};

// Predictable nonces for exact comparisons: the count is raised before it is returned, so the
// first is 1001. The shared pointer makes copies of the lambda continue one count instead of each
// starting over.
NonceSource counter() {
  auto n = std::make_shared<std::uint64_t>(1000);
  return [n] { return ++*n; };
}

// Folds both results into one string, so a failed lookup shows its message in the comparison
// instead of dereferencing an empty answer. Keys start with a slash, so an error cannot pass for
// one.
std::string servedKey(const AssetServer& server, const std::string& path) {
  auto r = server.serve(path);
  return r.answer ? r.answer->key : "error: " + r.error->message;
}

}  // namespace

TEST(AssetServer, FollowsThePathRulesAndFallbackOrder) {
  FixtureTable fixture({{"/index.html", "<p>home</p>"},
                        {"/about.html", "about"},
                        {"/docs.html", "docs page"},
                        {"/docs/index.html", "docs folder"},
                        {"/guide/index.html", "guide"},
                        {"/js/app.js", "app()"},
                        {"/café.js", "accent"},
                        {"/a b.css", "space"}});
  AssetTable table(fixture.data());
  AssetServer server(table, basePolicy(), counter());
  // Pairs of request path and expected key. The order tried is the path itself, path + ".html",
  // path + "/index.html", then the home page. "/guide/" loses its slash, finds neither "/guide"
  // nor "/guide.html", and ends at "/guide/index.html". Keys are case-sensitive, so "/JS/APP.JS"
  // falls through to the home page.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index", "/index.html"},
      {"/about", "/about.html"},
      {"/docs", "/docs.html"},  // name + ".html" comes before name + "/index.html"
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/js/app.js", "/js/app.js"},
      {"/js/app.js/", "/js/app.js"},  // one trailing slash is dropped
      {"/js/modules", "/index.html"},
      {"/js/missing.js", "/index.html"},
      {"/caf%C3%A9.js", "/café.js"},
      {"/a%20b.css", "/a b.css"},
      {"/JS/APP.JS", "/index.html"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(servedKey(server, path), key) << path;
  // The cases above compare keys only; this one also checks that the compressed bytes come back as
  // the original text.
  EXPECT_EQ(server.serve("/about").answer->body, "about");
}

TEST(AssetServer, FailsWithAssetNotFoundWhenNothingMatches) {
  // Without "/index.html" in the table the last fallback has nothing to serve, which is the only
  // way this test can reach the error.
  FixtureTable fixture(std::map<std::string, std::string>{{"/js/app.js", "app()"}});
  AssetTable table(fixture.data());
  AssetServer server(table, basePolicy(), counter());
  auto r = server.serve("/missing");
  ASSERT_FALSE(r.answer);
  EXPECT_EQ(r.error->message, "asset not found: /missing");
  EXPECT_TRUE(server.serve("/js/app.js").answer.has_value());
}

TEST(AssetServer, SendsThePolicyOnlyWithHtmlAndReplacesNoncePlaceholders) {
  // The first digest list applies to every HTML page, the second to "/index.html" alone. The
  // script file carries a placeholder too, to show that it is left untouched there.
  FixtureTable fixture({{"/index.html", "<script nonce=\"__ZARO_SCRIPT_NONCE__\"></script>"
                                        "<script nonce=\"__ZARO_SCRIPT_NONCE__\"></script>"
                                        "<style nonce=\"__ZARO_STYLE_NONCE__\"></style>"},
                        {"/plain.html", "<p>\xff</p>"},
                        {"/js/app.js", "__ZARO_SCRIPT_NONCE__"}},
                       {"'sha256-A='"}, {"'sha256-B='"});
  AssetTable table(fixture.data());
  AssetServer server(table, basePolicy(), counter());

  auto page = server.serve("/").answer;
  ASSERT_TRUE(page && page->policy);
  EXPECT_EQ(page->contentType, "text/html");
  // Each placeholder gets a nonce of its own, even two of the same kind: the scripts take 1001 and
  // 1002, the style 1003.
  EXPECT_EQ(page->body,
            "<script nonce=\"1001\"></script><script nonce=\"1002\"></script><style nonce=\"1003\"></style>");
  // Script nonces come before digests, and the shared digest before the page's own. The style
  // nonce goes into style-src only.
  EXPECT_EQ(*page->policy,
            "default-src 'self'; script-src 'self' 'unsafe-eval' 'nonce-1001' 'nonce-1002' 'sha256-A=' 'sha256-B='; "
            "style-src 'self' 'unsafe-inline' 'nonce-1003'; img-src 'self' data: blob:; "
            "connect-src 'self' ipc://localhost http://ipc.localhost");
  // fresh nonces on every request
  EXPECT_EQ(server.serve("/index.html").answer->body.substr(15, 4), "1004");

  // This page has no placeholders, so its policy has no nonces, and the digest ending in B= is
  // absent because it belongs to the index page.
  auto other = server.serve("/plain").answer;
  EXPECT_EQ(other->body, "<p>\xEF\xBF\xBD</p>");  // read as UTF-8, invalid bytes replaced
  EXPECT_EQ(*other->policy, "default-src 'self'; script-src 'self' 'unsafe-eval' 'sha256-A='; "
                            "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
                            "connect-src 'self' ipc://localhost http://ipc.localhost");

  auto script = server.serve("/js/app.js").answer;
  EXPECT_FALSE(script->policy.has_value());
  EXPECT_EQ(script->body, "__ZARO_SCRIPT_NONCE__");
}

TEST(AssetServer, BuiltInIndexPolicyIsTheManifestPolicy) {
  AssetTable table(builtInAssets());
  AssetServer server(table, basePolicy(), counter());
  auto page = server.serve("").answer;
  ASSERT_TRUE(page && page->policy);
  const std::string& policy = *page->policy;
  // The built-in index page yields no nonces, so its policy is the same on every request and can
  // be compared with a stored text below.
  EXPECT_EQ(policy.find("'nonce-"), std::string::npos);
  EXPECT_NE(policy.find("script-src 'self' 'unsafe-eval' 'sha256-"), std::string::npos);
  const std::string empty = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";
  const auto at = policy.find(empty);
  EXPECT_NE(at, std::string::npos);
  // The page may list this digest once for each script element; searching again from just past the
  // first hit proves that the policy drops the repeats.
  EXPECT_EQ(policy.find(empty, at + 1), std::string::npos) << "the digest of empty content is listed once";
  for (const auto& d : table.scriptDigests()) EXPECT_NE(policy.find(d), std::string::npos) << d;

  // The manifest lies beside the page folder, one level up. The comparison is on the whole string,
  // so a change in directive order or spacing fails too.
  std::ifstream in(std::string(ZARO_PAGE_DIR) + "/../asset-manifest.json");
  auto manifest = nlohmann::json::parse(in);
  EXPECT_EQ(manifest["policies"]["/index.html"].get<std::string>(), policy);
}

TEST(Policy, BaseTextAndDirectiveHandling) {
  EXPECT_EQ(basePolicy(),
            "default-src 'self'; script-src 'self' 'unsafe-eval'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob:; connect-src 'self' ipc://localhost http://ipc.localhost");
  EXPECT_EQ(basePolicy().size(), 170u);
  // Extra spaces and the empty directive between the two semicolons must vanish, leaving two
  // directives.
  auto d = parsePolicy("  default-src  'self' ;; img-src data:  ");
  ASSERT_EQ(d.size(), 2u);
  // script-src is not there yet, so it is added at the end, and the repeated 'sha256-x=' is kept
  // once. For img-src, data: is already present, so only blob: is appended.
  addSources(d, "script-src", {"'sha256-x='", "'sha256-y='", "'sha256-x='"});
  addSources(d, "img-src", {"data:", "blob:"});
  EXPECT_EQ(joinPolicy(d), "default-src 'self'; img-src data: blob:; script-src 'sha256-x=' 'sha256-y='");
}

TEST(RequestPath, PercentDecodingReplacesInvalidSequences) {
  // A percent sign without two hex digits after it stays as it is. Decoded bytes that are not
  // valid UTF-8 become U+FFFD: the cut-off sequence E2 82 gives one, while ED A0 80 gives three,
  // since A0 may not follow ED and each byte is then invalid alone.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/plain", "/plain"},
      {"/%41%62", "/Ab"},
      {"/caf%c3%a9", "/café"},
      {"/100%", "/100%"},
      {"/%4", "/%4"},
      {"/%zz%4g", "/%zz%4g"},
      {"/%FF", "/\xEF\xBF\xBD"},
      {"/%C3", "/\xEF\xBF\xBD"},
      {"/%E2%82x", "/\xEF\xBF\xBDx"},
      {"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"/\xC3\xA9", "/é"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decodeRequestPath(in), out) << in;
}

TEST(ContentType, ByExtensionThenSniffed) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "data";
  // Key, content and expected type. Extensions match in either case, and the dot in "/v1.0/noext"
  // belongs to the folder, so that content is sniffed. Contents with zero bytes are given an
  // explicit length, because a plain literal would end at the first zero.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/index.html", "", "text/html"},
      {"/css/styles.css", "", "text/css"},
      {"/js/app.js", "", "text/javascript"},
      {"/fonts/Inter-Regular.ttf", "", "font/ttf"},
      {"/fonts/x.woff2", "", "font/woff2"},
      {"/data.json", "", "application/json"},
      {"/logo.svg", "", "image/svg+xml"},
      {"/LOGO.PNG", "", "image/png"},
      {"/photo.jpeg", "", "image/jpeg"},
      {"/noext", png, "image/png"},
      {"/v1.0/noext", "<!DOCTYPE html><p>", "text/html"},
      {"/readme", "just text", "text/plain"},
      {"/blob.bin", std::string("\x01\x00\x02", 3), "application/octet-stream"},
      {"/font", std::string("\x00\x01\x00\x00rest", 8), "font/ttf"},
  };
  for (const auto& [key, bytes, type] : cases) EXPECT_EQ(contentTypeFor(key, bytes), type) << key;
}
