#pragma once
// Runs the context build on its own named thread with a large stack and waits for it.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "app/context.h"

namespace zaro {

inline constexpr std::size_t kContextStackSize = 8u * 1024u * 1024u;
// Linux limits thread names to 15 bytes.
inline constexpr const char* kContextThreadName = "gen-app-context";

struct ContextOutcome {
  enum class Status { Built, ThreadNotStarted, Failed } status;
  std::optional<ApplicationContext> context;
  std::string error;  // system error or the thread's failure report
};

ContextOutcome runContextThread(const std::function<ApplicationContext()>& body,
                                std::size_t stackSize = kContextStackSize,
                                const char* threadName = kContextThreadName);

}  // namespace zaro
