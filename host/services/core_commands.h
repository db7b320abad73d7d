#pragma once
// The shell's core groups (app, window, webview, event, menu, tray, path, image,
// resources). The page uses only the version query; the application queries, a few
// window queries and the closing of a line reader answer truthfully, everything else
// answers with a clear refusal.
#include <memory>
#include <string>

#include "ipc/command.h"
#include "services/line_readers.h"

typedef struct _GtkWindow GtkWindow;

namespace zaro {

struct ApplicationContext;

class CoreCommands {
 public:
  // resources|close closes the line readers in readers.
  CoreCommands(std::string applicationName, std::string identifier, std::string version, GtkWindow* window,
               std::shared_ptr<LineReaders> readers = nullptr)
      : applicationName_(std::move(applicationName)),
        identifier_(std::move(identifier)),
        version_(std::move(version)),
        window_(window),
        readers_(std::move(readers)) {}

  static bool isCoreGroup(const std::string& group);
  void run(const CommandCall& call, Reply reply) const;

 private:
  std::string applicationName_;
  std::string identifier_;
  std::string version_;
  GtkWindow* window_;
  std::shared_ptr<LineReaders> readers_;
};

}  // namespace zaro
