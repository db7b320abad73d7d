#pragma once
// Pop-up windows the page opens with window.open('') to print a document it writes.
#include <webkit2/webkit2.h>

#include <string>

namespace zaro {

// Connects the main view's "create" signal: a pop-up shares the main view's web process,
// shows only what the opener writes into it (any navigation to an address is refused),
// and print() shows the system print dialog, or, when pdfDir is set (test executable),
// writes pdfDir/print-N.pdf without a dialog. The main view's own print() follows the same
// rule.
void attachPrintWindows(WebKitWebView* mainView, GtkWindow* owner, WebKitUserContentManager* popupContent,
                        std::string pdfDir);

// A pop-up may show about:blank, or the document its opener wrote into it.
bool popupMayLoad(const char* uri);

}  // namespace zaro
