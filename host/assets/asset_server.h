#pragma once
// Answers page requests from the asset table: path rules, fallbacks, content type
// and, for HTML, the policy header. No GTK here; the scheme handler wraps it.
#include <optional>
#include <string>
#include <string_view>

#include "assets/asset_table.h"
#include "assets/policy.h"

namespace zaro {

// Decodes %XX sequences; malformed ones stay as written, bytes that are not valid
// UTF-8 become U+FFFD.
std::string decodeRequestPath(std::string_view text);

// Bytes -> valid UTF-8, invalid sequences replaced by U+FFFD.
std::string toValidUtf8(std::string_view bytes);

// MIME type by extension; sniffed from the bytes when the extension says nothing.
std::string contentTypeFor(std::string_view key, std::string_view bytes);

// The keys tried for a request path, in order.
std::vector<std::string> candidateKeys(std::string_view requestPath);

struct AssetAnswer {
  std::string key;
  std::string body;
  std::string contentType;
  std::optional<std::string> policy;  // Content-Security-Policy, HTML answers only
};

struct AssetError {
  std::string message;  // "asset not found: " + path
};

class AssetServer {
 public:
  AssetServer(const AssetTable& table, std::string policy, NonceSource nonces);

  // requestPath is the path part of the URI as the web view sent it (still encoded).
  // Exactly one of the two results is set.
  struct Result {
    std::optional<AssetAnswer> answer;
    std::optional<AssetError> error;
  };
  Result serve(std::string_view requestPath) const;

 private:
  const AssetTable& table_;
  std::string policy_;
  NonceSource nonces_;
};

// Fresh random numbers for nonces (system random source).
std::uint64_t randomNonce();

}  // namespace zaro
