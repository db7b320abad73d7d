/*
 * Supplies three scripts to run inside pages: a core that defines window.hostBridge, and two
 * add-ons that send page dialogs and external links through it. The core is a template filled in
 * on each call, while the add-ons are returned unchanged. In the page, invoke waits for a probe
 * call to choose between fetch and the web view's message handler, and later calls stay on the
 * chosen channel. The core must run first, because both add-ons return at once when
 * window.hostBridge is absent.
 */
#include "bridge/host_bridge_script.h"

#include <nlohmann/json.hpp>

namespace zaro {

namespace {

// Runs in every page before its own scripts, and again in pop-up windows after the
// opener's document.open(): it must leave an existing bridge alone.
constexpr const char* kCore = R"JS((function () {
  'use strict';
  if (window.hostBridge) return;

  const INVOKE_KEY = __ZARO_INVOKE_KEY__;
  const IPC_URL = __ZARO_IPC_URL__;
  const HANDLER = __ZARO_HANDLER__;

  // Taken now, before any page script runs, so the key is never handed to a replaced
  // fetch, postMessage or Function.prototype.call.
  const nativeFetch = window.fetch.bind(window);
  const apply = Reflect.apply;
  const create = Object.create;
  const keysOf = Object.keys;
  const toText = String;
  const lowerCase = String.prototype.toLowerCase;
  const startsWith = String.prototype.startsWith;
  const toWellFormed = String.prototype.toWellFormed;
  const messagePort = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[HANDLER];
  const postToPort = messagePort && messagePort.postMessage;

  const randomId = () => {
    const a = new Uint32Array(2);
    crypto.getRandomValues(a);
    return (a[0] & 0x1fffff) * 0x100000000 + a[1];
  };

  const asText = (e) => (e && typeof e === 'object' && 'message' in e ? String(e.message) : String(e));

  // The objects fetch reads the key from have no prototype: a setter or getter that a page
  // script puts on Object.prototype (Symbol.iterator, signal, ...) never runs for them.
  const bare = () => create(null);

  // The page's own headers (path, options), without those that steer the transport: the
  // key, the callback numbers, the body's type and length are the bridge's alone, in
  // whatever letter case the page writes them.
  const pageHeaders = (given) => {
    const out = bare();
    if (!given) return out;
    for (const name of keysOf(given)) {
      const lower = apply(lowerCase, toText(name), []);
      if (lower === 'content-type' || apply(startsWith, lower, ['zaro-'])) continue;
      out[name] = toText(given[name]);
    }
    return out;
  };

  async function sendByFetch(call) {
    const headers = pageHeaders(call.headers);
    headers['Zaro-Invoke-Key'] = INVOKE_KEY;
    headers['Zaro-Callback'] = String(call.callback);
    headers['Zaro-Error'] = String(call.error);
    headers['Content-Type'] = call.raw ? 'application/octet-stream' : 'application/json';
    // WebKit passes no Content-Length: the host reserves room for a raw body from this
    if (call.raw) headers['Zaro-Body-Length'] = String(call.payload.byteLength);
    const init = bare();
    init.method = 'POST';
    init.headers = headers;
    init.body = call.raw ? call.payload : JSON.stringify(call.payload === undefined ? {} : call.payload);
    const res = await nativeFetch(IPC_URL + encodeURIComponent(call.cmd), init);
    const type = res.headers.get('Content-Type') || '';
    let value;
    if (type.startsWith('application/octet-stream')) value = new Uint8Array(await res.arrayBuffer());
    else if (type.startsWith('application/json')) value = await res.json();
    else value = await res.text();
    if (!res.ok) throw { hostError: value };
    return value;
  }

  async function sendByMessage(call) {
    if (!messagePort) throw new Error('no command channel');
    // a literal defines its fields: no inherited setter runs
    const message = {
      cmd: call.cmd,
      callback: call.callback,
      error: call.error,
      invokeKey: INVOKE_KEY,
      raw: call.raw,
      payload: call.raw ? Array.from(call.payload) : call.payload === undefined ? {} : call.payload,
      headers: pageHeaders(call.headers),
    };
    const answer = await apply(postToPort, messagePort, [message]);
    if (!answer || !answer.ok) throw { hostError: answer ? answer.error : 'no answer' };
    return answer.raw ? Uint8Array.from(answer.value) : answer.value;
  }

