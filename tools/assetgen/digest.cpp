/*
 * Computes SHA-256 digests and cuts the inline scripts out of HTML pages for the asset generator.
 * The generator passes each string from inlineScripts to scriptDigest and adds the result to that
 * page's script-src, while sha256Hex names cache files and labels the blob. The functions share no
 * state.
 */
#include "digest.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cctype>

namespace zaro {

namespace {

std::string lower(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

std::string scriptDigest(std::string_view bytes) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
  // The 32 digest bytes become 4 * 11 = 44 characters; the extra byte takes the NUL that
  // EVP_EncodeBlock writes but does not count in its result.
  unsigned char b64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  int n = EVP_EncodeBlock(b64, md, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

std::string sha256Hex(std::string_view bytes) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : md) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::vector<std::string> inlineScripts(std::string_view html) {
  // Lowercasing byte by byte keeps the length, so offsets found in this copy also fit html, from
  // which the content is cut with its case intact.
  const std::string l = lower(html);
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < l.size()) {
    if (l.compare(i, 4, "<!--") == 0) {
      auto end = l.find("-->", i + 4);
      if (end == std::string::npos) break;
      i = end + 3;
      continue;
    }
    // The character after the name must end it, so an element called scripts does not match.
    if (l.compare(i, 7, "<script") == 0 && i + 7 < l.size() &&
        (std::isspace(static_cast<unsigned char>(l[i + 7])) || l[i + 7] == '>' || l[i + 7] == '/')) {
      // end of the start tag, skipping quoted attribute values
      std::size_t j = i + 7;
      char quote = 0;
      for (; j < l.size(); ++j) {
        char c = l[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (j >= l.size()) break;
      std::size_t contentStart = j + 1;
      std::size_t close = l.find("</script", contentStart);
      if (close == std::string::npos) close = l.size();
      out.emplace_back(html.substr(contentStart, close - contentStart));
      i = close;
      continue;
    }
    ++i;
  }
  return out;
}

}  // namespace zaro
