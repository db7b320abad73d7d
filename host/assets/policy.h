#pragma once
// Content-Security-Policy text of served pages and the per-answer additions
// (script digests, nonces for placeholders found in the page).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zaro {

// Base policy: the two IPC origins are appended inside connect-src.
std::string basePolicy();

// Placeholders a page may carry; each occurrence is replaced by a fresh number.
inline constexpr std::string_view kScriptNoncePlaceholder = "__ZARO_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__ZARO_STYLE_NONCE__";

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

std::vector<CspDirective> parsePolicy(std::string_view policy);
std::string joinPolicy(const std::vector<CspDirective>& directives);
// Appends the sources the named directive does not list yet; adds the directive if it
// is missing.
void addSources(std::vector<CspDirective>& directives, std::string_view name,
                const std::vector<std::string>& sources);

struct PolicyAnswer {
  std::string page;    // page text with placeholders replaced
  std::string policy;  // header value
};

using NonceSource = std::function<std::uint64_t()>;

// Builds the header for one HTML answer: nonces for every placeholder, then the digests.
PolicyAnswer applyPolicy(std::string_view policy, std::string page,
                         const std::vector<std::string>& digests, const NonceSource& nextNonce);

}  // namespace zaro
