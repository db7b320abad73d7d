#include "ipc/command_channel.h"

#include <gio/gio.h>
#include <malloc.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "app/origins.h"
#include "bridge/host_bridge_script.h"
#include "common/caught_failure.h"
#include "ipc/answer_once.h"
#include "ipc/ipc_body.h"
#include "ipc/message_port.h"
#include "shell/scheme_response.h"

namespace zaro {

namespace {

const char* const kNoRoomToDeliver = "memória insuficiente para entregar a resposta";

using SharedTarget = std::shared_ptr<CommandChannel::SchemeTarget>;
using SharedRequest = std::shared_ptr<WebKitURISchemeRequest>;
using SharedCaller = std::shared_ptr<AnswerOnce>;

SharedRequest share(WebKitURISchemeRequest* request) {
  return SharedRequest(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), [](WebKitURISchemeRequest* r) { g_object_unref(r); });
}

// Ends a request without building an answer: what is left when not even that can be had.
void finishWithError(WebKitURISchemeRequest* request, const char* text) noexcept {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, text);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The way back of one ipc request.
SharedCaller ipcCaller(WebKitURISchemeRequest* request, bool allowOrigin) {
  SharedRequest r = share(request);
  return std::make_shared<AnswerOnce>(
      [r, allowOrigin](unsigned status, CommandAnswer a) {
        if (!roomToHandOver(a.body.size())) {
          std::string().swap(a.body);
          status = 507;
          a = CommandAnswer::failure(kNoRoomToDeliver);
        }
        HeaderList headers{{"Cache-Control", "no-store"}};
        if (allowOrigin) {
          headers.insert(headers.end(), {{"Access-Control-Allow-Origin", std::string(kAppOrigin)},
                                         {"Access-Control-Allow-Methods", "POST, OPTIONS"},
                                         {"Access-Control-Allow-Headers", "*"}});
        }
        finishWithBody(r.get(), std::move(a.body), status, a.raw ? "application/octet-stream" : "application/json",
                       headers);
      },
      [r](const char* text) { finishWithError(r.get(), text); });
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

// One ipc request on its way to the dispatcher (its body may still be read).
struct PendingRequest {
  SharedTarget target;
  SharedCaller caller;
  CommandRequest command;
  std::string windowLabel;
};

// Hands the call on; it is answered once, by its group or here when handing on failed.
void dispatchPending(PendingRequest& p) noexcept {
  SharedCaller caller = p.caller;
  try {
    CommandChannel* channel = p.target->channel;
    if (!channel) {
      caller->refuse(503, "the program is closing");
      return;
    }
    // once a large transfer is done, the freed memory goes back to the system instead of
    // staying with the host
    bool large = p.command.body.size() >= kLargeTransfer;
    channel->dispatch(std::move(p.command), p.windowLabel, [caller, large](CommandAnswer answer) {
      bool largeAnswer = answer.body.size() >= kLargeTransfer;
      caller->answer(answer.ok ? 200 : 400, std::move(answer));
      // a large body (taken by its group) or answer is gone by now
      if (large || largeAnswer) malloc_trim(0);
    });
  } catch (...) {
    caller->fail();
  }
}

// Length of what is left in the stream, or 0 when it cannot tell.
std::size_t remainingLength(GInputStream* stream) {
  if (!G_IS_SEEKABLE(stream) || !g_seekable_can_seek(G_SEEKABLE(stream))) return 0;
  GSeekable* s = G_SEEKABLE(stream);
  goffset here = g_seekable_tell(s);
  if (!g_seekable_seek(s, 0, G_SEEK_END, nullptr, nullptr)) return 0;
  goffset end = g_seekable_tell(s);
  if (!g_seekable_seek(s, here, G_SEEK_SET, nullptr, nullptr)) return 0;
  return end > here ? std::size_t(end - here) : 0;
}

// Takes one ipc request in: answers it, or hands it on to be read and dispatched. Once
// caller is set, a failure here is answered through it.
void takeIpcRequest(WebKitURISchemeRequest* request, const SharedTarget& target, SharedCaller& caller) {
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* originHeader = h ? soup_message_headers_get_one(h, "Origin") : nullptr;
  bool fromApp = originHeader && kAppOrigin == originHeader;
  caller = ipcCaller(request, fromApp);

  if (method && std::strcmp(method, "OPTIONS") == 0) {
    caller->answer(204, CommandAnswer::bytes(""));
    return;
  }
  auto p = std::make_unique<PendingRequest>();
  p->target = target;
  p->caller = caller;
  p->windowLabel = target->channel ? target->channel->windowLabelOf(webkit_uri_scheme_request_get_web_view(request))
                                   : "popup";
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

  CommandChannel* channel = target->channel;
  if (!channel) {
    caller->refuse(503, "the program is closing");
    return;
  }
  GObjectPtr<GInputStream> body = adopt(webkit_uri_scheme_request_get_http_body(request));
  // Key and origin first: a stranger's body is never read, nor room taken for it. A
  // request without a body announces nothing.
  BodyPlan plan = planBody(channel->gate(), c, body ? numberHeader(h, "Zaro-Body-Length") : std::nullopt,
                           [&body] { return body ? remainingLength(body.get()) : 0; });
  if (plan.refusal) {
    caller->refuse(plan.refusal->status, plan.refusal->text);
    return;
  }
  if (!body) {
    dispatchPending(*p);
    return;
  }
  std::shared_ptr<PendingRequest> pending = std::move(p);
  // called exactly once, when the stream has ended or failed
  readBodyStream(body.get(), std::move(plan.room), kTransferLimit,
                 [pending](std::string bytes, std::optional<BodyRefusal> refusal) {
                   if (refusal) {
                     pending->caller->refuse(refusal->status, refusal->text);
                     return;
                   }
                   pending->command.body = std::move(bytes);
                   dispatchPending(*pending);
                 });
}

void onIpcRequest(WebKitURISchemeRequest* request, gpointer data) {
  // nothing may leave a WebKit callback: a failure on the way in answers the request
  SharedCaller caller;
  try {
    takeIpcRequest(request, *static_cast<SharedTarget*>(data), caller);
  } catch (...) {
    if (caller)
      caller->fail();
    else
      finishWithError(request, callFailureText());
  }
}

// The way back of one message-port call; the status is the ipc scheme's alone.
SharedCaller portCaller(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto js = std::shared_ptr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))),
                                        [](JSCContext* c) { g_object_unref(c); });
  auto r = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                      webkit_script_message_reply_unref);
  return std::make_shared<AnswerOnce>(
      [js, r](unsigned, CommandAnswer a) {
        std::string text;
        try {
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
          text = jsonText(envelope);
          if (!roomToHandOver(text.size())) throw std::bad_alloc();
        } catch (...) {
          // a raw answer of hundreds of megabytes as a list of numbers: too much for memory
          text = jsonText({{"ok", false},
                           {"error", caughtFailureText("delivering an answer", kNoRoomToDeliver,
                                                       "não foi possível entregar a resposta")}});
        }
        JSCValue* v = jsc_value_new_from_json(js.get(), text.c_str());
        webkit_script_message_reply_return_value(r.get(), v);
        g_object_unref(v);
      },
      [r](const char* text) { webkit_script_message_reply_return_error_message(r.get(), text); });
}

