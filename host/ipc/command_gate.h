#pragma once
// The checks every call passes before a service group sees it.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "ipc/command.h"
#include "services/grant_table.h"

namespace zaro {

class CommandGate {
 public:
  CommandGate(std::string invokeKey, std::string appOrigin, const GrantTable& grants);

  // nullopt when the call may run, otherwise the refusal text. An admitted callback id
  // is remembered: the same id sent again (the call resent on another channel) is refused,
  // so a command never runs twice.
  std::optional<std::string> admit(const CommandRequest& request, const std::string& windowLabel);

  // The first of those checks alone, made before a byte of a request's body is read: the
  // run's invoke key and the application's origin.
  std::optional<std::string> checkCaller(const CommandRequest& request) const;

  const std::string& invokeKey() const { return invokeKey_; }

 private:
  std::string invokeKey_;
  std::string appOrigin_;
  const GrantTable& grants_;
  std::mutex mutex_;
  std::unordered_set<std::uint64_t> seen_;
  std::deque<std::uint64_t> order_;
};

extern const char* const kBadInvokeKey;

}  // namespace zaro
