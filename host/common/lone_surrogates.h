#pragma once
// Text of the page in JSON: half of a character has no UTF-8 form.
#include <cstddef>
#include <string>

namespace zaro {

// The page's JSON.stringify writes half of a character (a surrogate without its other
// half, such as an emoji cut in two) as an escape, "\ud800", which is no JSON to the
// parser. Each such escape in json becomes "\ufffd", the replacement character, in place;
// a pair in order is kept, and "\\u" is an escaped backslash before the letter u.
// Returns how many were replaced.
std::size_t replaceLoneSurrogates(std::string& json);

}  // namespace zaro
