#include "shell/print_windows.h"

#include <gtk/gtkunixprint.h>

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

// Drops a reference from the main loop once it is idle, not inside the signal of the
// object that is running now.
void unrefWhenIdle(gpointer object) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE, [](gpointer) { return G_SOURCE_REMOVE; }, object, g_object_unref);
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
  // The main window prints its documents (receipt, quote) itself.
  connections_.push_back(connectSignal(mainView, "print", printMain, this));
  // A print asked for by a document the main view no longer shows is not printed: the page
  // was loaded again (after its process ended, or by the page itself).
  connections_.push_back(connectSignal(
      mainView, "web-process-terminated",
      +[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
        auto* windows = static_cast<PrintWindows*>(self);
        windows->leftDocument(*windows->mainPrinting_);
      },
      this));
  connections_.push_back(connectSignal(
      mainView, "load-changed",
      +[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        auto* windows = static_cast<PrintWindows*>(self);
        if (event == WEBKIT_LOAD_COMMITTED) windows->leftDocument(*windows->mainPrinting_);
      },
      this));
}

PrintWindows::~PrintWindows() {
  if (nextSource_) g_source_remove(nextSource_);
  currentConnections_.clear();
  if (GtkWidget* dialog = std::exchange(dialog_, nullptr)) gtk_widget_destroy(dialog);
  operation_.reset();
  current_.reset();
  waiting_.clear();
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
  c.push_back(connectSignal(view, "close", closePopup, &popup));
  c.push_back(connectSignal(view, "web-process-terminated", processEnded, &popup));
  // A document the pop-up goes on to show (about:blank) is not the one that asked to print.
  c.push_back(connectSignal(
      view, "load-changed",
      +[](WebKitWebView*, WebKitLoadEvent event, gpointer p) {
        auto* popup = static_cast<Popup*>(p);
        if (event == WEBKIT_LOAD_COMMITTED) popup->windows->leftDocument(*popup->printing);
      },
      &popup));
  c.push_back(connectSignal(
      view, "destroy", +[](GtkWidget*, gpointer p) {
        auto* popup = static_cast<Popup*>(p);
        PrintWindows* windows = popup->windows;
        std::shared_ptr<Printing> printing = popup->printing;
        windows->forget(popup);
        windows->leftDocument(*printing);
      },
      &popup));
  return GTK_WIDGET(view);
}

// WebKit is still telling the views of the ended process of its end while this runs, and
// it still uses a view whose print runs: a view destroyed then crashes it. The window is
// hidden now and destroyed once idle, after the last print of its view has ended; prints
// it asked for that have not started are dropped, as the document its opener wrote cannot
// be shown again.
void PrintWindows::processEnded(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer p) {
  auto* popup = static_cast<Popup*>(p);
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  bool printing = popup->printing->running > 0;
  popup->printing->goes = true;
  gtk_widget_hide(window);
  popup->windows->leftDocument(*popup->printing);  // destroys it when that ends its last print
  if (!printing) destroyWhenIdle(window);
}

// window.close() from the page: the window goes at once, or, while a print of it waits, its
// dialog is open or its print runs, from view now and for good once that print has ended.
void PrintWindows::closePopup(WebKitWebView* view, gpointer p) {
  auto* popup = static_cast<Popup*>(p);
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (popup->printing->running == 0) {
    gtk_widget_destroy(window);
    return;
  }
  popup->printing->goes = true;
  gtk_widget_hide(window);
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

gboolean PrintWindows::printMain(WebKitWebView* view, WebKitPrintOperation* operation, gpointer self) {
  auto* windows = static_cast<PrintWindows*>(self);
  windows->ask(view, operation, windows->mainPrinting_);
  return TRUE;
}

gboolean PrintWindows::printPopup(WebKitWebView* view, WebKitPrintOperation* operation, gpointer p) {
  auto* popup = static_cast<Popup*>(p);
  popup->windows->ask(view, operation, popup->printing);
  return TRUE;
}

// Runs inside WebKit's "print" signal: records the print and returns; WebKit's own
// operation is used only for the print to a PDF file, which shows no dialog.
void PrintWindows::ask(WebKitWebView* view, WebKitPrintOperation* operation, const std::shared_ptr<Printing>& printing) {
  ++printing->running;
  Request request{GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(view))), printing, printing->documents};
  if (!pdfDir_.empty()) {
    printToPdf(operation, std::move(request));
    return;
  }
  waiting_.push_back(std::move(request));
  scheduleNext();
}

void PrintWindows::end(const Request& request) {
  Printing& printing = *request.printing;
  if (--printing.running == 0 && printing.goes)
    destroyWhenIdle(gtk_widget_get_toplevel(GTK_WIDGET(request.view.get())));
}

// Prints that wait for a dialog and whose document has gone end now, so that their pop-ups
// go at once; the one whose dialog is open ends when it is answered.
void PrintWindows::leftDocument(Printing& printing) {
  ++printing.documents;
  dropStale();
}

