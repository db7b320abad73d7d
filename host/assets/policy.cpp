/*
 * Produces the Content-Security-Policy value for a page. The policy text is split into directives,
 * the page's placeholders are swapped for fresh numbers, and those numbers together with the
 * script digests are merged into the directives before they are joined again. Page and header have
 * to be made in one pass, because a nonce works only if both carry the same number.
 */
#include "assets/policy.h"

#include "app/origins.h"

#include <algorithm>

namespace zaro {

std::string basePolicy() {
  std::string p =
      "default-src 'self'; script-src 'self' 'unsafe-eval'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data: blob:; connect-src 'self'";
  // The origins are appended to the end of the text, so connect-src must remain the last directive
  // above.
  p += ' ';
  p += kIpcOrigin;
  p += ' ';
  p += kIpcHttpOrigin;
  return p;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Replaces every occurrence of placeholder by a fresh nonce and returns the nonces used.
std::vector<std::string> replaceNonces(std::string& page, std::string_view placeholder,
                                       const NonceSource& nextNonce) {
  std::vector<std::string> sources;
  size_t pos = 0;
  while ((pos = page.find(placeholder, pos)) != std::string::npos) {
    std::string nonce = std::to_string(nextNonce());
    page.replace(pos, placeholder.size(), nonce);
    // Resumes behind the inserted number. Two placeholders therefore get two calls to nextNonce
    // and two entries in the result.
    pos += nonce.size();
    sources.push_back("'nonce-" + nonce + "'");
  }
  return sources;
}

}  // namespace

std::vector<CspDirective> parsePolicy(std::string_view policy) {
  std::vector<CspDirective> out;
  size_t start = 0;
  // start may equal the size, where substr gives an empty piece; end + 1 then ends the loop. Empty
  // pieces are dropped, so "a b; ;c" gives a with source b, and c without sources.
  while (start <= policy.size()) {
    size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    auto words = splitWords(policy.substr(start, end - start));
    if (!words.empty()) {
      CspDirective d{words.front(), {}};
      d.sources.assign(words.begin() + 1, words.end());
      out.push_back(std::move(d));
    }
    start = end + 1;
  }
  return out;
}

std::string joinPolicy(const std::vector<CspDirective>& directives) {
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

void addSources(std::vector<CspDirective>& directives, std::string_view name,
                const std::vector<std::string>& sources) {
  // Without this return, a missing directive would be added with no sources, which a browser reads
  // as allowing nothing.
  if (sources.empty()) return;
  auto it = std::find_if(directives.begin(), directives.end(), [&](const CspDirective& d) { return d.name == name; });
  // insert may move the elements, so the iterator is taken from its result.
  if (it == directives.end()) it = directives.insert(directives.end(), {std::string(name), {}});
  // each source once: every external script element has the digest of empty content
  for (const auto& s : sources)
    if (std::find(it->sources.begin(), it->sources.end(), s) == it->sources.end()) it->sources.push_back(s);
}

// With policy "script-src 'self'", one script placeholder, nonce 7 and digest D, the header
// becomes "script-src 'self' 'nonce-7' D". No style-src appears, since a page without style
// placeholders supplies no style sources.
PolicyAnswer applyPolicy(std::string_view policy, std::string page,
                         const std::vector<std::string>& digests, const NonceSource& nextNonce) {
  auto directives = parsePolicy(policy);
  auto scriptSources = replaceNonces(page, kScriptNoncePlaceholder, nextNonce);
  auto styleSources = replaceNonces(page, kStyleNoncePlaceholder, nextNonce);
  scriptSources.insert(scriptSources.end(), digests.begin(), digests.end());
  addSources(directives, "script-src", scriptSources);
  addSources(directives, "style-src", styleSources);
  return {std::move(page), joinPolicy(directives)};
}

}  // namespace zaro
