#include "shell/bridge.hpp"

#include "shell/js_value.hpp"

namespace zenlora {

namespace {
constexpr const char* kHandlerName = "zenlora";
}

const char* Bridge::bridge_script() {
  // Bytes cross as {"$bytes": base64} both ways: the message transport keeps strings intact but
  // turns typed arrays into plain objects of numbers.
  return R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zenlora;
  if (!handler || window.__ZENLORA_BRIDGE__) return;
  const KEY = '$bytes';
  const toBase64 = (u8) => {
    if (typeof u8.toBase64 === 'function') return u8.toBase64();
    let s = '';
    for (let i = 0; i < u8.length; i += 0x8000) s += String.fromCharCode.apply(null, u8.subarray(i, i + 0x8000));
    return btoa(s);
  };
  const fromBase64 = (s) => {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(s);
    const raw = atob(s);
    const out = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
    return out;
  };
  const pack = (v, depth) => {
    if (depth > 32) throw new Error('arguments nest too deeply');
    if (v instanceof ArrayBuffer) return { [KEY]: toBase64(new Uint8Array(v)) };
    if (ArrayBuffer.isView(v)) return { [KEY]: toBase64(new Uint8Array(v.buffer, v.byteOffset, v.byteLength)) };
    if (Array.isArray(v)) return v.map((x) => pack(x, depth + 1));
    if (v && typeof v === 'object') {
      const out = {};
      for (const k of Object.keys(v)) out[k] = pack(v[k], depth + 1);
      return out;
    }
    return v;
  };
  const unpack = (v) => {
    if (!v || typeof v !== 'object') return v;
    if (Array.isArray(v)) return v.map(unpack);
    const keys = Object.keys(v);
    if (keys.length === 1 && keys[0] === KEY && typeof v[KEY] === 'string') return fromBase64(v[KEY]);
    for (const k of keys) v[k] = unpack(v[k]);
    return v;
  };
  const bridge = Object.freeze({
    invoke(command, args) {
      try {
        const message = { command: String(command), args: pack(args === undefined ? {} : args, 0) };
        return handler.postMessage(message).then(unpack, (e) => {
          throw new Error(typeof e === 'string' ? e : (e && e.message) || String(e));
        });
      } catch (e) {
        return Promise.reject(e instanceof Error ? e : new Error(String(e)));
      }
    },
  });
  Object.defineProperty(window, '__ZENLORA_BRIDGE__', { value: bridge, writable: false, configurable: false });
})();)JS";
}

Bridge::Bridge(const Dispatcher& dispatcher, std::string window_label)
    : dispatcher_(dispatcher), window_label_(std::move(window_label)) {}

Bridge::~Bridge() = default;

void Bridge::attach(WebKitUserContentManager* manager, WebKitWebView* view) {
  view_ = view;
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
  WebKitUserScript* script = webkit_user_script_new(bridge_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto* self = static_cast<Bridge*>(data);
  // The caller is whatever the web view shows now; only private-scheme documents pass the dispatcher.
  const gchar* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
  Caller caller{self->window_label_, uri ? uri : ""};

  std::string command;
  json args = json::object();
  try {
    json msg = json_from_js(message);
    if (!msg.is_object() || !msg.contains("command") || !msg["command"].is_string()) {
      webkit_script_message_reply_return_error_message(reply, "malformed bridge message");
      return TRUE;
    }
    command = msg["command"].get<std::string>();
    if (msg.contains("args") && !msg["args"].is_null()) args = msg["args"];
  } catch (const std::exception& e) {
    webkit_script_message_reply_return_error_message(reply, e.what());
    return TRUE;
  }

  webkit_script_message_reply_ref(reply);
  // The reply must be built in the context the message came from: WebKit serialises it with
  // that context's engine, and a value of another engine corrupts its heap.
  JSCContext* values = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  self->dispatcher_.dispatch(caller, command, args, [reply, values](bool ok, json value) {
    if (ok) {
      JSCValue* v = js_from_json(values, value);
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
    } else {
      const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
      webkit_script_message_reply_return_error_message(reply, text.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(values);
  });
  return TRUE;
}

}  // namespace zenlora
