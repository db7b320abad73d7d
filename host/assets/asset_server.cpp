/*
 * Answers a request path from the asset table. The path is decoded and expanded into a fixed list
 * of keys, and the first key found is decompressed and typed by its extension or, failing that, by
 * its leading bytes. Pages whose key ends in .html also pass through the policy step, which fills
 * in nonces and builds the header value. A miss on every key, or a stream that does not
 * decompress, comes back as an error message. The server keeps a reference to the table, so the
 * table must outlive it.
 */
#include "assets/asset_server.h"

#include "common/percent_decode.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace zaro {

namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A dot counts only after the last slash: "/x.tar.gz" gives "gz", while "/a.b/c" gives an empty
// view.
std::string_view extensionOf(std::string_view key) {
  auto slash = key.rfind('/');
  auto dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return key.substr(dot + 1);
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string toValidUtf8(std::string_view in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
  while (i < in.size()) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t len = 0;
    // These bounds apply to the second byte only. The narrowed ones shut out overlong forms (after
    // E0 and F0), surrogates (after ED) and values above U+10FFFF (after F4). Lead bytes C0, C1
    // and F5 upward match no branch and keep len at 0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    // A stray continuation byte or an impossible lead byte costs one replacement and one step.
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Maximal valid prefix is replaced by one U+FFFD, as the WHATWG decoder does.
    std::size_t k = 1;
    bool ok = true;
    for (; k < len; ++k) {
      if (i + k >= in.size()) {
        ok = false;
        break;
      }
      unsigned char b = byte(i + k);
      unsigned char low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
      if (b < low || b > high) {
        ok = false;
        break;
      }
    }
    if (ok) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out += kReplacement;
      // k counts the bytes accepted before the failure and is at least 1, so the loop moves on,
      // and the byte that broke the sequence is examined again as a possible start. For E2 82 41,
      // k stops at 2: one U+FFFD is written and 41 is then copied as "A".
      i += k;
    }
  }
  return out;
}

// Percent escapes are undone first because a character may be spread over several of them:
// "%C3%A9" is plain ASCII until decoded, and only then a two-byte character to validate.
std::string decodeRequestPath(std::string_view text) {
  return toValidUtf8(percentDecode(text));
}

std::string contentTypeFor(std::string_view key, std::string_view bytes) {
  struct Entry {
    std::string_view ext, type;
  };
  static constexpr std::array<Entry, 17> kTypes{{
      {"html", "text/html"},       {"htm", "text/html"},          {"css", "text/css"},
      {"js", "text/javascript"},   {"mjs", "text/javascript"},    {"json", "application/json"},
      {"ttf", "font/ttf"},         {"otf", "font/otf"},           {"woff", "font/woff"},
      {"woff2", "font/woff2"},     {"svg", "image/svg+xml"},      {"png", "image/png"},
      {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},        {"gif", "image/gif"},
      {"ico", "image/x-icon"},     {"txt", "text/plain"},
  }};
  std::string_view ext = extensionOf(key);
  for (const auto& e : kTypes) {
    // Only the key's side is lowered, so entries in kTypes must be lower case. The size test comes
    // first because std::equal would otherwise read past a shorter entry.
    if (ext.size() == e.ext.size() && std::equal(ext.begin(), ext.end(), e.ext.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      return std::string(e.type);
    }
  }
  // Sniff: well-known signatures first, then text versus binary.
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (startsWith(bytes, "\xFF\xD8\xFF")) return "image/jpeg";
  if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return "image/gif";
  // The size test keeps substr(8, 4) from throwing on short input.
  if (startsWith(bytes, "RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") return "image/webp";
  if (startsWith(bytes, "%PDF-")) return "application/pdf";
  if (startsWith(bytes, "wOF2")) return "font/woff2";
  if (startsWith(bytes, "wOFF")) return "font/woff";
  // The length is given because the literal begins with a NUL: measured as a C string it would be
  // empty, and an empty prefix matches all input.
  if (startsWith(bytes, std::string_view("\x00\x01\x00\x00", 4))) return "font/ttf";
  if (startsWith(bytes, "OTTO")) return "font/otf";
  std::string_view head = bytes.substr(0, 512);
  std::size_t p = head.find_first_not_of(" \t\r\n");
  if (p != std::string_view::npos) {
    std::string_view t = head.substr(p);
    auto lower = [](std::string_view s) {
      std::string r(s);
      for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return r;
    };
    // 14 characters are just enough for "<!doctype html", the longest prefix tested.
    std::string l = lower(t.substr(0, 14));
    if (startsWith(l, "<!doctype html") || startsWith(l, "<html")) return "text/html";
    if (startsWith(l, "<svg") || startsWith(l, "<?xml")) return "image/svg+xml";
  }
  // A NUL within the first 512 bytes marks the data as binary; empty data counts as text.
  return head.find('\0') == std::string_view::npos ? "text/plain" : "application/octet-stream";
}

// "/docs/" yields "/docs", "/docs.html", "/docs/index.html" and "/index.html"; "/" yields an empty
// path and so starts at "/index.html". The path is expected to begin with a slash, since substr(1)
// drops its first character whatever it is. Because of the last candidate, an unknown path is
// answered with the start page if the table has one.
std::vector<std::string> candidateKeys(std::string_view requestPath) {
  std::string_view p = requestPath;
  if (endsWith(p, "/")) p.remove_suffix(1);
  std::string path = decodeRequestPath(p);
  std::string name = path.empty() ? std::string("index.html") : path.substr(1);
  return {"/" + name, "/" + name + ".html", "/" + name + "/index.html", "/index.html"};
}

AssetServer::AssetServer(const AssetTable& table, std::string policy, NonceSource nonces)
    : table_(table), policy_(std::move(policy)), nonces_(std::move(nonces)) {}

AssetServer::Result AssetServer::serve(std::string_view requestPath) const {
  for (const auto& key : candidateKeys(requestPath)) {
    const AssetRecord* rec = table_.find(key);
    if (!rec) continue;
    auto bytes = table_.read(*rec);
    // A damaged record ends the search, so a later fallback key cannot hide the damage.
    if (!bytes) return {std::nullopt, AssetError{"asset is damaged: " + key}};
    // The type must be worked out before the next line moves the bytes away.
    std::string type = contentTypeFor(key, *bytes);
    AssetAnswer answer{key, std::move(*bytes), std::move(type), std::nullopt};
    if (endsWith(key, ".html")) {
      // Digests are looked up by the key that matched, not by the requested path, so a fallback to
      // "/index.html" gets that page's own digests.
      auto applied = applyPolicy(policy_, toValidUtf8(answer.body), table_.digestsFor(key), nonces_);
      answer.body = std::move(applied.page);
      answer.policy = std::move(applied.policy);
    }
    return {std::move(answer), std::nullopt};
  }
  return {std::nullopt, AssetError{"asset not found: " + std::string(requestPath)}};
}

std::uint64_t randomNonce() {
  std::uint64_t value = 0;
  auto* p = reinterpret_cast<char*>(&value);
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked, so the loop goes on at the offset reached until
  // the whole value is filled. A failure throws, so a partly filled number is not returned.
  while (got < sizeof value) {
    ssize_t n = getrandom(p + got, sizeof value - got, 0);
    if (n < 0) throw std::runtime_error(std::string("random source failed: ") + std::strerror(errno));
    got += static_cast<std::size_t>(n);
  }
  return value;
}

}  // namespace zaro
