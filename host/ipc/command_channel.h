#pragma once
// The page's command channel on the WebKit side: POST requests to the ipc scheme, and
// the script-message port as fallback. Both end in the same dispatcher.
#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "app/shell_context.h"
#include "ipc/command_dispatcher.h"
#include "shell/gobject_ptr.h"

namespace zaro {

class CommandChannel {
 public:
  // Registers the ipc scheme on the web context, the script-message handler and the
  // bridge scripts (core script first, then each group's) on the main view's content
  // manager and on a content manager of its own for pop-up windows. Runs after every
  // group's setup, before the first load.
  explicit CommandChannel(const ShellContext& shell);
  CommandChannel(const CommandChannel&) = delete;
  CommandChannel& operator=(const CommandChannel&) = delete;
  ~CommandChannel();

  // Pop-up windows load the page scripts from here; their calls are labelled "popup".
  WebKitUserContentManager* popupContent() const { return popupContent_.get(); }

  // Checks one call and runs it; reply is called once, on the main thread.
  void dispatch(CommandRequest command, const std::string& windowLabel, Reply reply) {
    dispatcher_.dispatch(std::move(command), windowLabel, std::move(reply));
  }
  const CommandGate& gate() const { return gate_; }
  // "main" for the main view, "popup" for any other.
  std::string windowLabelOf(WebKitWebView* view) const { return view && view == mainView_ ? "main" : "popup"; }
  std::string mainViewOrigin() const;

  struct Port {
    CommandChannel* channel;
    bool popup;  // messages that come through the pop-ups' content manager
  };
  struct SchemeTarget {
    CommandChannel* channel;  // cleared when the channel goes
  };

 private:
  void installPageSide(const ShellContext& shell, WebKitUserContentManager* manager, Port* port);

  GrantTable grants_;
  CommandGate gate_;
  CoreCommands core_;
  CommandDispatcher dispatcher_;
  WebKitWebView* mainView_;
  GObjectPtr<WebKitUserContentManager> popupContent_;
  Port mainPort_{this, false};
  Port popupPort_{this, true};
  std::vector<SignalConnection> connections_;
  std::shared_ptr<SchemeTarget> schemeTarget_;
};

}  // namespace zaro
