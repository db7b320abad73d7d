// The page's command channel on the WebKit side: POST requests to the ipc scheme,
// and the script-message port as fallback. Both end in the same dispatcher.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

#include "app/origins.h"
#include "app/shell_context.h"
#include "bridge/host_bridge_script.h"
#include "ipc/command_dispatcher.h"
#include "services/print_windows.h"
#include "shell/scheme_response.h"

namespace zaro {

namespace {

struct Channel {
  Channel(const ShellContext& shell)
      : gate(toHex(shell.invokeKey), std::string(kAppOrigin), grants),
        core(shell.context.config.applicationName, shell.context.config.identifier,
             shell.context.config.version, shell.window),
        dispatcher(gate, &core),
        mainView(shell.view) {}

  GrantTable grants;
  CommandGate gate;
  CoreCommands core;
  CommandDispatcher dispatcher;
  WebKitWebView* mainView;
};

std::string windowLabelOf(const Channel& channel, WebKitWebView* view) {
  return view && view == channel.mainView ? "main" : "popup";
}

// "scheme://host[:port]" of an address, or "" when it has none.
std::string originOf(const char* uri) {
  if (!uri) return {};
  std::string_view u = uri;
  auto sep = u.find("://");
  if (sep == std::string_view::npos) return {};
  auto end = u.find_first_of("/?#", sep + 3);
  return std::string(u.substr(0, end));
}

void finish(WebKitURISchemeRequest* request, int status, CommandAnswer answer, bool allowOrigin) {
  HeaderList headers{{"Cache-Control", "no-store"}};
  if (allowOrigin) {
    headers.insert(headers.end(), {{"Access-Control-Allow-Origin", std::string(kAppOrigin)},
                                   {"Access-Control-Allow-Methods", "POST, OPTIONS"},
                                   {"Access-Control-Allow-Headers", "*"}});
  }
  finishWithBody(request, std::move(answer.body), unsigned(status),
                 answer.raw ? "application/octet-stream" : "application/json", headers);
}

std::optional<std::uint64_t> numberHeader(SoupMessageHeaders* h, const char* name) {
  const char* v = h ? soup_message_headers_get_one(h, name) : nullptr;
  if (!v || !*v) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  unsigned long long n = g_ascii_strtoull(v, &end, 10);
  if (errno || *end || !g_ascii_isdigit(*v)) return std::nullopt;
  return std::uint64_t(n);
}

struct PendingRequest {
  Channel* channel;
  WebKitURISchemeRequest* request;  // one reference held
  CommandRequest command;
  std::string windowLabel;
};

void dispatchRequest(PendingRequest* p) {
  Channel* channel = p->channel;
  WebKitURISchemeRequest* request = p->request;
  bool allowOrigin = p->command.origin == kAppOrigin;
  CommandRequest command = std::move(p->command);
  std::string label = std::move(p->windowLabel);
  delete p;
  channel->dispatcher.dispatch(std::move(command), label, [request, allowOrigin](CommandAnswer answer) {
    int status = answer.ok ? 200 : 400;
    finish(request, status, std::move(answer), allowOrigin);
    g_object_unref(request);
  });
}

void onIpcRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* originHeader = h ? soup_message_headers_get_one(h, "Origin") : nullptr;
  bool fromApp = originHeader && kAppOrigin == originHeader;

  if (method && std::strcmp(method, "OPTIONS") == 0) {
    finish(request, 204, CommandAnswer::bytes(""), fromApp);
    return;
  }
  auto* p = new PendingRequest{
      channel, request, {}, windowLabelOf(*channel, webkit_uri_scheme_request_get_web_view(request))};
  g_object_ref(request);
  CommandRequest& c = p->command;
  c.origin = originHeader ? originHeader : "";
  if (auto key = commandKeyFromUri(webkit_uri_scheme_request_get_uri(request))) c.commandKey = *key;
  if (h) {
    if (const char* k = soup_message_headers_get_one(h, "Zaro-Invoke-Key")) c.invokeKey = k;
    c.callback = numberHeader(h, "Zaro-Callback");
    c.error = numberHeader(h, "Zaro-Error");
    const char* type = soup_message_headers_get_one(h, "Content-Type");
    c.rawBody = type && g_str_has_prefix(type, "application/octet-stream");
    for (const char* name : {"path", "options"})
      if (const char* v = soup_message_headers_get_one(h, name)) c.headers[name] = v;
  }
  if (!method || std::strcmp(method, "POST") != 0) c.invokeKey.clear();  // refused by the gate

  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) {
    dispatchRequest(p);
    return;
  }
  GOutputStream* memory = g_memory_output_stream_new_resizable();
  g_output_stream_splice_async(
      memory, body,
      GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<PendingRequest*>(data);
        GError* error = nullptr;
        g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error);
        if (error) {
          g_error_free(error);
          p->command.invokeKey.clear();
        } else {
          GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(source));
          gsize size = 0;
          const char* d = static_cast<const char*>(g_bytes_get_data(bytes, &size));
          p->command.body.assign(d ? d : "", size);
          g_bytes_unref(bytes);
        }
        g_object_unref(source);
        dispatchRequest(p);
      },
      p);
  g_object_unref(body);
}

