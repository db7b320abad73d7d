#include "app/ui_language.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace zaro {

void useBrazilianPortugueseTexts() {
  // A locale the machine does not have fails as a whole (every category stays C).
  bool usable = std::setlocale(LC_ALL, "") != nullptr;
  const char* messages = usable ? std::setlocale(LC_MESSAGES, nullptr) : nullptr;
  bool cMessages = !messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0;
  if (cMessages) {
    // LC_ALL, when set, decides every category; otherwise LC_MESSAGES decides messages
    const char* all = std::getenv("LC_ALL");
    setenv(!usable || (all && *all) ? "LC_ALL" : "LC_MESSAGES", "C.UTF-8", 1);
  }
  setenv("LANGUAGE", "pt_BR", 1);
  std::setlocale(LC_ALL, "");
}

}  // namespace zaro