gboolean onIpcMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* port = static_cast<CommandChannel::Port*>(data);
  SharedCaller caller;
  try {
    caller = portCaller(value, reply);
    std::string label = port->popup ? "popup" : "main";
    std::string origin = port->popup ? "" : port->channel->mainViewOrigin();
    // the key before anything else of the message is read or converted
    auto request = requestFromPortMessage(value, port->channel->gate(), origin);
    if (auto* refusal = std::get_if<ErrorText>(&request)) {
      caller->refuse(400, refusal->text);
      return TRUE;
    }
    port->channel->dispatch(std::move(std::get<CommandRequest>(request)), label,
                            [caller](CommandAnswer a) { caller->answer(a.ok ? 200 : 400, std::move(a)); });
  } catch (...) {
    if (caller)
      caller->fail();
    else
      webkit_script_message_reply_return_error_message(reply, callFailureText());
  }
  return TRUE;
}

void addUserScript(WebKitUserContentManager* manager, const char* source,
                   WebKitUserScriptInjectionTime when = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START) {
  WebKitUserScript* script =
      webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

std::string CommandChannel::mainViewOrigin() const {
  const char* uri = mainView_ ? webkit_web_view_get_uri(mainView_) : nullptr;
  if (!uri) return {};
  std::string_view u = uri;
  auto sep = u.find("://");
  if (sep == std::string_view::npos) return {};
  return std::string(u.substr(0, u.find_first_of("/?#", sep + 3)));
}

void CommandChannel::installPageSide(const ShellContext& shell, WebKitUserContentManager* manager, Port* port) {
  std::string ipcBase = std::string(kIpcOrigin) + "/";
  addUserScript(manager, coreBridgeScript(gate_.invokeKey(), ipcBase).c_str());
  for (const auto& group : shell.groups) {
    std::string script = group->initScript();
    if (!script.empty()) addUserScript(manager, script.c_str());
  }
  const std::string handler(kIpcMessageHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), nullptr);
  std::string signal = "script-message-with-reply-received::" + handler;
  connections_.push_back(connectSignal(manager, signal.c_str(), onIpcMessage, port));
}

CommandChannel::CommandChannel(const ShellContext& shell)
    : gate_(toHex(shell.invokeKey), std::string(kAppOrigin), grants_),
      core_(shell.context.config.applicationName, shell.context.config.identifier, shell.context.config.version,
            shell.window, shell.lineReaders),
      dispatcher_(gate_, &core_),
      mainView_(shell.view),
      popupContent_(adopt(webkit_user_content_manager_new())),
      schemeTarget_(std::make_shared<SchemeTarget>(SchemeTarget{this})) {
  for (const auto& group : shell.groups)
    if (auto* commands = dynamic_cast<CommandGroup*>(group.get())) dispatcher_.addGroup(commands);

  const std::string scheme(kIpcScheme);
  webkit_web_context_register_uri_scheme(shell.webContext, scheme.c_str(), onIpcRequest,
                                         new SharedTarget(schemeTarget_),
                                         [](gpointer p) { delete static_cast<SharedTarget*>(p); });
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(shell.webContext),
                                                        scheme.c_str());
  installPageSide(shell, shell.contentManager, &mainPort_);
  if (!shell.testHooks.testScriptFile.empty()) {
    // test executable only: a script that drives the page where WebDriver cannot (print)
    char* source = nullptr;
    if (g_file_get_contents(shell.testHooks.testScriptFile.c_str(), &source, nullptr, nullptr)) {
      addUserScript(shell.contentManager, source, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
      g_free(source);
    }
  }
  // Pop-up print windows get the page scripts through this content manager. Their calls
  // over the ipc scheme are told from the main window's by the calling web view, and
  // refused (the grant is for "main" only).
  installPageSide(shell, popupContent_.get(), &popupPort_);
}

CommandChannel::~CommandChannel() {
  connections_.clear();
  schemeTarget_->channel = nullptr;
}

}  // namespace zaro
