/*
 * Builds the running program around one GTK window with one WebKit view, and takes it down again.
 * start() creates the web context, the window and the signal handlers, sets up the service groups
 * and the command channel, and loads the start page last, so that the page finds everything in
 * place. From then on control comes in through callbacks that receive the Application as a raw
 * pointer: requests for the page's files, dropped files, a lost web process, the closing window.
 * Closing the window clears window_ and view_ and ends the loop in run(), so code that may run
 * later checks these pointers first.
 */
#include "shell/application.h"

#include <gdk/gdkkeysyms.h>

#include <chrono>
#include <cstdio>

#include "app/origins.h"
#include "common/caught_failure.h"
#include "app/ui_language.h"
#include "shell/host_boxes.h"
#include "shell/navigation.h"
#include "shell/scheme_response.h"
#include "shell/window_icon.h"

namespace zaro {

namespace {

std::string userFolder(const char* base, const std::string& identifier) {
  char* path = g_build_filename(base, identifier.c_str(), nullptr);
  std::string out(path);
  g_free(path);
  return out;
}

// Returning TRUE ends the handling of the key press, so the page never sees Ctrl with these keys.
// The equal key is included because plus shares it on many keyboards.
gboolean blockZoomKeys(GtkWidget*, GdkEventKey* event, gpointer) {
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
      return TRUE;
    default:
      return FALSE;
  }
}

// Stops scroll events with Ctrl held before the view's own handler can zoom; plain scrolling
// passes through.
gboolean blockZoomWheel(GtkWidget*, GdkEventScroll* event, gpointer) {
  return (event->state & GDK_CONTROL_MASK) ? TRUE : FALSE;
}

// Keeps the view on the program's own pages. FALSE leaves the decision to WebKit's default
// handling, and TRUE says it was settled here, which is why ignore() comes before it. Decisions of
// other types, such as those about responses, are not touched.
gboolean decideNavigation(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
  std::string_view u = uri ? uri : "";
  // about:srcdoc is the address of a frame whose content is written in its srcdoc attribute.
  if (isApplicationUri(u) || u == "about:blank" || u == "about:srcdoc") return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

GObjectPtr<GdkPixbuf> setDefaultWindowIcon() {
  constexpr int kSize = 16;
  // The pixbuf does not copy the pixels, so they live on the heap and the callback deletes them
  // when the last reference to the pixbuf goes. At 4 bytes a pixel a row takes 64 bytes and the
  // whole icon 1024.
  auto* pixels = new std::vector<std::uint8_t>(renderWindowIcon(kSize));
  auto icon = adopt(gdk_pixbuf_new_from_data(
      pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize, kSize * 4,
      [](guchar*, gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, pixels));
  gtk_window_set_default_icon(icon.get());
  return icon;
}

// Only a granted reload moves lastReload_. After one at 0 s, a call at 59 s gets false and leaves
// the mark at 0 s, and a call at 60 s gets true. Reloads the user asks for do not pass through
// here and so do not count.
bool PageRestarts::reloadByItself(Clock::time_point now) {
  if (lastReload_ && now - *lastReload_ < kWindow) return false;
  lastReload_ = now;
  return true;
}

// Members are initialised in the order the class declares them: table_ reads context_ and server_
// reads both, so context_ must stay declared before table_, and table_ before server_. The context
// parameter has been moved from by then, hence the reads from context_.
Application::Application(ApplicationContext context, const TestHooks& hooks, const InvokeKey& key,
                         std::vector<std::unique_ptr<ServiceGroup>> groups, std::unique_ptr<DataFolderClaim> claim)
    : context_(std::move(context)),
      hooks_(hooks),
      invokeKey_(key),
      groups_(std::move(groups)),
      table_(*context_.assets),
      server_(table_, context_.config.security.contentSecurityPolicy, randomNonce),
      fileScope_(FileScope::forUserFolders()),
      claim_(std::move(claim)) {}

// The teardown order matters: signal connections go first, then printWindows_, which was built
// with content from channel_, then channel_, and the window last. If the user has already closed
// the window, window_ is null and nothing is destroyed twice.
Application::~Application() {
  connections_.clear();
  printWindows_.reset();
  channel_.reset();
  if (window_) gtk_widget_destroy(window_);
}

void Application::onAppRequest(WebKitURISchemeRequest* request, gpointer self) {
  // nothing may leave a WebKit callback: an asset that cannot be served fails its load
  try {
    static_cast<Application*>(self)->serveAsset(request);
  } catch (...) {
    const char* text = caughtFailureText("serving a file of the page", "memória insuficiente para servir o arquivo",
                                         "não foi possível servir o arquivo");
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, text);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

// Answers one request of the app scheme, either with the asset's body or with a not-found error.
// An address that isApplicationUri refuses does not reach server_ at all.
void Application::serveAsset(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  AssetServer::Result result;
  if (uri && isApplicationUri(uri)) {
    result = server_.serve(path ? path : "");
  } else {
    result.error = AssetError{std::string("asset not found: ") + (uri ? uri : "")};
  }
  if (result.error) {
    // The request does not take over this error, so it is freed here once it has been reported.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, result.error->message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  HeaderList headers;
  if (result.answer->policy) headers.emplace_back("Content-Security-Policy", *result.answer->policy);
  finishWithBody(request, std::move(result.answer->body), 200, result.answer->contentType, headers);
}

// Prepares what the view is built from: storage, web context, content manager and settings. It
// must run before createMainWindow, which passes these objects to the view's constructor.
void Application::createWebContext(const WindowConfig& config) {
  const std::string& id = context_.config.identifier;
  const std::string data = dataFolderOf(context_);
  const std::string cache = userFolder(g_get_user_cache_dir(), id);
  // An incognito window keeps its website data in memory only, so the data and cache folders go
  // unused.
  dataManager_ = adopt(config.incognito ? webkit_website_data_manager_new_ephemeral()
                                        : webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                          "base-cache-directory", cache.c_str(), nullptr));
  webContext_ = adopt(webkit_web_context_new_with_website_data_manager(dataManager_.get()));
  // One document for the whole run: no page cache, but a memory cache, so that the
  // scripts the preload scanner fetched are not fetched a second time (the
  // document-viewer model has no memory cache and doubles every script request).
  webkit_web_context_set_cache_model(webContext_.get(), hooks_.cacheModel == "browser" ? WEBKIT_CACHE_MODEL_WEB_BROWSER
                                                        : hooks_.cacheModel == "viewer" ? WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER
                                                                                        : WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  // WebKit expects a list that ends with a null pointer.
  const char* const languages[] = {kPageLanguage, nullptr};
  webkit_web_context_set_preferred_languages(webContext_.get(), languages);
  const std::string scheme(kAppScheme);
  // WebKit keeps this raw pointer for later requests. The class cannot be copied or moved, so the
  // address stays valid for as long as the object lives.
  webkit_web_context_register_uri_scheme(webContext_.get(), scheme.c_str(), &Application::onAppRequest, this,
                                         nullptr);
  // WebKit then treats the scheme like https when it checks for mixed content.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(webContext_.get()),
                                                        scheme.c_str());

  if (hooks_.automation) {
    webkit_web_context_set_automation_allowed(webContext_.get(), TRUE);
    connections_.push_back(connectSignal(
        webContext_.get(), "automation-started",
        +[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
          WebKitApplicationInfo* info = webkit_application_info_new();
          webkit_application_info_set_name(info, "zaro-riroza");
          webkit_application_info_set_version(info, 5, 0, 0);
          webkit_automation_session_set_application_info(session, info);
          webkit_application_info_unref(info);
          auto* app = static_cast<Application*>(self);
          // nothing may leave a WebKit signal handler
          try {
            // The session is handed the existing main view instead of a new one. createMainWindow
            // marks that view as controlled by automation under the same hook.
            app->connections_.push_back(connectSignal(
                session, "create-web-view",
                +[](WebKitAutomationSession*, gpointer app) -> WebKitWebView* {
                  return static_cast<Application*>(app)->view();
                },
                app));
          } catch (...) {
            (void)caughtNoMemory("starting an automation session");
          }
        },
        this));
  }

  contentManager_ = adopt(webkit_user_content_manager_new());
  settings_ = adopt(webkit_settings_new());
  WebKitSettings* s = settings_.get();
  webkit_settings_set_enable_developer_extras(s, config.devtools);
  webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
  webkit_settings_set_enable_javascript(s, TRUE);
  // Software rendering: the page is plain forms and tables; this saves about 70 MiB of
  // memory in the web process and starts no faster or slower.
  webkit_settings_set_hardware_acceleration_policy(s, hooks_.hardwareAcceleration == "always"
                                                          ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                      : hooks_.hardwareAcceleration == "on-demand"
                                                          ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND
                                                          : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (hooks_.consoleToStderr) webkit_settings_set_enable_write_console_messages_to_stdout(s, TRUE);
}

// Creates the window and the view inside it, both still hidden. start() shows them once the
// services are ready.
void Application::createMainWindow(const WindowConfig& config) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Destroying the window drops GTK's own reference; this extra one keeps the memory valid until
  // windowRef_ lets go.
  windowRef_.reset(GTK_WIDGET(g_object_ref(window_)));
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, config.title.c_str());
  gtk_window_set_role(win, config.label.c_str());
  gtk_window_set_default_size(win, config.width, config.height);
  GdkGeometry geometry{};
  geometry.min_width = config.minWidth;
  geometry.min_height = config.minHeight;
  gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(win, config.resizable);
  gtk_window_set_decorated(win, config.decorations);
  gtk_window_set_focus_on_map(win, config.focus);
  if (config.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  // The window takes its own reference to the icon, so the temporary one may end with this
  // statement.
  gtk_window_set_icon(win, setDefaultWindowIcon().get());

  // The web context, the content manager and the automation flag can only be set while the view is
  // being constructed, so they are passed as properties here.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext_.get(), "user-content-manager",
                                       contentManager_.get(), "settings", settings_.get(),
                                       "is-controlled-by-automation", hooks_.automation ? TRUE : FALSE, nullptr));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  if (!config.zoomHotkeysEnabled) {
    connections_.push_back(connectSignal(window_, "key-press-event", blockZoomKeys, nullptr));
    connections_.push_back(connectSignal(view_, "scroll-event", blockZoomWheel, nullptr));
  }
  connections_.push_back(connectSignal(
      window_, "destroy", +[](GtkWidget*, gpointer self) {
        auto* app = static_cast<Application*>(self);
        // later starts now wait for this copy to end instead of asking it to present
        if (app->claim_) app->claim_->stopListening();
        // Cleared before the loop ends, so that a late present(), loadStartPage() or answer to the
        // reload question finds null and leaves the destroyed widgets alone.
        app->window_ = nullptr;
        app->view_ = nullptr;
        gtk_main_quit();
      },
      this));
  if (config.dragDropEnabled) {
    connections_.push_back(connectSignal(
        view_, "drag-data-received",
        +[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer self) {
          gchar** uris = gtk_selection_data_get_uris(data);
          if (!uris) return;
          // nothing may leave a GTK signal handler: without memory the drop is not taken
          try {
            std::vector<std::string> paths;
            for (gchar** u = uris; *u; ++u) {
              g_autofree gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
              if (path) paths.emplace_back(path);
            }
            if (!paths.empty()) static_cast<Application*>(self)->deliverDrop(paths);
          } catch (...) {
            (void)caughtNoMemory("taking dropped files");
          }
          g_strfreev(uris);
        },
        this));
  }
}

// Must run before the first loadStartPage(), or the navigation check and the load events would
// miss that load.
void Application::connectViewSignals() {
  connections_.push_back(connectSignal(view_, "decide-policy", decideNavigation, nullptr));
  // window.close() from the page, or the end of an automation session
  connections_.push_back(connectSignal(
      view_, "close", +[](WebKitWebView*, gpointer self) {
        auto* app = static_cast<Application*>(self);
        // Destroying the window runs the "destroy" handler, which ends the event loop, so the page
        // closing itself and the user closing the window end the same way.
        if (app->window_) gtk_widget_destroy(app->window_);
      },
      this));
  // The page's web process crashed or was killed: the view keeps its last frame and
  // takes no input until the page is loaded again.
  connections_.push_back(connectSignal(
      view_, "web-process-terminated",
      +[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
        auto* app = static_cast<Application*>(self);
        app->lineReaders_->closeAll();  // the page that opened them is gone
        // nothing may leave a WebKit signal handler: a box that cannot be shown (no
        // memory) leaves reloading the page
        try {
          app->webProcessEnded(reason);
        } catch (...) {
          (void)caughtNoMemory("asking whether to reload the page");
          // The question may have failed after the flag was set; left at true, it would make
          // webProcessEnded ignore every later crash.
          app->askingToReload_ = false;
          app->loadStartPage();
        }
      },
      this));
  // A page load (a reload, the restart after a crash) leaves the old page's line readers
  // to no one.
  connections_.push_back(connectSignal(
      view_, "load-changed",
      +[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        if (event == WEBKIT_LOAD_STARTED) static_cast<Application*>(self)->lineReaders_->closeAll();
      },
      this));
  if (hooks_.reportLoad) {
    connections_.push_back(connectSignal(
        view_, "load-changed", +[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
          if (event != WEBKIT_LOAD_FINISHED) return;
          auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
          std::fprintf(stderr, "zaro-test: load-finished %lld\n", static_cast<long long>(now));
          std::fflush(stderr);
        },
        nullptr));
  }
}

// Used for the first load and for each restart, so a restart returns to the start page and not to
// the address the page had reached.
void Application::loadStartPage() {
  if (view_) webkit_web_view_load_uri(view_, startUrl_.c_str());
}

// Decides what follows the loss of the web process: the first loss reloads at once, and another
// within kWindow of that reload asks the user. With reloads at 0 s and crashes at 10 s and 20 s,
// the first crash brings up the box and the second is ignored while the box is open.
void Application::webProcessEnded(WebKitWebProcessTerminationReason reason) {
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                    : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API  ? "was terminated"
                                                                      : "crashed";
  if (askingToReload_) return;  // the user is already being asked
  if (restarts_.reloadByItself(PageRestarts::Clock::now())) {
    std::fprintf(stderr, "zaro-riroza: the page's web process %s; loading the page again\n", why);
    loadStartPage();
    return;
  }
  std::fprintf(stderr, "zaro-riroza: the page's web process %s again; asking the user\n", why);
  BoxRequest box;
  box.type = BoxRequest::Type::Confirm;
  box.kind = BoxKind::Error;
  box.title = context_.config.applicationName;
  box.message =
      "A página do programa parou de funcionar de novo logo depois de ser recarregada.\n\n"
      "Os dados já salvos estão preservados. Recarregar a página mais uma vez ou fechar o programa?";
  box.okLabel = "Recarregar";
  box.cancelLabel = "Fechar o programa";
  // Set before showBox, so that an answer given during that call is not overwritten afterwards.
  askingToReload_ = true;
  // The box may be answered after the window has gone; both branches then do nothing, as
  // loadStartPage() checks view_ itself.
  boxes_->showBox(box, [this](bool reload) {
    askingToReload_ = false;
    if (reload)
      loadStartPage();
    else if (window_)
      gtk_widget_destroy(window_);
  });
}

// Called through the claim when the program is started again while this copy runs. After the
// window has closed it does nothing.
void Application::present(const std::string& startupId) {
  if (!window_) return;
  // the desktop's id of the later start lets the window manager raise this window
  if (!startupId.empty()) gtk_window_set_startup_id(GTK_WINDOW(window_), startupId.c_str());
  gtk_window_present(GTK_WINDOW(window_));
}

// Listeners run in the order in which the groups added them during setup.
void Application::deliverDrop(const std::vector<std::string>& paths) {
  for (const auto& listener : dropListeners_) listener(paths);
}

// The order of the steps is fixed by what they need: the view needs the web context, the groups
// need the view, and printWindows_ needs channel_. An empty text means success; the failures are
// found before any window exists.
std::string Application::start() {
  // The check variant returns false when no display can be opened, where gtk_init would end the
  // program without a chance to report it.
  if (!gtk_init_check(nullptr, nullptr)) {
    return "no display available: the web view needs an X11 or Wayland display (DISPLAY or WAYLAND_DISPLAY)";
  }
  g_set_prgname("zaro-riroza");
  g_set_application_name(context_.config.applicationName.c_str());
  if (context_.config.windows.empty()) return "no window configured";
  const WindowConfig& config = context_.config.windows.front();

  createWebContext(config);
  createMainWindow(config);
  connectViewSignals();

  // The last member is how a group subscribes to dropped files: the listener it passes is stored
  // in dropListeners_, and deliverDrop() calls it later.
  shell_ = std::make_unique<ShellContext>(ShellContext{
      context_, invokeKey_, hooks_, groups_, webContext_.get(), contentManager_.get(), settings_.get(), view_,
      GTK_WINDOW(window_), fileScope_, lineReaders_, [this](DropListener l) { dropListeners_.push_back(std::move(l)); }});
  for (auto& group : groups_) group->setup(*shell_);
  channel_ = std::make_unique<CommandChannel>(*shell_);
  printWindows_ = std::make_unique<PrintWindows>(view_, GTK_WINDOW(window_), channel_->popupContent(),
                                                 hooks_.printToPdfDir);

  boxes_ = makeHostDialogService(hooks_, GTK_WINDOW(window_));

  // Listening starts only now, when there is a window that present() can raise.
  if (claim_) claim_->listen([this](const std::string& startupId) { present(startupId); });
  if (config.visible) {
    gtk_widget_show_all(window_);
    if (config.focus) gtk_window_present(GTK_WINDOW(window_));
  }
  // With the url "index.html" this gives kAppOrigin followed by "/index.html". It has to be set
  // before loadStartPage(), which reads it.
  startUrl_ = std::string(kAppOrigin) + "/" + config.url;
  loadStartPage();
  return {};
}

// Blocks until the window's "destroy" handler calls gtk_main_quit().
int Application::run() {
  gtk_main();
  return 0;
}

std::string dataFolderOf(const ApplicationContext& context) {
  return userFolder(g_get_user_data_dir(), context.config.identifier);
}

// Returns either a started application or an error text, not both. On failure the unfinished
// Application is destroyed on return, along with the claim it had taken over.
ApplicationBuild buildApplication(ApplicationBuilder& builder, ApplicationContext context, const TestHooks& hooks,
                                  std::unique_ptr<DataFolderClaim> claim) {
  auto app = std::make_unique<Application>(std::move(context), hooks, builder.invokeKey(), builder.takeGroups(),
                                           std::move(claim));
  std::string error = app->start();
  if (!error.empty()) return {nullptr, error};
  return {std::move(app), {}};
}

int runEventLoop(Application& app) { return app.run(); }

}  // namespace zaro
