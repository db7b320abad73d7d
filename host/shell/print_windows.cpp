#include "shell/print_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace zaro {

namespace {

gboolean refuseNavigation(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && popupMayLoad(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* noFurtherWindows(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The work area of the monitor that shows the owner window (the whole screen without a
// window manager).
GdkRectangle workArea(GtkWindow* owner) {
  GdkRectangle area{0, 0, 1280, 720};
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(owner));
  GdkWindow* ownerWindow = gtk_widget_get_window(GTK_WIDGET(owner));
  GdkMonitor* monitor = ownerWindow ? gdk_display_get_monitor_at_window(display, ownerWindow)
                                    : gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// Destroys the widget from the main loop once it is idle; the widget is kept until then
// (destroying it again after its owner did is harmless).
void destroyWhenIdle(GtkWidget* widget) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer w) {
        gtk_widget_destroy(GTK_WIDGET(w));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(widget), g_object_unref);
}

}  // namespace

bool popupMayLoad(const char* uri) { return !uri || !*uri || std::strcmp(uri, "about:blank") == 0; }

PopupSize popupSize(int askedWidth, int askedHeight, int areaWidth, int areaHeight) {
  constexpr int kDefaultWidth = 900, kDefaultHeight = 700, kSmallest = 100;
  int width = askedWidth > 0 ? std::max(askedWidth, kSmallest) : kDefaultWidth;
  int height = askedHeight > 0 ? std::max(askedHeight, kSmallest) : kDefaultHeight;
  if (areaWidth > 0) width = std::min(width, areaWidth);
  if (areaHeight > 0) height = std::min(height, areaHeight);
  return {width, height};
}

PrintWindows::PrintWindows(WebKitWebView* mainView, GtkWindow* owner, WebKitUserContentManager* popupContent,
                           std::string pdfDir)
    : owner_(owner), content_(popupContent), pdfDir_(std::move(pdfDir)) {
  // The page opens its print window after awaiting its data, when the click that asked
  // for it no longer counts as a user gesture. Only blank pop-ups are ever created.
  webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(mainView), TRUE);
  connections_.push_back(connectSignal(mainView, "create", create, this));
  // The main window prints its documents (receipt, quote) itself; in the test executable
  // that print goes to a PDF like the pop-ups' prints.
  connections_.push_back(connectSignal(mainView, "print", print, this));
}

PrintWindows::~PrintWindows() {
  connections_.clear();
  // Windows still open go with their handlers, before this object does.
  while (!popups_.empty()) {
    Popup* popup = popups_.front().get();
    GtkWidget* window = popup->window;
    popup->connections.clear();
    popups_.pop_front();
    if (window) gtk_widget_destroy(window);
  }
}

void PrintWindows::forget(Popup* popup) {
  popups_.remove_if([popup](const std::unique_ptr<Popup>& p) { return p.get() == popup; });
}

GtkWidget* PrintWindows::create(WebKitWebView* parent, WebKitNavigationAction* action, gpointer self) {
  auto* windows = static_cast<PrintWindows*>(self);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!popupMayLoad(uri)) return nullptr;  // window.open with an address: no pop-up
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", parent, "settings",
                                            webkit_web_view_get_settings(parent), "user-content-manager",
                                            windows->content_, nullptr));
  auto& popup = *windows->popups_.emplace_back(new Popup{windows, view, nullptr, std::make_shared<Printing>(), {}});
  auto& c = popup.connections;
  c.push_back(connectSignal(view, "decide-policy", refuseNavigation, nullptr));
  c.push_back(connectSignal(view, "print", printPopup, &popup));
  c.push_back(connectSignal(view, "create", noFurtherWindows, nullptr));
  c.push_back(connectSignal(view, "ready-to-show", show, &popup));
  // window.close() from the page closes the pop-up's window; so does the end of its web
  // process, as the document its opener wrote cannot be shown again
  c.push_back(connectSignal(
      view, "close", +[](WebKitWebView* v, gpointer) { gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(v))); },
      nullptr));
  c.push_back(connectSignal(view, "web-process-terminated", processEnded, &popup));
  c.push_back(connectSignal(
      view, "destroy", +[](GtkWidget*, gpointer p) {
        auto* popup = static_cast<Popup*>(p);
        popup->windows->forget(popup);
      },
      &popup));
  return GTK_WIDGET(view);
}