  // The channel is chosen once, by a call without side effects. A call is never sent
  // again on the other channel: the host may already have run it.
  let send = null;
  const channel = (async () => {
    const probe = { cmd: 'plugin:app|version', payload: {}, callback: randomId(), error: randomId() };
    try {
      await sendByFetch(probe);
      send = sendByFetch;
    } catch (e) {
      // An answer, even a refusal, proves the channel; only a failed request does not.
      send = e && typeof e === 'object' && 'hostError' in e ? sendByFetch : sendByMessage;
    }
  })();

  async function invoke(cmd, args, options) {
    const call = {
      cmd: String(cmd),
      payload: args,
      raw: args instanceof Uint8Array,
      headers: (options && options.headers) || {},
      callback: randomId(),
      error: randomId(),
    };
    if (!send) await channel;
    try {
      return await send(call);
    } catch (e) {
      throw e && typeof e === 'object' && 'hostError' in e ? e.hostError : asText(e);
    }
  }

  // Fields whose value is absent are left out of the record.
  const record = (fields) => {
    const out = {};
    for (const [k, v] of Object.entries(fields)) if (v !== undefined && v !== null) out[k] = v;
    return out;
  };

  const filePath = async (path) => {
    if (path instanceof URL || (typeof path === 'string' && /^[A-Za-z][A-Za-z0-9+.-]*:\/\//.test(path))) {
      let url;
      try {
        url = path instanceof URL ? path : new URL(path);
      } catch (e) {
        throw 'Invalid file URL.';
      }
      if (url.protocol !== 'file:') throw 'Must be a file URL.';
      try {
        return decodeURIComponent(url.pathname);
      } catch (e) {
        throw 'Invalid file URL.';  // a percent escape that is not UTF-8, e.g. %FF
      }
    }
    return String(path);
  };

  const boxOptions = (options) => (typeof options === 'string' ? { title: options } : options || {});

  const bridge = {
    invoke,
    async showMessageDialog(text, options) {
      const o = boxOptions(options);
      await invoke('plugin:dialog|message',
        record({ message: String(text), title: o.title, kind: o.kind, okButtonLabel: o.okLabel }));
    },
    async showConfirmDialog(text, options) {
      const o = boxOptions(options);
      return (await invoke('plugin:dialog|confirm', record({
        message: String(text), title: o.title, kind: o.kind,
        okButtonLabel: o.okLabel, cancelButtonLabel: o.cancelLabel,
      }))) === true;
    },
    async showSaveDialog(options) {
      const o = options || {};
      const path = await invoke('plugin:dialog|save', { options: record({
        title: o.title, filters: o.filters, defaultPath: o.defaultPath, canCreateDirectories: o.canCreateDirectories,
      }) });
      return path === undefined ? null : path;
    },
    async showOpenDialog(options) {
      const o = options || {};
      const picked = await invoke('plugin:dialog|open', { options: record({
        title: o.title, filters: o.filters, multiple: o.multiple, directory: o.directory,
        defaultPath: o.defaultPath, recursive: o.recursive, canCreateDirectories: o.canCreateDirectories,
      }) });
      return picked === undefined ? null : picked;
    },
    async writeTextToPath(path, text) {
      // half of a character (a lone surrogate) has no UTF-8 form: it is written as U+FFFD,
      // as the encoder does for the text
      const p = apply(toWellFormed, await filePath(path), []);
      const bytes = new TextEncoder().encode(String(text));
      await invoke('plugin:fs|write_text_file', bytes, { headers: { path: encodeURIComponent(p) } });
    },
    async readTextFromPath(path) {
      const p = await filePath(path);
      const bytes = await invoke('plugin:fs|read_text_file', { path: p });
      // invalid sequences become U+FFFD; a leading byte-order mark is dropped
      return new TextDecoder('utf-8').decode(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
    },
    async openExternalLink(link) {
      await invoke('plugin:shell|open', { path: String(link) });
    },
    getAppVersion() {
      return invoke('plugin:app|version');
    },
  };
  Object.freeze(bridge);
  Object.defineProperty(window, 'hostBridge', { value: bridge, configurable: false, writable: false, enumerable: true });
})();
)JS";

// The __zaroDialogHooks property marks the window, so a second run does nothing. Both replacements
// go by the number of arguments: alert() sends an empty text, while alert(undefined) sends
// "undefined". confirm returns a promise, not a boolean, so page code has to await it; tested
// directly in an if, the promise counts as true whatever the user picks. A failed alert call is
// swallowed because nothing waits for it, whereas a failed confirm rejects the promise the page
// holds.
constexpr const char* kDialog = R"JS((function () {
  'use strict';
  if (!window.hostBridge || window.__zaroDialogHooks) return;
  Object.defineProperty(window, '__zaroDialogHooks', { value: true });
  // alert no longer waits: the page goes on while the box is shown.
  const text = (args) => (args.length ? String(args[0]) : '');
  window.alert = function () {
    window.hostBridge.invoke('plugin:dialog|message', { message: text(arguments) }).catch(() => {});
  };
  window.confirm = function () {
    return window.hostBridge.invoke('plugin:dialog|confirm', { message: text(arguments) });
  };
})();
)JS";

