#pragma once
// The GTK/WebKit edge of the shell: turns builder and context into the running
// application (web context, asset scheme, main window and view) and runs its loop.
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/application_builder.h"
#include "app/context.h"
#include "app/shell_context.h"
#include "app/test_hooks.h"
#include "assets/asset_server.h"
#include "ipc/command_channel.h"
#include "services/dialog_service.h"
#include "shell/gobject_ptr.h"
#include "shell/print_windows.h"
#include "shell/single_instance.h"

namespace zaro {

// When the page's web process ends, the page is loaded again by itself, but not twice within
// kWindow: a page that ends again that soon ends at every load, and the user is asked instead.
class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kWindow{60};
  // true: load the page again now; false: ask the user.
  bool reloadByItself(Clock::time_point now);

 private:
  std::optional<Clock::time_point> lastReload_;
};

class Application {
 public:
  Application(ApplicationContext context, const TestHooks& hooks, const InvokeKey& key,
              std::vector<std::unique_ptr<ServiceGroup>> groups, std::unique_ptr<DataFolderClaim> claim);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  // Creates everything and loads the page; returns an error text on failure.
  std::string start();
  int run();

  WebKitWebView* view() const { return view_; }
  GtkWindow* window() const { return GTK_WINDOW(window_); }

 private:
  static void onAppRequest(WebKitURISchemeRequest* request, gpointer self);
  void serveAsset(WebKitURISchemeRequest* request);
  void createWebContext(const WindowConfig& config);
  void createMainWindow(const WindowConfig& config);
  void connectViewSignals();
  void deliverDrop(const std::vector<std::string>& paths);
  void present(const std::string& startupId);
  void webProcessEnded(WebKitWebProcessTerminationReason reason);
  void loadStartPage();

  ApplicationContext context_;
  TestHooks hooks_;
  InvokeKey invokeKey_;
  std::vector<std::unique_ptr<ServiceGroup>> groups_;
  AssetTable table_;
  AssetServer server_;

  GObjectPtr<WebKitWebsiteDataManager> dataManager_;
  GObjectPtr<WebKitWebContext> webContext_;
  GObjectPtr<WebKitUserContentManager> contentManager_;
  GObjectPtr<WebKitSettings> settings_;
  GObjectPtr<GtkWidget> windowRef_;  // keeps the widget struct alive until we let go
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::vector<SignalConnection> connections_;
  std::vector<DropListener> dropListeners_;
  FileScope fileScope_;
  std::shared_ptr<LineReaders> lineReaders_ = std::make_shared<LineReaders>();
  std::unique_ptr<ShellContext> shell_;
  std::unique_ptr<CommandChannel> channel_;
  std::unique_ptr<PrintWindows> printWindows_;
  std::unique_ptr<DataFolderClaim> claim_;  // held until the process ends
  std::unique_ptr<DialogService> boxes_;    // the host's own boxes
  std::string startUrl_;
  PageRestarts restarts_;
  bool askingToReload_ = false;
};

// Gives every window without an icon of its own the program's icon; returns it.
GObjectPtr<GdkPixbuf> setDefaultWindowIcon();

// The folder where the web view keeps the page's database: $XDG_DATA_HOME/<identifier>.
std::string dataFolderOf(const ApplicationContext& context);

struct ApplicationBuild {
  std::unique_ptr<Application> app;  // null on failure
  std::string error;
};

ApplicationBuild buildApplication(ApplicationBuilder& builder, ApplicationContext context, const TestHooks& hooks,
                                  std::unique_ptr<DataFolderClaim> claim);

// Runs the window event loop until the main window closes; returns the exit status.
int runEventLoop(Application& app);

}  // namespace zaro
