/*
 * Turns a script message into a CommandRequest by way of a small JavaScript helper evaluated in
 * the message's own context. The helper extracts the key, weighs the content and converts raw byte
 * lists, while the C++ side asks the gate about the caller and copies the fields. Each stage must
 * pass before the next starts, so a stranger's or an oversized message is dropped before its
 * payload is converted. Failures come back as error text, and pending JavaScript exceptions are
 * cleared along the way.
 */
#include "ipc/message_port.h"

#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "common/lone_surrogates.h"
#include "ipc/ipc_body.h"
#include "shell/gobject_ptr.h"

namespace zaro {

const char* const kMalformedMessage = "malformed command message";

namespace {

// Runs in the message's own context (the host's side: no page script reaches it).
constexpr const char* kReader = R"JS((function () {
  'use strict';
  const isObject = (v) => v !== null && typeof v === 'object';
  return {
    // The key alone: no other field of the message is read before it is checked.
    key(m) {
      if (!isObject(m)) return '';
      const k = m.invokeKey;
      return typeof k === 'string' && k.length <= 256 ? k : '';
    },
    // The most the message can weigh once converted: bytes of JSON text (each character
    // of a text escaped at worst), a raw payload one per byte value. Only lengths are
    // read, and the walk stops once past limit; -1 for a shape that cannot be converted.
    size(m, limit) {
      let total = 0;
      const frames = [];
      const path = new Set();  // containers being walked: a cycle never ends
      const visit = (v) => {
        switch (typeof v) {
          case 'string': total += 6 * v.length + 2; return true;
          case 'number': total += 24; return true;
          case 'boolean': total += 5; return true;
          case 'object':
            if (v === null) { total += 4; return true; }
            if (path.has(v)) return false;
            path.add(v);
            total += 2;
            frames.push(Array.isArray(v) ? { v, list: true, i: 0 } : { v, keys: Object.keys(v), i: 0 });
            return true;
          default: return true;  // left out of JSON
        }
      };
      if (!visit(m.cmd) || !visit(m.headers)) return -1;
      if (m.raw === true) {
        if (!Array.isArray(m.payload)) return -1;
        total += m.payload.length;
      } else if (!visit(m.payload)) {
        return -1;
      }
      while (frames.length && total <= limit) {
        const f = frames[frames.length - 1];
        const count = f.list ? f.v.length : f.keys.length;
        if (f.i >= count) {
          path.delete(f.v);
          frames.pop();
          continue;
        }
        const i = f.i++;
        let value;
        if (f.list) {
          total += 1;
          value = f.v[i];
        } else {
          total += 6 * f.keys[i].length + 4;
          value = f.v[f.keys[i]];
        }
        if (!visit(value)) return -1;
      }
      return total > limit ? limit + 1 : total;
    },
    // The byte values of a raw payload, or null when one is not an integer from 0 to 255.
    bytes(list) {
      const out = new Uint8Array(list.length);
      for (let i = 0; i < list.length; i++) {
        const b = list[i];
        if (typeof b !== 'number' || !(b >= 0 && b <= 255) || (b | 0) !== b) return null;
        out[i] = b;
      }
      return out;
    },
  };
})())JS";

using Value = GObjectPtr<JSCValue>;

// The reader's functions, called in the message's context. A call that throws answers
// nothing, and the exception is cleared: the context is WebKit's.
class Reader {
 public:
  explicit Reader(JSCContext* context)
      : context_(context), reader_(adopt(jsc_context_evaluate(context, kReader, -1))) {
    // When evaluating the script threw, the reader is dropped, so each later call yields null and
    // the message ends up refused.
    if (jsc_context_get_exception(context_)) reader_.reset();
    jsc_context_clear_exception(context_);
  }

  // Passes the optional number as a second JavaScript argument; size uses it for its limit. A null
  // result means that the script is missing or the call threw, while a JavaScript null comes back
  // as a real value.
  Value call(const char* name, JSCValue* arg, std::optional<double> number = std::nullopt) const {
    if (!reader_ || !jsc_value_is_object(reader_.get())) return nullptr;
    Value out = adopt(number ? jsc_value_object_invoke_method(reader_.get(), name, JSC_TYPE_VALUE, arg,
                                                              G_TYPE_DOUBLE, *number, G_TYPE_NONE)
                             : jsc_value_object_invoke_method(reader_.get(), name, JSC_TYPE_VALUE, arg, G_TYPE_NONE));
    return succeeded() ? std::move(out) : nullptr;
  }

  // false, the exception cleared, when the last call threw
  bool succeeded() const {
    // The exception has to be looked at before it is cleared, and cleared even on success paths,
    // so that the next check sees only its own call.
    bool threw = jsc_context_get_exception(context_) != nullptr;
    jsc_context_clear_exception(context_);
    return !threw;
  }

 private:
  JSCContext* context_;
  Value reader_;
};

