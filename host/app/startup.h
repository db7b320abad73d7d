#pragma once
#include "app/test_hooks.h"

namespace zaro {

inline constexpr int kFailureExitStatus = 101;

// The life of the process from the builder to the end of the event loop.
// Returns the exit status (0 after the main window closes, 101 on a start-up failure).
int runMain(const TestHooks& hooks);

}  // namespace zaro
