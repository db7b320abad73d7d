#pragma once
// What the shell hands to the service groups and the command channel while the
// application is built: the web context, the content manager and the main view,
// before the first page load.
//
// Order inside buildApplication:
//   1. web context (app scheme registered), content manager, settings, window and view
//      are created; nothing is loaded yet;
//   2. every group's setup(shell) runs, in registration order (dialog, fs, shell);
//   3. the CommandChannel is made: it registers the ipc scheme on webContext, the
//      script-message handler and the bridge user scripts (core script first, then each
//      group's initScript()) on contentManager; then the PrintWindows connect the view's
//      "create" signal for pop-up print windows;
//   4. the window is shown and index.html is loaded.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/application_builder.h"
#include "app/context.h"
#include "app/test_hooks.h"
#include "services/file_scope.h"
#include "services/line_readers.h"

namespace zaro {

using DropListener = std::function<void(const std::vector<std::string>& paths)>;

struct ShellContext {
  const ApplicationContext& context;
  const InvokeKey& invokeKey;
  const TestHooks& testHooks;
  const std::vector<std::unique_ptr<ServiceGroup>>& groups;
  WebKitWebContext* webContext;
  WebKitUserContentManager* contentManager;
  WebKitSettings* settings;
  WebKitWebView* view;  // the main view
  GtkWindow* window;    // the main window
  // The run's file scope: the user's folders plus what is picked or dropped.
  FileScope& fileScope;
  // The run's open line readers; they go with the page that opened them.
  std::shared_ptr<LineReaders> lineReaders;
  // Local paths of files dropped on the main window go to every listener added here.
  std::function<void(DropListener)> addDropListener;
};

}  // namespace zaro