std::string text(JSCValue* v) {
  // The string from JavaScriptCore belongs to the caller, hence the copy and the free.
  char* s = jsc_value_to_string(v);
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

Value field(JSCValue* message, const char* name) { return adopt(jsc_value_object_get_property(message, name)); }

// A callback number: an integer from 0 up to the largest exact one.
std::optional<std::uint64_t> callbackNumber(JSCValue* v) {
  if (!v || !jsc_value_is_number(v)) return std::nullopt;
  double d = jsc_value_to_double(v);
  // Written as a negated range so that NaN, which fails both comparisons, is refused too. 7
  // passes; -1, 1.5 and 9007199254740992 do not.
  if (!(d >= 0 && d <= 9007199254740991.0) || std::floor(d) != d) return std::nullopt;
  return std::uint64_t(d);
}

}  // namespace

// Borrows the message and takes the origin from the caller, never from the message, since the page
// could write anything there.
Result<CommandRequest> requestFromPortMessage(JSCValue* message, const CommandGate& gate, std::string origin,
                                             std::uint64_t limit) {
  JSCContext* context = jsc_value_get_context(message);
  Reader reader(context);
  CommandRequest r;
  r.origin = std::move(origin);
  // A failed key call leaves the key empty, which the gate refuses like a wrong one.
  if (Value key = reader.call("key", message)) r.invokeKey = text(key.get());
  if (auto refusal = gate.checkCaller(r)) return ErrorText{*refusal};

  // The weight is an upper bound, not the real size: the text "abc" counts 6 * 3 + 2 = 20 bytes. A
  // message near the limit can therefore be refused although its JSON would have fitted.
  Value size = reader.call("size", message, double(limit));
  if (!size || !jsc_value_is_number(size.get()) || jsc_value_to_double(size.get()) < 0)
    return ErrorText{kMalformedMessage};
  // The script reports limit + 1 for anything too large, so with a limit of 100 the answer 101
  // means "over", not an exact weight.
  if (jsc_value_to_double(size.get()) > double(limit)) return ErrorText{bodyTooLarge().text};

  Value cmd = field(message, "cmd");
  if (!jsc_value_is_string(cmd.get())) return ErrorText{kMalformedMessage};
  r.commandKey = text(cmd.get());
  // A missing or unusable number stays empty here and is not an error yet; the gate's admit
  // refuses it later.
  r.callback = callbackNumber(field(message, "callback").get());
  r.error = callbackNumber(field(message, "error").get());

  Value headers = field(message, "headers");
  // JavaScript arrays are objects too, so they are excluded by name. Headers of another shape are
  // ignored rather than refused.
  if (jsc_value_is_object(headers.get()) && !jsc_value_is_array(headers.get())) {
    char* json = jsc_value_to_json(headers.get(), 0);
    // Called for its side effect: it clears an exception thrown by the conversion, whose headers
    // then count as absent.
    reader.succeeded();
    std::string text = json ? json : "null";
    g_free(json);
    replaceLoneSurrogates(text);
    // Parsing without exceptions gives a discarded value on bad text, which is not an object and
    // so adds no headers.
    auto h = nlohmann::json::parse(text, nullptr, false);
    if (h.is_object()) {
      for (auto& [name, value] : h.items())
        if (value.is_string()) {
          std::string lower = name;
          // tolower is undefined for negative values, which a plain char can hold for non-ASCII
          // bytes, hence the cast.
          for (auto& ch : lower) ch = char(std::tolower((unsigned char)ch));
          // Names that differ only in case share one entry, and the last visited wins. Keys are
          // visited in sorted order, so "accept" overrides "Accept".
          r.headers[lower] = value.get<std::string>();
        }
    }
  }

  Value raw = field(message, "raw");
  Value payload = field(message, "payload");
  // Only a real boolean true selects the raw form, the same test the script's size used; the two
  // must agree or the payload would be weighed as one form and read as the other.
  if (jsc_value_is_boolean(raw.get()) && jsc_value_to_boolean(raw.get())) {
    r.rawBody = true;
    Value bytes = reader.call("bytes", payload.get());
    // A list holding 256 or 1.5 gives a JavaScript null, which is no typed array, so the whole
    // message is refused instead of being truncated.
    if (!bytes || !jsc_value_is_typed_array(bytes.get())) return ErrorText{kMalformedMessage};
    gsize length = 0;
    auto* data = static_cast<const char*>(jsc_value_typed_array_get_data(bytes.get(), &length));
    // An empty array may have no data pointer; the body is then set to empty without reading
    // through null.
    r.body.assign(data ? data : "", data ? length : 0);
  } else if (!jsc_value_is_undefined(payload.get())) {
    char* json = jsc_value_to_json(payload.get(), 0);
    // Unlike bad headers, a payload that cannot be serialized, for instance because its toJSON
    // throws, refuses the message.
    if (!reader.succeeded()) {
      g_free(json);
      return ErrorText{kMalformedMessage};
    }
    if (json) r.body = json;
    g_free(json);
  }
  return r;
}

}  // namespace zaro
