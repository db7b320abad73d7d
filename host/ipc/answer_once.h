#pragma once
// The way back of one call of the page: it is answered exactly once, whatever happens on
// the way. None of these throws, so no exception leaves a WebKit or GLib callback.
#include <functional>
#include <string_view>

#include "ipc/command.h"

namespace zaro {

// The answers when handling a call failed inside the host.
inline constexpr const char* kCallNoMemory = "memória insuficiente para concluir a operação";
inline constexpr const char* kCallFailed = "não foi possível concluir a operação";

// Call only inside a catch block: the text for a call whose handling failed with the
// exception being handled (kCallNoMemory or kCallFailed; the cause of the latter goes to
// the standard error stream).
const char* callFailureText() noexcept;

class AnswerOnce {
 public:
  // Hands an answer to the caller; may throw (no memory for it, for example).
  using Deliver = std::function<void(unsigned status, CommandAnswer answer)>;
  // The last resort when deliver threw: ends the call with a bare text. Must not throw.
  using DeliverBare = std::function<void(const char* text)>;

  AnswerOnce(Deliver deliver, DeliverBare bare) : deliver_(std::move(deliver)), bare_(std::move(bare)) {}

  void answer(unsigned status, CommandAnswer a) noexcept;
  void refuse(unsigned status, std::string_view text) noexcept;
  // Call only inside a catch block: ends the call with the failure being handled (status
  // 500), named as memory only when an allocation failed.
  void fail() noexcept;
  bool answered() const { return answered_; }

 private:
  Deliver deliver_;
  DeliverBare bare_;
  bool answered_ = false;
};

}  // namespace zaro
