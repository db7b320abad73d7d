#pragma once

#include <optional>
#include <string>

namespace zaro {

// The only links the page may hand to the system's default handler.
extern const char* const kLinkOpenPattern;

// nullopt when the link may be opened, otherwise the refusal text.
std::optional<std::string> checkLink(const std::string& link);

}  // namespace zaro
