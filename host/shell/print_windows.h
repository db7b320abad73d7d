#pragma once
// Pop-up windows the page opens with window.open('') to print a document it writes, and the
// prints of the main view and of those pop-ups.
#include <webkit2/webkit2.h>

#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/gobject_ptr.h"

namespace zaro {

// Connects the main view's "create" signal: a pop-up shares the main view's web process,
// shows only what the opener writes into it (any navigation to an address is refused),
// and takes the size the page asked for (within the screen).
//
// print() of the main view or of a pop-up shows the system print dialog, or, when pdfDir is
// set (test executable), writes pdfDir/print-N.pdf without a dialog. WebKit waits for its
// "print" signal inside a synchronous message of the web process, so no main loop may run
// in it (a process ending meanwhile aborts the host): the dialog is shown from the main
// loop, one at a time, and its print starts only if the view still shows the document that
// asked for it.
class PrintWindows {
 public:
  PrintWindows(WebKitWebView* mainView, GtkWindow* owner, WebKitUserContentManager* popupContent, std::string pdfDir);
  PrintWindows(const PrintWindows&) = delete;
  PrintWindows& operator=(const PrintWindows&) = delete;
  ~PrintWindows();

 private:
  // One view that prints: the main view or a pop-up.
  struct Printing {
    int running = 0;         // prints not yet ended: waiting for the dialog, the dialog open, or a job running
    unsigned documents = 0;  // documents the view has left (its process ended, another loaded, the view gone)
    bool goes = false;       // a pop-up to destroy once its last print has ended
  };
  // One print() of a view.
  struct Request {
    GObjectPtr<WebKitWebView> view;
    std::shared_ptr<Printing> printing;
    unsigned document;  // printing->documents when print() was called
    bool stale() const { return printing->documents != document; }
  };
  struct Popup {
    PrintWindows* windows;
    WebKitWebView* view;
    GtkWidget* window = nullptr;  // made when the page has written it
    std::shared_ptr<Printing> printing;  // shared with its prints, which may outlive the pop-up
    std::vector<SignalConnection> connections;
  };
  static GtkWidget* create(WebKitWebView* parent, WebKitNavigationAction* action, gpointer self);
  static void show(WebKitWebView* view, gpointer popup);
  static gboolean printMain(WebKitWebView* view, WebKitPrintOperation* operation, gpointer self);
  static gboolean printPopup(WebKitWebView* view, WebKitPrintOperation* operation, gpointer popup);
  static void processEnded(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer popup);
  static void closePopup(WebKitWebView* view, gpointer popup);
  void forget(Popup* popup);

  void ask(WebKitWebView* view, WebKitPrintOperation* operation, const std::shared_ptr<Printing>& printing);
  void printToPdf(WebKitPrintOperation* operation, Request request);
  void scheduleNext();
  void next();
  void showDialog();
  void answered(GtkWidget* dialog, int response);
  void printed();
  static void end(const Request& request);
  void leftDocument(Printing& printing);
  void dropStale();

  GtkWindow* owner_;
  WebKitUserContentManager* content_;
  std::string pdfDir_;
  int printed_ = 0;
  std::shared_ptr<Printing> mainPrinting_ = std::make_shared<Printing>();
  std::deque<Request> waiting_;      // asked; their dialogs come one at a time
  std::optional<Request> current_;   // its dialog open, or its print running
  GtkWidget* dialog_ = nullptr;      // the dialog of current_
  GObjectPtr<WebKitPrintOperation> operation_;  // the print of current_
  std::vector<SignalConnection> currentConnections_;
  guint nextSource_ = 0;
  std::list<std::unique_ptr<Popup>> popups_;
  std::vector<SignalConnection> connections_;
};

// A pop-up may show about:blank, or the document its opener wrote into it.
bool popupMayLoad(const char* uri);

// The size of a new pop-up: what the page asked for in window.open, or the default
// 900 × 700, and never larger than the screen's work area.
struct PopupSize {
  int width, height;
};
PopupSize popupSize(int askedWidth, int askedHeight, int areaWidth, int areaHeight);

}  // namespace zaro