// WebKit is still telling the views of the ended process of its end while this runs, and
// it still uses a view whose print dialog is open or whose print runs: a view destroyed
// then crashes it. The window is hidden now and destroyed once idle, after the last print
// of its view has ended.
void PrintWindows::processEnded(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer p) {
  auto* popup = static_cast<Popup*>(p);
  popup->printing->processEnded = true;
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  gtk_widget_hide(window);
  if (popup->printing->running == 0) destroyWhenIdle(window);
}

gboolean PrintWindows::printPopup(WebKitWebView* view, WebKitPrintOperation* operation, gpointer p) {
  auto* popup = static_cast<Popup*>(p);
  // The end of this print, once: "finished", a cancelled dialog, or the operation's end.
  // It keeps the view, which WebKit uses until then.
  struct PrintEnd {
    std::shared_ptr<Printing> printing;
    GObjectPtr<WebKitWebView> view;
    bool ended = false;
    void operator()() {
      if (std::exchange(ended, true)) return;
      if (--printing->running == 0 && printing->processEnded)
        destroyWhenIdle(gtk_widget_get_toplevel(GTK_WIDGET(view.get())));
    }
  };
  auto* end = new PrintEnd{popup->printing, GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(view))), false};
  ++end->printing->running;
  g_signal_connect_data(
      operation, "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer e) { (*static_cast<PrintEnd*>(e))(); }),
      end,
      [](gpointer e, GClosure*) {
        auto* printEnd = static_cast<PrintEnd*>(e);
        (*printEnd)();
        delete printEnd;
      },
      GConnectFlags(0));
  if (!popup->windows->pdfDir_.empty()) return print(view, operation, popup->windows);
  // The system print dialog, as WebKit would show it, run here so that its end is known:
  // "finished" only follows a print. The operation keeps itself until then.
  g_object_ref(operation);
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer) { g_object_unref(op); }),
                   nullptr);
  if (webkit_print_operation_run_dialog(operation, nullptr) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
    (*end)();
    g_object_unref(operation);
  }
  return TRUE;
}

void PrintWindows::show(WebKitWebView* view, gpointer p) {
  auto* popup = static_cast<Popup*>(p);
  GtkWindow* owner = popup->windows->owner_;
  GdkRectangle asked{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
  GdkRectangle area = workArea(owner);
  PopupSize size = popupSize(asked.width, asked.height, area.width, area.height);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  popup->window = window;
  gtk_window_set_transient_for(GTK_WINDOW(window), owner);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_set_default_size(GTK_WINDOW(window), size.width, size.height);
  gtk_window_set_title(GTK_WINDOW(window), "Impressão");
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  popup->connections.push_back(connectSignal(
      view, "notify::title",
      +[](WebKitWebView* v, GParamSpec*, gpointer w) {
        const char* t = webkit_web_view_get_title(v);
        if (t && *t) gtk_window_set_title(GTK_WINDOW(w), t);
      },
      window));
  gtk_widget_show_all(window);
}

gboolean PrintWindows::print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
  auto* windows = static_cast<PrintWindows*>(self);
  if (windows->pdfDir_.empty()) return FALSE;  // the system print dialog
  int n = ++windows->printed_;
  char* file = g_strdup_printf("%s/print-%d.pdf", windows->pdfDir_.c_str(), n);
  char* uri = g_filename_to_uri(file, nullptr, nullptr);
  GtkPrintSettings* settings = gtk_print_settings_new();
  // GTK's file printer carries its name in the user's language
  gtk_print_settings_set_printer(settings, g_dgettext("gtk30", "Print to File"));
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  g_free(uri);
  // The operation keeps itself (one reference until "finished") and the file name its
  // handler reports (freed with the handler).
  g_object_ref(operation);
  g_signal_connect_data(
      operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer file) {
        std::fprintf(stderr, "zaro-test: printed %s\n", static_cast<char*>(file));
        std::fflush(stderr);
        g_object_unref(op);
      }),
      file, [](gpointer f, GClosure*) { g_free(f); }, GConnectFlags(0));
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                     std::fprintf(stderr, "zaro-test: printing failed: %s\n", error ? error->message : "?");
                     std::fflush(stderr);
                   }),
                   nullptr);
  webkit_print_operation_print(operation);
  return TRUE;
}

}  // namespace zaro
