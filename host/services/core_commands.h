#pragma once
// The shell's core groups (app, window, webview, event, menu, tray, path, image,
// resources). The page uses only the version query; the application queries and a few
// window queries answer truthfully, everything else answers with a clear refusal.
#include <string>

#include "ipc/command.h"

typedef struct _GtkWindow GtkWindow;

namespace zaro {

struct ApplicationContext;

class CoreCommands {
 public:
  CoreCommands(std::string applicationName, std::string identifier, std::string version, GtkWindow* window)
      : applicationName_(std::move(applicationName)),
        identifier_(std::move(identifier)),
        version_(std::move(version)),
        window_(window) {}

  static bool isCoreGroup(const std::string& group);
  void run(const CommandCall& call, Reply reply) const;

 private:
  std::string applicationName_;
  std::string identifier_;
  std::string version_;
  GtkWindow* window_;
};

}  // namespace zaro
