#pragma once
// Switches of the test-only executable. The shipped program never parses arguments,
// so every hook stays off there.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zaro {

struct TestHooks {
  bool automation = false;        // --automation: WebKitWebDriver may drive the main view
  std::string dialogAnswersFile;  // --test-dialogs FILE: scripted answers instead of GTK dialogs (the host's own boxes: FILE.host)
  std::string printToPdfDir;      // --print-to-pdf DIR: print() writes a PDF there, no dialog
  bool failContext = false;       // --fail-context: context creation fails on its thread
  bool reportLoad = false;        // --report-load: "zaro-test: load-finished <epoch ms>" on stderr
  bool consoleToStderr = false;   // page console messages (and policy refusals) on stderr
  std::string testScriptFile;     // --test-script FILE: page script run at document end of the main view
  // Benchmark switches: --hardware-acceleration never|always|on-demand, --cache-model document-browser|viewer|browser
  std::string hardwareAcceleration;
  std::size_t contextStackSize = 0;  // --context-stack BYTES: other stack size for the context thread
  std::string cacheModel;
};

struct TestHooksParse {
  TestHooks hooks;
  std::string error;  // set when an argument is unknown or lacks its value
};

TestHooksParse parseTestHooks(const std::vector<std::string>& args);

}  // namespace zaro
