// Entry point. The shipped program takes no arguments; the test executable
// (built with ZARO_TEST_BUILD) reads its hooks from the command line.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/failure.h"
#include "app/startup.h"
#include "app/test_hooks.h"
#include "app/ui_language.h"

int main(int argc, char** argv) {
  zaro::useBrazilianPortugueseTexts();
  zaro::TestHooks hooks;
#ifdef ZARO_TEST_BUILD
  auto parsed = zaro::parseTestHooks(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "zaro-riroza-test: %s\n", parsed.error.c_str());
    return 2;
  }
  hooks = parsed.hooks;
  hooks.consoleToStderr = true;
#else
  (void)argc;
  (void)argv;
#endif
  try {
    return zaro::runMain(hooks);
  } catch (const std::exception& e) {
    std::fputs(zaro::failureReport("main", e).c_str(), stderr);
  } catch (...) {
    std::fputs("thread 'main' failed:\nunknown failure\n", stderr);
  }
  return zaro::kFailureExitStatus;
}
