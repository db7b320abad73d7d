#pragma once
// Results of host operations that fail with a text for the page: values, never
// exceptions across the command boundary.
#include <string>
#include <variant>

namespace zaro {

struct ErrorText {
  std::string text;
};

template <typename T>
using Result = std::variant<T, ErrorText>;

struct Done {};

// The error text of a result, or "" when it holds a value.
template <typename T>
std::string errorTextOf(const Result<T>& r) {
  const auto* e = std::get_if<ErrorText>(&r);
  return e ? e->text : std::string();
}

}  // namespace zaro
