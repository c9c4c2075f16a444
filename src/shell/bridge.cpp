#include "shell/bridge.hpp"

#include <cstring>
#include <memory>

#include "shell/bridge_message.hpp"

namespace zenlora {

namespace {

constexpr const char* kHandlerName = "zenlora";

void reply_error(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

}  // namespace

struct Bridge::Job {
  std::string text;
  WebKitScriptMessageReply* reply;
  JSCContext* values;
  std::string uri;
  BridgeMessage message;
  std::string error;
  bool ok = false;
  ~Job() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(values);
  }
};

namespace {

constexpr const char* kWorld = "zenlora-bridge";
// Up to this size a message costs less to decode than a trip to the decoding thread.
constexpr std::size_t kInlineDecode = 64 * 1024;

// The page's side, in the top frame's own script world: window.__ZENLORA_BRIDGE__. It turns each
// call into one text and hands it over as a DOM event; only texts cross between worlds.
constexpr const char* kPageScript = R"JS((() => {
  if (window.__ZENLORA_BRIDGE__) return;
  const CALL = 'zenlora-bridge-call';
  const REPLY = 'zenlora-bridge-reply';
  const doc = document;
  const { stringify, parse } = JSON;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const { apply } = Reflect;
  const BYTES = '$bytes';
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
  // The host refuses a message past this size; the arguments are measured as they are packed, and
  // refused before anything large is copied: a sparse array of 1e8 holes or a 200 MB buffer would
  // otherwise hold the window for seconds on its way to that refusal.
  const LIMIT = @LIMIT@;
  const TOO_LARGE = 'refused: the message is larger than @LIMIT_MIB@ MiB';
  const spend = (room, n) => {
    room.left -= n;
    if (room.left < 0) throw new Error(TOO_LARGE);
  };
  const pack = (v, depth, room) => {
    if (depth > 30) throw new Error('arguments nest too deeply');
    if (v instanceof ArrayBuffer || ArrayBuffer.isView(v)) {
      spend(room, Math.ceil(v.byteLength / 3) * 4 + 12);
      const u8 = v instanceof ArrayBuffer ? new Uint8Array(v) : new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
      return { [BYTES]: toBase64(u8) };
    }
    if (Array.isArray(v)) {
      spend(room, v.length + 2);
      return v.map((x) => pack(x, depth + 1, room));
    }
    if (v && typeof v === 'object') {
      const out = {};
      for (const k of Object.keys(v)) {
        spend(room, k.length + 4);  // quotes, colon, comma
        out[k] = pack(v[k], depth + 1, room);
      }
      return out;
    }
    // At most what the text will take, so nothing the host would accept is refused here.
    spend(room, typeof v === 'string' ? v.length + 2 : typeof v === 'number' ? String(v).length : 4);
    return v;
  };
  const unpack = (v) => {
    if (!v || typeof v !== 'object') return v;
    if (Array.isArray(v)) return v.map(unpack);
    const keys = Object.keys(v);
    if (keys.length === 1 && keys[0] === BYTES && typeof v[BYTES] === 'string') return fromBase64(v[BYTES]);
    for (const k of keys) v[k] = unpack(v[k]);
    return v;
  };
  let next = 1;
  const waiting = new Map();
  doc.addEventListener(REPLY, (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const nl = text.indexOf('\n');
    const id = Number(text.slice(0, nl));
    const call = waiting.get(id);
    if (!call) return;
    waiting.delete(id);
    if (text[nl + 1] === '1') {
      try {
        call.resolve(unpack(parse(text.slice(nl + 2))));
      } catch (e) {
        call.reject(e);
      }
    } else {
      call.reject(new Error(text.slice(nl + 2)));
    }
  });
  const bridge = Object.freeze({
    // What this host offers beyond the commands themselves (the client picks its paths by it).
    offers: Object.freeze(@OFFERS@),
    invoke(command, args) {
      return new Promise((resolve, reject) => {
        const id = next++;
        const room = { left: LIMIT };
        const text = id + '\n' + stringify({ command: String(command), args: pack(args === undefined ? {} : args, 0, room) });
        waiting.set(id, { resolve, reject });
        apply(dispatch, doc, [new CustomEvent(CALL, { detail: text })]);
      });
    },
  });
  Object.defineProperty(window, '__ZENLORA_BRIDGE__', { value: bridge, writable: false, configurable: false });
})();)JS";

// The host's side, in a world of its own that no page script can enter: the only place where the
// message handler exists, and the only holder of the key.
constexpr const char* kWorldScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zenlora;
  if (!handler) return;
  const KEY = '@KEY@';
  const doc = document;
  const answer = (id, ok, text) => doc.dispatchEvent(new CustomEvent('zenlora-bridge-reply', { detail: id + '\n' + (ok ? '1' : '0') + text }));
  doc.addEventListener('zenlora-bridge-call', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const nl = text.indexOf('\n');
    const id = text.slice(0, nl);
    handler.postMessage(KEY + text.slice(nl + 1)).then(
      (reply) => answer(id, true, reply),
      (e) => answer(id, false, typeof e === 'string' ? e : (e && e.message) || String(e)));
  });
})();)JS";

}  // namespace

