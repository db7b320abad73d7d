#pragma once
// Pop-up windows the page opens with window.open('') to print a document it writes.
#include <webkit2/webkit2.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "shell/gobject_ptr.h"

namespace zaro {

// Connects the main view's "create" signal: a pop-up shares the main view's web process,
// shows only what the opener writes into it (any navigation to an address is refused),
// takes the size the page asked for (within the screen), and print() shows the system
// print dialog, or, when pdfDir is set (test executable), writes pdfDir/print-N.pdf
// without a dialog. The main view's own print() follows the same rule.
class PrintWindows {
 public:
  PrintWindows(WebKitWebView* mainView, GtkWindow* owner, WebKitUserContentManager* popupContent, std::string pdfDir);
  PrintWindows(const PrintWindows&) = delete;
  PrintWindows& operator=(const PrintWindows&) = delete;
  ~PrintWindows();

 private:
  struct Printing {
    int running = 0;  // prints of the view not yet ended (a dialog open, or a job running)
    bool processEnded = false;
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
  static gboolean print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self);
  static gboolean printPopup(WebKitWebView* view, WebKitPrintOperation* operation, gpointer popup);
  static void processEnded(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer popup);
  void forget(Popup* popup);

  GtkWindow* owner_;
  WebKitUserContentManager* content_;
  std::string pdfDir_;
  int printed_ = 0;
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