struct MessageContext {
  Channel* channel;
  bool popup;  // the message came through the pop-ups' content manager
};

gboolean onIpcMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                      gpointer data) {
  auto* ctx = static_cast<MessageContext*>(data);
  char* json = jsc_value_to_json(value, 0);
  auto message = nlohmann::json::parse(json ? json : "null", nullptr, false);
  g_free(json);
  std::string label = ctx->popup ? "popup" : "main";
  std::string origin = ctx->popup ? "" : originOf(webkit_web_view_get_uri(ctx->channel->mainView));
  auto request = requestFromMessage(message, origin);
  JSCContext* js = jsc_value_get_context(value);
  g_object_ref(js);
  webkit_script_message_reply_ref(reply);
  auto answer = [js, reply](CommandAnswer a) {
    nlohmann::json envelope;
    if (!a.ok) {
      envelope = {{"ok", false}, {"error", nlohmann::json::parse(a.body, nullptr, false)}};
    } else if (a.raw) {
      nlohmann::json bytes = nlohmann::json::array();
      for (unsigned char b : a.body) bytes.push_back(b);
      envelope = {{"ok", true}, {"raw", true}, {"value", bytes}};
    } else {
      envelope = {{"ok", true}, {"value", nlohmann::json::parse(a.body, nullptr, false)}};
    }
    JSCValue* v = jsc_value_new_from_json(js, envelope.dump().c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  };
  if (!request) {
    answer(CommandAnswer::failure("malformed command message"));
    return TRUE;
  }
  ctx->channel->dispatcher.dispatch(std::move(*request), label, answer);
  return TRUE;
}

void addUserScript(WebKitUserContentManager* manager, const char* source,
                   WebKitUserScriptInjectionTime when = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START) {
  WebKitUserScript* script =
      webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void installPageSide(Channel* channel, const ShellContext& shell, WebKitUserContentManager* manager,
                     bool popup) {
  std::string ipcBase = std::string(kIpcOrigin) + "/";
  addUserScript(manager, coreBridgeScript(channel->gate.invokeKey(), ipcBase).c_str());
  for (const auto& group : shell.groups) {
    std::string script = group->initScript();
    if (!script.empty()) addUserScript(manager, script.c_str());
  }
  const std::string handler(kIpcMessageHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), nullptr);
  std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(onIpcMessage), (new MessageContext{channel, popup}));
}

}  // namespace

void installCommandChannel(ShellContext& shell) {
  // Lives as long as the process: the scheme handler and pending answers refer to it.
  auto* channel = new Channel(shell);
  for (const auto& group : shell.groups)
    if (auto* commands = dynamic_cast<CommandGroup*>(group.get())) channel->dispatcher.addGroup(commands);

  const std::string scheme(kIpcScheme);
  webkit_web_context_register_uri_scheme(shell.webContext, scheme.c_str(), onIpcRequest, channel, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(shell.webContext), scheme.c_str());
  installPageSide(channel, shell, shell.contentManager, false);
  if (!shell.testHooks.testScriptFile.empty()) {
    // test executable only: a script that drives the page where WebDriver cannot (print)
    char* source = nullptr;
    if (g_file_get_contents(shell.testHooks.testScriptFile.c_str(), &source, nullptr, nullptr)) {
      addUserScript(shell.contentManager, source, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
      g_free(source);
    }
  }

  // Pop-up print windows get the page scripts through a content manager of their own. Their
  // calls over the ipc scheme are told from the main window's by the calling web view, and
  // refused (the grant is for "main" only).
  WebKitUserContentManager* popupContent = webkit_user_content_manager_new();
  installPageSide(channel, shell, popupContent, true);
  attachPrintWindows(shell.view, shell.window, popupContent, shell.testHooks.printToPdfDir);
}

}  // namespace zaro
