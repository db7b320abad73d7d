/*
 * Turns the argument list into hooks in one pass from left to right and stops at the first error.
 * Hooks set before that point stay in the result, so error has to be checked before they are used.
 */
#include "app/test_hooks.h"

#include <stdexcept>

namespace zaro {

TestHooksParse parseTestHooks(const std::vector<std::string>& args) {
  TestHooksParse out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument, whatever it looks like, and advances i past it: "--test-dialogs
    // --automation" stores "--automation" as the file name. At the end of the list it sets error
    // and leaves the target alone.
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        out.error = a + " needs a value";
        return;
      }
      into = args[++i];
    };
    if (a == "--automation") {
      out.hooks.automation = true;
    } else if (a == "--test-dialogs") {
      value(out.hooks.dialogAnswersFile);
    } else if (a == "--print-to-pdf") {
      value(out.hooks.printToPdfDir);
    } else if (a == "--test-script") {
      value(out.hooks.testScriptFile);
    } else if (a == "--fail-context") {
      out.hooks.failContext = true;
    } else if (a == "--hardware-acceleration") {
      value(out.hooks.hardwareAcceleration);
      const auto& v = out.hooks.hardwareAcceleration;
      // Checks the value only if there was one; otherwise "bad value" would replace the "needs a
      // value" message.
      if (out.error.empty() && v != "never" && v != "always" && v != "on-demand") out.error = a + ": bad value " + v;
    } else if (a == "--cache-model") {
      value(out.hooks.cacheModel);
      const auto& v = out.hooks.cacheModel;
      if (out.error.empty() && v != "viewer" && v != "browser" && v != "document-browser") out.error = a + ": bad value " + v;
    } else if (a == "--context-stack") {
      std::string bytes;
      value(bytes);
      if (out.error.empty()) {
        try {
          std::size_t used = 0;
          out.hooks.contextStackSize = std::stoull(bytes, &used);
          // stoull stops at the first character that is no digit: "8192k" uses 4 of 5 characters
          // and is refused. Text without a number or out of range throws by itself and gets the
          // same message.
          if (used != bytes.size()) throw std::invalid_argument(bytes);
        } catch (const std::exception&) {
          out.error = a + ": bad value " + bytes;
        }
      }
    } else if (a == "--report-load") {
      out.hooks.reportLoad = true;
    } else {
      out.error = "unknown argument: " + a;
    }
    if (!out.error.empty()) break;
  }
  return out;
}

}  // namespace zaro