void PrintWindows::dropStale() {
  std::vector<Request> stale;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (it->stale()) {
      stale.push_back(std::move(*it));
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  for (const Request& request : stale) end(request);
}

void PrintWindows::scheduleNext() {
  if (nextSource_ || current_ || waiting_.empty()) return;
  nextSource_ = g_idle_add(
      [](gpointer self) {
        auto* windows = static_cast<PrintWindows*>(self);
        windows->nextSource_ = 0;
        windows->next();
        return G_SOURCE_REMOVE;
      },
      this);
}

void PrintWindows::next() {
  if (current_) return;
  dropStale();
  if (waiting_.empty()) return;
  current_ = std::move(waiting_.front());
  waiting_.pop_front();
  showDialog();
}

// GTK's print dialog as WebKit shows it for print(), but shown without a main loop of its
// own: its answer comes through "response".
void PrintWindows::showDialog() {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(current_->view.get()));
  GtkWindow* parent = gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) && !GTK_IS_OFFSCREEN_WINDOW(top)
                          ? GTK_WINDOW(top)
                          : nullptr;
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, parent);
  auto* printDialog = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_manual_capabilities(
      printDialog, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT |
                                        GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_REVERSE |
                                        GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                                        GTK_PRINT_CAPABILITY_SCALE));
  // fresh settings for every print, as WebKit gives its dialog (GTK's file printer needs a
  // settings object to start from)
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_unix_dialog_set_settings(printDialog, settings);
  g_object_unref(settings);
  gtk_print_unix_dialog_set_embed_page_setup(printDialog, TRUE);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);

  dialog_ = dialog;
  currentConnections_.push_back(connectSignal(
      dialog, "response",
      +[](GtkDialog* d, gint response, gpointer self) {
        static_cast<PrintWindows*>(self)->answered(GTK_WIDGET(d), response);
      },
      this));
  // destroyed unanswered (with its parent): as if cancelled
  currentConnections_.push_back(connectSignal(
      dialog, "destroy",
      +[](GtkWidget* d, gpointer self) {
        auto* windows = static_cast<PrintWindows*>(self);
        if (windows->dialog_ == d) windows->answered(d, GTK_RESPONSE_DELETE_EVENT);
      },
      this));
  gtk_window_present(GTK_WINDOW(dialog));
}

void PrintWindows::answered(GtkWidget* dialog, int response) {
  GObjectPtr<GtkPrintSettings> settings;
  GObjectPtr<GtkPageSetup> pageSetup;
  if (response == GTK_RESPONSE_OK) {
    auto* printDialog = GTK_PRINT_UNIX_DIALOG(dialog);
    // the chosen printer travels in the settings, by name
    settings = adopt(gtk_print_unix_dialog_get_settings(printDialog));
    pageSetup.reset(GTK_PAGE_SETUP(g_object_ref(gtk_print_unix_dialog_get_page_setup(printDialog))));
  }
  currentConnections_.clear();
  dialog_ = nullptr;
  gtk_widget_destroy(dialog);
  if (settings && current_->stale()) {
    std::fprintf(stderr, "zaro-riroza: not printing: the document that asked for the print is no longer shown\n");
    std::fflush(stderr);
  }
  if (!settings || current_->stale()) {
    printed();
    return;
  }
  operation_ = adopt(webkit_print_operation_new(current_->view.get()));
  WebKitPrintOperation* operation = operation_.get();
  webkit_print_operation_set_print_settings(operation, settings.get());
  webkit_print_operation_set_page_setup(operation, pageSetup.get());
  currentConnections_.push_back(connectSignal(
      operation, "failed",
      +[](WebKitPrintOperation*, GError* error, gpointer) {
        std::fprintf(stderr, "zaro-riroza: printing failed: %s\n", error ? error->message : "?");
        std::fflush(stderr);
      },
      nullptr));
  currentConnections_.push_back(connectSignal(
      operation, "finished", +[](WebKitPrintOperation*, gpointer self) { static_cast<PrintWindows*>(self)->printed(); },
      this));
  webkit_print_operation_print(operation);
}

// The current print has ended (or was not started): the next dialog may show.
void PrintWindows::printed() {
  currentConnections_.clear();
  if (operation_) unrefWhenIdle(operation_.release());
  if (current_) {
    end(*current_);
    current_.reset();
  }
  scheduleNext();
}

// The test executable's print: WebKit's own operation, to a PDF file named by the order of
// the prints, without a dialog.
void PrintWindows::printToPdf(WebKitPrintOperation* operation, Request request) {
  char* file = g_strdup_printf("%s/print-%d.pdf", pdfDir_.c_str(), ++printed_);
  char* uri = g_filename_to_uri(file, nullptr, nullptr);
  GtkPrintSettings* settings = gtk_print_settings_new();
  // GTK's file printer carries its name in the user's language
  gtk_print_settings_set_printer(settings, g_dgettext("gtk30", "Print to File"));
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  g_free(uri);
  // The job ends once: at "finished", or when the operation goes without it. The operation
  // keeps itself until "finished".
  struct PdfJob {
    Request request;
    char* file;
    bool ended = false;
    void end() {
      if (!std::exchange(ended, true)) PrintWindows::end(request);
    }
  };
  g_object_ref(operation);
  g_signal_connect_data(
      operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer j) {
        auto* job = static_cast<PdfJob*>(j);
        std::fprintf(stderr, "zaro-test: printed %s\n", job->file);
        std::fflush(stderr);
        job->end();
        g_object_unref(op);
      }),
      new PdfJob{std::move(request), file},
      [](gpointer j, GClosure*) {
        auto* job = static_cast<PdfJob*>(j);
        job->end();
        g_free(job->file);
        delete job;
      },
      GConnectFlags(0));
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                     std::fprintf(stderr, "zaro-test: printing failed: %s\n", error ? error->message : "?");
                     std::fflush(stderr);
                   }),
                   nullptr);
  webkit_print_operation_print(operation);
}

}  // namespace zaro
