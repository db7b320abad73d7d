/*
 * Screens each call by key and origin, then by grant, then by callback id, and keeps a bounded
 * memory of the ids already admitted. The id comes last, so a call refused earlier doesn't use its
 * id up.
 */
#include "ipc/command_gate.h"

namespace zaro {

const char* const kBadInvokeKey = "received ipc message without a valid invoke key";

namespace {
constexpr size_t kRememberedCallbacks = 8192;
}

// The grant table is held by reference, so it must outlive the gate.
CommandGate::CommandGate(std::string invokeKey, std::string appOrigin, const GrantTable& grants)
    : invokeKey_(std::move(invokeKey)), appOrigin_(std::move(appOrigin)), grants_(grants) {}

std::optional<std::string> CommandGate::checkCaller(const CommandRequest& r) const {
  // A foreign origin gets the same answer as a bad key: nothing about the host leaks.
  if (invokeKey_.empty() || r.invokeKey != invokeKey_ || r.origin != appOrigin_)
    return std::string(kBadInvokeKey);
  return std::nullopt;
}

std::optional<std::string> CommandGate::admit(const CommandRequest& r, const std::string& windowLabel) {
  if (auto refusal = checkCaller(r)) return refusal;
  if (auto refusal = grants_.check(r.commandKey, CallOrigin{windowLabel, r.origin == appOrigin_}))
    return refusal;
  if (!r.callback || !r.error) return std::string("missing callback id");
  std::lock_guard lock(mutex_);
  if (!seen_.insert(*r.callback).second)
    return "callback id " + std::to_string(*r.callback) + " was already used; the command did not run again";
  order_.push_back(*r.callback);
  // The oldest id goes first: admitting the 8193rd forgets the 1st, which would then be accepted
  // again.
  if (order_.size() > kRememberedCallbacks) {
    seen_.erase(order_.front());
    order_.pop_front();
  }
  return std::nullopt;
}

}  // namespace zaro