std::string Bridge::page_script(const std::vector<std::string>& offers) {
  std::string script = kPageScript;
  const auto fill = [&](const std::string& mark, const std::string& value) {
    script.replace(script.find(mark), mark.size(), value);
  };
  fill("@LIMIT@", std::to_string(kMaxBridgeMessage));
  fill("@LIMIT_MIB@", std::to_string(kMaxBridgeMessage >> 20));
  fill("@OFFERS@", json(offers).dump());
  return script;
}

std::string Bridge::world_script(const std::string& key) {
  std::string script = kWorldScript;
  script.replace(script.find("@KEY@"), 5, key);
  return script;
}

Bridge::Bridge(const Dispatcher& dispatcher, std::string window_label, std::vector<std::string> offers)
    : dispatcher_(dispatcher),
      window_label_(std::move(window_label)),
      offers_(std::move(offers)),
      key_(random_hex(24)) {
  // One decoding thread keeps the messages in the order they were sent.
  decoder_ = g_thread_pool_new(decode_job, this, 1, FALSE, nullptr);
}

Bridge::~Bridge() {
  // Messages still in the decoder finish there and are dropped on their way back.
  g_thread_pool_free(decoder_, FALSE, TRUE);
  alive_.reset();
}

void Bridge::attach(WebKitUserContentManager* manager, WebKitWebView* view) {
  view_ = view;
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, kWorld);
  // Top frame only: frames get neither the bridge object nor the host's side.
  WebKitUserScript* page = webkit_user_script_new(page_script(offers_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  WebKitUserScript* world =
      webkit_user_script_new_for_world(world_script(key_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, world);
  webkit_user_content_manager_add_script(manager, page);
  webkit_user_script_unref(world);
  webkit_user_script_unref(page);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto* self = static_cast<Bridge*>(data);
  // Anything but one text is not from our script: refused without looking inside.
  if (!jsc_value_is_string(message)) {
    reply_error(reply, "refused: the message does not come from this program's bridge");
    return TRUE;
  }
  GBytes* raw = jsc_value_to_string_as_bytes(message);
  gsize size = 0;
  const auto* chars = static_cast<const char*>(g_bytes_get_data(raw, &size));
  if (size > kMaxBridgeMessage + self->key_.size()) {
    g_bytes_unref(raw);
    reply_error(reply, "refused: the message is larger than " + std::to_string(kMaxBridgeMessage >> 20) + " MiB");
    return TRUE;
  }
  auto* job = new Job{std::string(chars, size),
                      webkit_script_message_reply_ref(reply),
                      JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))),
                      "",
                      {},
                      "",
                      false};
  g_bytes_unref(raw);
  // The caller is whatever the web view shows now; only private-scheme documents pass the dispatcher.
  const gchar* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
  job->uri = uri ? uri : "";
  // Small messages with none queued before them are decoded at once; larger ones, and any that
  // would overtake a queued one, go to the decoding thread.
  if (self->queued_ == 0 && job->text.size() <= kInlineDecode) {
    job->ok = decode_bridge_message(job->text, self->key_, job->message, job->error);
    job->text = {};
    self->dispatch_job(job);
    return TRUE;
  }
  ++self->queued_;
  g_thread_pool_push(self->decoder_, job, nullptr);
  return TRUE;
}

void Bridge::decode_job(gpointer data, gpointer self) {
  auto* job = static_cast<Job*>(data);
  job->ok = decode_bridge_message(job->text, static_cast<Bridge*>(self)->key_, job->message, job->error);
  job->text = {};
  // Back to the window's thread, behind the jobs decoded before this one.
  struct Back {
    Bridge* bridge;
    std::weak_ptr<int> alive;
    Job* job;
  };
  auto* bridge = static_cast<Bridge*>(self);
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      +[](gpointer d) -> gboolean {
        std::unique_ptr<Back> back(static_cast<Back*>(d));
        if (back->alive.expired())
          delete back->job;  // the window has gone
        else
          back->bridge->decoded_job(back->job);
        return G_SOURCE_REMOVE;
      },
      new Back{bridge, bridge->alive_, job}, nullptr);
}

void Bridge::decoded_job(Job* job) {
  --queued_;
  dispatch_job(job);
}

void Bridge::dispatch_job(Job* raw) {
  std::shared_ptr<Job> job(raw);
  if (!job->ok) {
    reply_error(job->reply, job->error);
    return;
  }
  Caller caller{window_label_, job->uri};
  dispatcher_.dispatch(caller, job->message.command, job->message.args, [job](bool ok, json value) {
    if (ok) {
      // The reply must be built in the context the message came from: WebKit serialises it with
      // that context's engine, and a value of another engine corrupts its heap.
      const std::string text = encode_bridge_reply(value);
      GBytes* bytes = g_bytes_new(text.data(), text.size());
      JSCValue* v = jsc_value_new_string_from_bytes(job->values, bytes);
      g_bytes_unref(bytes);
      webkit_script_message_reply_return_value(job->reply, v);
      g_object_unref(v);
    } else {
      reply_error(job->reply, value.is_string() ? value.get<std::string>() : value.dump());
    }
  });
}

}  // namespace zenlora