// One listener on the body also covers links added later, because closest searches upward from
// whatever was clicked; a target that is not an element, such as a text node, is replaced by its
// parent first. Only links with target _blank and an http, https, mailto or tel address are taken
// over, and preventDefault keeps the web view from following them as well. While the document is
// loading the body may not exist yet, so installing waits for DOMContentLoaded. The __zaroLinkHook
// mark prevents a second listener, which would open each link twice.
constexpr const char* kShell = R"JS((function () {
  'use strict';
  if (!window.hostBridge || window.__zaroLinkHook) return;
  Object.defineProperty(window, '__zaroLinkHook', { value: true });
  const external = /^((https?:\/\/)|(mailto:)|(tel:))/;
  const install = () => {
    if (!document.body) return;
    document.body.addEventListener('click', (event) => {
      const start = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
      const link = start && start.closest('a');
      if (!link || !link.href || link.target !== '_blank' || !external.test(link.href)) return;
      event.preventDefault();
      window.hostBridge.invoke('plugin:shell|open', { path: link.href }).catch((e) => console.error(e));
    });
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', install, { once: true });
  else install();
})();
)JS";

// what must not be empty: find would then match at every position, and with a non-empty
// replacement the text would grow without end.
void replaceAll(std::string& text, std::string_view what, const std::string& with) {
  // The condition moves pos to the match itself, so the step lands just behind the inserted text.
  // A replacement that contains the placeholder is therefore not scanned again within the same
  // call.
  for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += with.size())
    text.replace(pos, what.size(), with);
}

}  // namespace

// Builds the core script for one key and one base address. The key becomes a constant inside the
// script's function, not a property of window, and travels as the Zaro-Invoke-Key header or as the
// invokeKey field of a message, so the receiving side must expect the same value. The script's
// callback numbers join 21 and 32 random bits, and those 53 bits are the most a JavaScript number
// holds exactly.
std::string coreBridgeScript(std::string_view invokeKeyHex, std::string_view ipcBaseUrl) {
  // Works on a copy, so kCore keeps its placeholders for the next call. They stand unquoted in the
  // template because dump() adds the quotes and escapes; it throws if a value is not valid UTF-8.
  // The replacements run one after another, so a value must not contain the text of a later
  // placeholder, or that part would be rewritten too.
  std::string script = kCore;
  // JSON string literals are valid JavaScript string literals
  replaceAll(script, "__ZARO_INVOKE_KEY__", nlohmann::json(std::string(invokeKeyHex)).dump());
  // The script puts the encoded command name directly behind this address, so the address must
  // already end with its separator. With a base ending in "/", the command plugin:app|version is
  // requested as "/plugin%3Aapp%7Cversion" under it.
  replaceAll(script, "__ZARO_IPC_URL__", nlohmann::json(std::string(ipcBaseUrl)).dump());
  // This name has to equal the one under which the web view's message handler is registered. If it
  // differs, the script finds no port, and when fetch fails as well, calls end with "no command
  // channel".
  replaceAll(script, "__ZARO_HANDLER__", nlohmann::json(std::string(kIpcMessageHandler)).dump());
  return script;
}

// There is nothing to fill in here, as the text has no placeholders and reaches the host only
// through window.hostBridge when a dialog is asked for.
std::string dialogInitScript() { return kDialog; }
// The link hook and the dialog hook use separate marks, so either can be installed without the
// other and in any order, provided the core script ran earlier in the same window.
std::string shellInitScript() { return kShell; }

}  // namespace zaro
