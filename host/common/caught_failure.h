#pragma once
// What the page is told when handling its call failed inside the host with an exception.
// Memory is named only when an allocation failed; any other failure is told as one the
// operation did not survive, and its cause goes to the standard error stream.

namespace zaro {

// Call only inside a catch block: noMemory for a failed allocation (std::bad_alloc);
// otherwise `failed`, after writing "zaro-riroza: <doing> failed: <cause>" to the
// standard error stream. Takes no memory and throws nothing.
const char* caughtFailureText(const char* doing, const char* noMemory, const char* failed) noexcept;

// Call only inside a catch block: true for a failed allocation; otherwise false, after
// writing the cause to the standard error stream as above.
bool caughtNoMemory(const char* doing) noexcept;

}  // namespace zaro
