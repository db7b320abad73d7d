/*
 * Lets the main view's page open blank pop-up windows and handles printing from them and from the
 * main view. attachPrintWindows connects the main view's signals and passes them one shared state.
 * A pop-up is built by createPopup, gets its window once WebKit reports it ready to show, and
 * prints through the same handler as the main view. That handler leaves the print to the system
 * dialog or, when a PDF folder is set, writes a numbered file without asking. popupMayLoad is the
 * single rule for addresses, checked when a pop-up is requested and again when it navigates.
 */
#include "services/print_windows.h"

#include <cstdio>
#include <cstring>

namespace zaro {

namespace {

// Handlers of the main view and of the pop-ups get this as a plain pointer and do not free it, so
// it has to stay in place as long as one of those views can emit a signal.
struct PrintWindows {
  GtkWindow* owner;
  WebKitUserContentManager* content;
  std::string pdfDir;
  // Shared by the main view and its pop-ups, so their prints do not reuse each other's file names.
  int printed = 0;
};

gboolean refuseNavigation(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // A response decision is not a WebKitNavigationPolicyDecision, so it has to leave before the
  // cast below. FALSE hands a decision to WebKit's default handling; TRUE says it was dealt with
  // here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
  // A blank address passes only as a navigation of the view itself; a request for a new window is
  // ignored even when blank.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && popupMayLoad(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean printToPdf(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  auto* windows = static_cast<PrintWindows*>(data);
  if (windows->pdfDir.empty()) return FALSE;  // the system print dialog
  // Incremented before use: with pdfDir "/tmp/out" the first print goes to "/tmp/out/print-1.pdf",
  // the next to "print-2.pdf". The folder must be absolute, as g_filename_to_uri converts no
  // relative path.
  int n = ++windows->printed;
  char* file = g_strdup_printf("%s/print-%d.pdf", windows->pdfDir.c_str(), n);
  char* uri = g_filename_to_uri(file, nullptr, nullptr);
  // These settings stand in for the choices made in the print dialog: printer, format and target.
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  // Printing goes on after this handler returns, so the operation needs a reference of its own.
  // The "finished" handler drops it; WebKit emits that signal after "failed" as well.
  g_object_ref(operation);
  // The handler gets its own copy of the name, freed with the connection, because file is freed
  // before printing ends.
  g_signal_connect_data(
      operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer file) {
        std::fprintf(stderr, "zaro-test: printed %s\n", static_cast<char*>(file));
        std::fflush(stderr);
        g_object_unref(op);
      }),
      g_strdup(file), [](gpointer p, GClosure*) { g_free(p); }, GConnectFlags(0));
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                     std::fprintf(stderr, "zaro-test: printing failed: %s\n", error ? error->message : "?");
                     std::fflush(stderr);
                   }),
                   nullptr);
  webkit_print_operation_print(operation);
  g_free(uri);
  g_free(file);
  return TRUE;
}

GtkWidget* createPopup(WebKitWebView* parent, WebKitNavigationAction* action, gpointer data) {
  auto* windows = static_cast<PrintWindows*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!popupMayLoad(uri)) return nullptr;  // window.open with an address: no pop-up
  // WebKit requires the view returned from "create" to be related to the one that asked. Settings
  // are the parent's own object, while the user content manager is the one given to
  // attachPrintWindows.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", parent, "settings",
                                            webkit_web_view_get_settings(parent), "user-content-manager",
                                            windows->content, nullptr));
  g_signal_connect(view, "decide-policy", G_CALLBACK(refuseNavigation), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(printToPdf), windows);
  g_signal_connect(view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;  // a pop-up opens no further windows
                   }),
                   nullptr);
  // The view has no window until now; returning it from createPopup does not show it.
  g_signal_connect(view, "ready-to-show", G_CALLBACK(+[](WebKitWebView* v, gpointer data) {
                     auto* windows = static_cast<PrintWindows*>(data);
                     GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
                     gtk_window_set_transient_for(GTK_WINDOW(window), windows->owner);
                     gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
                     gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
                     gtk_window_set_title(GTK_WINDOW(window), "Impressão");
                     gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(v));
                     g_signal_connect(v, "notify::title",
                                      G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer w) {
                                        const char* t = webkit_web_view_get_title(v);
                                        // A missing or empty title leaves the window's current one
                                        // in place.
                                        if (t && *t) gtk_window_set_title(GTK_WINDOW(w), t);
                                      }),
                                      window);
                     // window.close() from the page closes the pop-up's window
                     g_signal_connect_swapped(v, "close", G_CALLBACK(gtk_widget_destroy), window);
                     gtk_widget_show_all(window);
                   }),
                   windows);
  return view;
}

}  // namespace

// A window opened without an address may report null or an empty string, so both count as blank.
// The comparison is exact: "about:blank#x" is refused.
bool popupMayLoad(const char* uri) { return !uri || !*uri || std::strcmp(uri, "about:blank") == 0; }

// Call it once per main view, since a second call would connect the handlers again. owner and
// popupContent are kept without a reference and must outlive the views' use of them.
void attachPrintWindows(WebKitWebView* mainView, GtkWindow* owner, WebKitUserContentManager* popupContent,
                        std::string pdfDir) {
  auto* windows = new PrintWindows{owner, popupContent, std::move(pdfDir)};
  // The page opens its print window after awaiting its data, when the click that asked
  // for it no longer counts as a user gesture. Only blank pop-ups are ever created.
  webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(mainView), TRUE);
  g_signal_connect(mainView, "create", G_CALLBACK(createPopup), windows);
  // The main window prints its documents (receipt, quote) itself; in the test executable
  // that print goes to a PDF like the pop-ups' prints.
  g_signal_connect(mainView, "print", G_CALLBACK(printToPdf), windows);
}

}  // namespace zaro
