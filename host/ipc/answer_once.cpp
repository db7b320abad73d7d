/*
 * Holds a call to one answer through the shared flag answered_; when delivering throws, the bare
 * text ends the call instead.
 */
#include "ipc/answer_once.h"

#include "common/caught_failure.h"

namespace zaro {

const char* callFailureText() noexcept { return caughtFailureText("handling a call", kCallNoMemory, kCallFailed); }

void AnswerOnce::answer(unsigned status, CommandAnswer a) noexcept {
  if (answered_) return;
  // Set before deliver_ runs, so nothing can answer a second time from within it or after it
  // threw.
  answered_ = true;
  try {
    deliver_(status, std::move(a));
  } catch (...) {
    bare_(callFailureText());
  }
}

void AnswerOnce::refuse(unsigned status, std::string_view text) noexcept {
  if (answered_) return;
  try {
    answer(status, CommandAnswer::failure(std::string(text)));
  } catch (...) {
    fail();
  }
}

void AnswerOnce::fail() noexcept {
  if (answered_) return;
  // Taken before the try: in the catch below, the current exception would be the newer one.
  const char* text = callFailureText();
  try {
    answer(500, CommandAnswer::failure(text));
  } catch (...) {
    // no memory even for the answer: the bare text takes none
    if (answered_) return;
    answered_ = true;
    bare_(text);
  }
}

}  // namespace zaro
