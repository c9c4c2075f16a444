#include "services/http_service.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/host_context.hpp"
#include "services/http_request.hpp"
#include "services/loopback_server.hpp"
#include "services/url_scope.hpp"
#include "shell/bridge_message.hpp"
#include "shell/permissions.hpp"
#include "shell/scheme.hpp"

namespace zenlora {

namespace {

constexpr const char* kCancelled = "Request cancelled";

template <typename T>
struct GUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

// One request from creation to the end of its body.
struct Exchange : Resource {
  GPtr<SoupSession> session;
  GPtr<SoupMessage> message;
  GPtr<GCancellable> cancellable{g_cancellable_new()};
  GPtr<GInputStream> body;
  bool sent = false;
  bool reading = false;
  int max_redirections = -1;  // -1: the session's own limit
  int redirections = 0;
  bool too_many_redirections = false;
  // Set when the page collects the answer over the loopback server: its one-time token, and the
  // timer that closes the request when nobody asks for it.
  std::string token;
  guint expiry = 0;
  std::function<void()> on_close;
  ~Exchange() override {
    if (expiry) g_source_remove(expiry);
  }
  void close() override {
    g_cancellable_cancel(cancellable.get());
    if (auto then = std::move(on_close)) then();
  }
};

// The body handle shares the exchange; closing it stops the reading. The page reads the body at
// an address of its own, made of an unguessable token; a body nobody claims closes by itself.
struct BodyHandle : Resource {
  std::shared_ptr<Exchange> exchange;
  std::string token = random_hex(16);
  guint expiry = 0;
  explicit BodyHandle(std::shared_ptr<Exchange> e) : exchange(std::move(e)) {}
  ~BodyHandle() override {
    if (expiry) g_source_remove(expiry);
  }
  void close() override { exchange->close(); }
};

// Closes the handle after after_ms unless it has been taken (or closed) by then.
template <typename T>
void expire_unclaimed(HostContext& host, std::uint32_t rid, const std::shared_ptr<T>& handle, unsigned after_ms) {
  struct Expiry {
    HostContext& host;
    std::uint32_t rid;
    std::weak_ptr<T> handle;
  };
  handle->expiry = g_timeout_add_full(
      G_PRIORITY_DEFAULT, after_ms,
      +[](gpointer d) -> gboolean {
        auto* e = static_cast<Expiry*>(d);
        if (auto h = e->handle.lock()) {
          h->expiry = 0;
          if (e->host.resources.template get<T>(e->rid) == h) e->host.resources.close(e->rid);
        }
        return G_SOURCE_REMOVE;
      },
      new Expiry{host, rid, handle}, [](gpointer d) { delete static_cast<Expiry*>(d); });
}

// Appends to out what the stream already holds, up to kMaxBodyPiece in all, without waiting.
void take_arrived(GInputStream* stream, std::vector<std::uint8_t>& out) {
  if (!G_IS_POLLABLE_INPUT_STREAM(stream) || !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream))) return;
  auto* pollable = G_POLLABLE_INPUT_STREAM(stream);
  std::uint8_t buffer[64 * 1024];
  while (out.size() < kMaxBodyPiece) {
    GError* e = nullptr;
    const gssize n = g_pollable_input_stream_read_nonblocking(pollable, buffer, sizeof buffer, nullptr, &e);
    if (n < 0) {
      g_error_free(e);  // would block, or a fault the next read reports
      break;
    }
    if (n == 0) break;  // the next read finds the end and reports it
    out.insert(out.end(), buffer, buffer + n);
  }
}

// Passes a body through and fails its read at the end when fewer bytes came than the answer
// announced: libsoup ends the stream quietly when the connection drops early, and a body cut
// short must never reach the page as if whole.
struct LengthCheck {
  GObject parent_instance;
  guint64 expected;
  guint64 seen;
};
struct LengthCheckClass {
  GObjectClass parent_class;
};
GType length_check_get_type();
void length_check_converter_init(GConverterIface* iface);
G_DEFINE_TYPE_WITH_CODE(LengthCheck, length_check, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_CONVERTER, length_check_converter_init))
void length_check_class_init(LengthCheckClass*) {}
void length_check_init(LengthCheck*) {}

GConverterResult length_check_convert(GConverter* converter, const void* in, gsize in_size, void* out, gsize out_size,
                                      GConverterFlags flags, gsize* read, gsize* written, GError** error) {
  auto* self = reinterpret_cast<LengthCheck*>(converter);
  const gsize n = MIN(in_size, out_size);
  const bool at_end = (flags & G_CONVERTER_INPUT_AT_END) && n == in_size;
  if (at_end && self->seen + n != self->expected) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "the answer ended before its announced length");
    return G_CONVERTER_ERROR;
  }
  if (n == 0 && in_size > 0) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE, "no room to pass the body on");
    return G_CONVERTER_ERROR;
  }
  if (n) memcpy(out, in, n);
  *read = *written = n;
  self->seen += n;
  if (at_end) return G_CONVERTER_FINISHED;
  return (flags & G_CONVERTER_FLUSH) && n == in_size ? G_CONVERTER_FLUSHED : G_CONVERTER_CONVERTED;
}
void length_check_reset(GConverter* converter) { reinterpret_cast<LengthCheck*>(converter)->seen = 0; }
void length_check_converter_init(GConverterIface* iface) {
  iface->convert = length_check_convert;
  iface->reset = length_check_reset;
}

// The length an answer's body must have, -1 when it is not known (chunked, or decoded).
goffset announced_length(SoupMessage* msg) {
  SoupMessageHeaders* headers = soup_message_get_response_headers(msg);
  if (soup_message_get_method(msg) == SOUP_METHOD_HEAD ||
      soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH ||
      soup_message_headers_get_one(headers, "Content-Encoding"))
    return -1;
  return soup_message_headers_get_content_length(headers);
}

// The body stream, checked against its announced length when there is one (takes stream).
GInputStream* checked_body(GInputStream* stream, SoupMessage* msg) {
  const goffset length = announced_length(msg);
  if (length < 0) return stream;
  auto* check = static_cast<LengthCheck*>(g_object_new(length_check_get_type(), nullptr));
  check->expected = static_cast<guint64>(length);
  GInputStream* checked = g_converter_input_stream_new(stream, G_CONVERTER(check));
  g_object_unref(check);
  g_object_unref(stream);
  return checked;
}

class HttpService : public std::enable_shared_from_this<HttpService> {
  // What an asynchronous libsoup/GIO call carries to its callback: the service and exchange stay
  // alive until the answer has been given.
  struct Pending {
    std::shared_ptr<HttpService> service;
    std::shared_ptr<Exchange> ex;
    std::uint32_t rid;
    Responder reply;
  };

 public:
  HttpService(HostContext& host, const HttpLimits& limits)
      : host_(host), limits_(limits), scope_(UrlScope::for_api(host.app.api_base_url)) {
    if (limits.loopback)
      loopback_ = LoopbackServer::start(
          kOrigin, [this](SoupServerMessage* msg, const std::string& token) { relay(msg, token); });
  }

  bool loopback_listening() const { return loopback_ != nullptr; }

  void create(const json& args, const Responder& reply) {
    const std::string url = arg_string(args, "url");
    if (!scope_.allows(url)) {
      reply.reject("url not allowed on the configured scope: " + url);
      return;
    }
    const HttpRequestSpec spec = read_http_request(args);
    if (host_.resources.count<Exchange>() >= limits_.max_requests) {
      reply.reject("too many open requests (" + std::to_string(limits_.max_requests) +
                   "): cancel or finish some first");
      return;
    }
    if (host_.resources.count<BodyHandle>() >= limits_.max_bodies) {
      reply.reject(too_many_bodies());
      return;
    }
    auto ex = std::make_shared<Exchange>();
    ex->message.reset(soup_message_new(spec.method.c_str(), spec.url.c_str()));
    if (!ex->message) throw std::invalid_argument("invalid url " + spec.url);

    SoupMessageHeaders* headers = soup_message_get_request_headers(ex->message.get());
    for (const auto& [name, value] : spec.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (!spec.body.empty()) {
      GBytes* bytes = g_bytes_new(spec.body.data(), spec.body.size());
      soup_message_set_request_body_from_bytes(ex->message.get(), nullptr, bytes);
      g_bytes_unref(bytes);
      // libsoup sends a request other than a POST again by itself when a kept-alive connection
      // closes before the answer, but without the body it has already read: an edit would go out
      // empty. Such requests get a connection of their own (no silent second attempt); the write
      // queue repeats them whole, under the same Idempotency-Key.
      if (g_ascii_strcasecmp(spec.method.c_str(), "POST") != 0)
        soup_message_add_flags(ex->message.get(), SOUP_MESSAGE_NEW_CONNECTION);
    }

    if (spec.max_redirections) {
      ex->max_redirections = *spec.max_redirections;
      if (ex->max_redirections == 0) soup_message_add_flags(ex->message.get(), SOUP_MESSAGE_NO_REDIRECT);
    }
    if (spec.accept_invalid_certs)
      g_signal_connect(
          ex->message.get(), "accept-certificate",
          G_CALLBACK(+[](SoupMessage*, GTlsCertificate*, GTlsCertificateFlags, gpointer) -> gboolean { return TRUE; }),
          nullptr);

    if (!spec.proxy.empty() || spec.connect_timeout_ms > 0) {
      // Settings of their own need a session of their own.
      SoupSession* s = new_session();
      if (!spec.proxy.empty()) {
        GProxyResolver* resolver = g_simple_proxy_resolver_new(spec.proxy.c_str(), nullptr);
        g_object_set(s, "proxy-resolver", resolver, nullptr);
        g_object_unref(resolver);
      }
      if (spec.connect_timeout_ms > 0)
        g_object_set(s, "timeout", guint((spec.connect_timeout_ms + 999) / 1000), nullptr);
      ex->session.reset(s);
    } else {
      ex->session.reset(SOUP_SESSION(g_object_ref(shared_session())));
    }
    auto answer_at = args.find("answerAt");
    if (loopback_ && answer_at != args.end() && *answer_at == "loopback") {
      // Sent at once; the page's fetch of this address, which works once, takes the answer. A
      // request nobody comes for in time is closed.
      ex->token = random_hex(16);
      const auto rid = host_.resources.add(ex);
      expire_unclaimed(host_, rid, ex, limits_.unclaimed_body_ms);
      start_relay(ex, rid);
      reply.resolve({{"rid", rid}, {"address", loopback_->address(ex->token)}});
      return;
    }
    reply.resolve(host_.resources.add(ex));
  }

  void send(const json& args, const Responder& reply) {
    const auto rid = arg_handle(args, "rid");
    auto ex = host_.resources.get<Exchange>(rid);
    if (!ex) throw std::invalid_argument("unknown request handle");
    if (ex->sent) throw std::invalid_argument("request already sent");
    ex->sent = true;
    if (g_cancellable_is_cancelled(ex->cancellable.get())) {
      host_.resources.remove(rid);
      reply.reject(kCancelled);
      return;
    }
    watch_redirections(*ex);
    auto* pending = new Pending{shared_from_this(), ex, rid, reply};
    soup_session_send_async(
        ex->session.get(), ex->message.get(), G_PRIORITY_DEFAULT, ex->cancellable.get(),
        [](GObject* source, GAsyncResult* res, gpointer data) {
          std::unique_ptr<Pending> p(static_cast<Pending*>(data));
          GError* error = nullptr;
          GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), res, &error);
          p->service->sent(*p, stream, error);
        },
        pending);
  }

  void sent(Pending& p, GInputStream* stream, GError* error) {
    host_.resources.remove(p.rid);
    auto& ex = *p.ex;
    if (error) {
      p.reply.reject(send_failure(ex, error));
      return;
    }
    ex.body.reset(stream);
    const unsigned status = soup_message_get_status(ex.message.get());
    json result = answer_of(ex);
    result["rid"] = 0;
    if (status_has_no_body(status)) {
      // Nothing to read: close at once so the connection returns to the pool.
      g_input_stream_close(stream, nullptr, nullptr);
      ex.body.reset();
    } else if (host_.resources.count<BodyHandle>() >= limits_.max_bodies) {
      // Requests sent before the others' bodies piled up: refused now, so this one's connection
      // returns to the pool and no later request waits for ever.
      ex.close();
      ex.body.reset();
      p.reply.reject(too_many_bodies());
      return;
    } else {
      ex.body.reset(checked_body(ex.body.release(), ex.message.get()));
      auto handle = std::make_shared<BodyHandle>(p.ex);
      const auto rid = host_.resources.add(handle);
      expire_unclaimed(host_, rid, handle, limits_.unclaimed_body_ms);
      result["rid"] = rid;
      result["body"] = std::string(kOrigin) + kBodyPath + handle->token;
    }
    p.reply.resolve(std::move(result));
  }

  void read_body(const json& args, const Responder& reply) {
    const auto rid = arg_handle(args, "rid");
    auto handle = host_.resources.get<BodyHandle>(rid);
    if (!handle) throw std::invalid_argument("unknown body handle");
    auto ex = handle->exchange;
    if (ex->reading) throw std::invalid_argument("a read of this body is already in progress");
    if (!ex->body || g_cancellable_is_cancelled(ex->cancellable.get())) {
      host_.resources.remove(rid);
      reply.reject(kCancelled);
      return;
    }
    ex->reading = true;
    auto* pending = new Pending{shared_from_this(), ex, rid, reply};
    g_input_stream_read_bytes_async(
        ex->body.get(), 64 * 1024, G_PRIORITY_DEFAULT, ex->cancellable.get(),
        [](GObject* source, GAsyncResult* res, gpointer data) {
          std::unique_ptr<Pending> p(static_cast<Pending*>(data));
          GError* error = nullptr;
          GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), res, &error);
          p->ex->reading = false;
          p->service->piece_read(*p, bytes, error);
        },
        pending);
  }

  void piece_read(Pending& p, GBytes* bytes, GError* error) {
    auto& ex = *p.ex;
    if (error) {
      const std::string text = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? kCancelled : error->message;
      g_error_free(error);
      host_.resources.remove(p.rid);
      ex.body.reset();
      p.reply.reject(text);
      return;
    }
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
    std::vector<std::uint8_t> out(data, data + size);
    g_bytes_unref(bytes);
    // Take whatever else has already arrived, so a large body needs few round trips.
    if (size > 0) take_arrived(ex.body.get(), out);
    if (size == 0) {
      host_.resources.remove(p.rid);
      g_input_stream_close(ex.body.get(), nullptr, nullptr);
      ex.body.reset();
      p.reply.resolve(json::binary({1}));
      return;
    }
    out.push_back(0);
    p.reply.resolve(json::binary(std::move(out)));
  }

  void cancel(const json& args, const Responder& reply) {
    host_.resources.close(arg_handle(args, "rid"));
    reply.resolve(nullptr);
  }

 private:
  // A request answered over the loopback server: sent as soon as it is created, its answer
  // waits for the page's fetch of its one-time address, which then takes status and headers (in
  // one answer header) and the body as it arrives.
  struct Relay {
    std::shared_ptr<HttpService> service;
    std::shared_ptr<Exchange> ex;
    std::uint32_t rid;
    std::string failure;               // the send failed with this text
    SoupServerMessage* msg = nullptr;  // the page's fetch, once it came; the server's, valid until "finished"
    bool sending = false;
    bool reading = false;
    bool finished = false;   // the page's fetch is over: answered whole, or gone
    bool complete = false;   // the whole answer went out
    std::size_t unsent = 0;  // appended, not yet written to the page
    std::deque<std::size_t> pieces;
    goffset length = -1;        // announced to the page; -1: chunked
    std::uint64_t relayed = 0;  // appended in all
    gulong finished_id = 0, wrote_id = 0;
    GSource* watch = nullptr;  // the page's connection, for its going away
    void unwatch() {
      if (watch) g_source_destroy(watch), g_source_unref(std::exchange(watch, nullptr));
    }
    ~Relay() {
      unwatch();
      if (msg) {
        g_signal_handler_disconnect(msg, finished_id);
        g_signal_handler_disconnect(msg, wrote_id);
      }
    }
  };
  // Upstream is read ahead of the page by at most this much.
  static constexpr std::size_t kRelayWindow = 2 * kMaxBodyPiece;
  static constexpr std::size_t kRelayPiece = 64 * 1024;

  void start_relay(const std::shared_ptr<Exchange>& ex, std::uint32_t rid) {
    auto r = std::make_shared<Relay>();
    r->service = shared_from_this();
    r->ex = ex;
    r->rid = rid;
    relays_.push_back(r);
    // Closed before the page came for it (cancelled, expired, the host closing): let it go.
    ex->on_close = [this, weak = std::weak_ptr<Relay>(r)] {
      if (auto relay = weak.lock(); relay && !relay->msg) drop_relay(relay);
    };
    ex->sent = true;
    watch_redirections(*ex);
    r->sending = true;
    soup_session_send_async(
        ex->session.get(), ex->message.get(), G_PRIORITY_DEFAULT, ex->cancellable.get(),
        [](GObject* source, GAsyncResult* res, gpointer data) {
          std::shared_ptr<Relay> r = std::move(*static_cast<std::shared_ptr<Relay>*>(data));
          delete static_cast<std::shared_ptr<Relay>*>(data);
          GError* error = nullptr;
          GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), res, &error);
          r->sending = false;
          r->service->relay_sent(r, stream, error);
        },
        new std::shared_ptr<Relay>(r));
  }

  void relay_sent(const std::shared_ptr<Relay>& r, GInputStream* stream, GError* error) {
    if (error)
      r->failure = send_failure(*r->ex, error);
    else
      r->ex->body.reset(stream);
    if (r->msg) return answer_page(r);
    // Nobody has come for it yet: it waits, unless it was closed meanwhile.
    if (g_cancellable_is_cancelled(r->ex->cancellable.get())) drop_relay(r);
  }

  // The page's fetch of a loopback address.
  void relay(SoupServerMessage* msg, const std::string& token) {
    loopback_->allow_page(msg);
    const auto rid = host_.resources.find<Exchange>([&](const Exchange& e) { return e.token == token; });
    std::shared_ptr<Relay> r;
    for (const auto& candidate : relays_)
      if (rid && candidate->rid == rid && !candidate->msg) r = candidate;
    if (!r || g_cancellable_is_cancelled(r->ex->cancellable.get())) {
      // Unknown, used, expired or cancelled: the same answer for each.
      soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
      return;
    }
    // Taken: the handle goes, and from now on the page's connection stands for the request.
    r->ex->token.clear();
    r->ex->on_close = nullptr;
    host_.resources.remove(rid);
    r->msg = msg;
    r->finished_id = g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer d) {
                                        auto* relay = static_cast<Relay*>(d);
                                        relay->service->page_finished(relay);
                                      }),
                                      r.get());
    r->wrote_id = g_signal_connect(msg, "wrote-chunk", G_CALLBACK(+[](SoupServerMessage*, gpointer d) {
                                     auto* relay = static_cast<Relay*>(d);
                                     if (relay->pieces.empty()) return;
                                     relay->unsent -= relay->pieces.front();
                                     relay->pieces.pop_front();
                                     relay->service->relay_next(relay->service->live_relay(relay));
                                   }),
                                   r.get());
    watch_page(r);
    soup_server_message_pause(msg);
    if (!r->sending) answer_page(r);
  }

  // The server does not look at a connection while it waits for the body to send: a page that
  // closes it (an aborted fetch) is seen here, and stops the request and its body at once.
  void watch_page(const std::shared_ptr<Relay>& r) {
    GSocket* socket = soup_server_message_get_socket(r->msg);
    if (!socket) return;
    r->watch = g_socket_create_source(socket, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
    g_source_set_callback(r->watch, G_SOURCE_FUNC(+[](GSocket* socket, GIOCondition, gpointer d) -> gboolean {
                            auto* relay = static_cast<Relay*>(d);
                            char byte;
                            const ssize_t n = recv(g_socket_get_fd(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
                            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                              return G_SOURCE_CONTINUE;
                            // Anything sent after a GET is the server's to read once this answer is done.
                            if (n > 0) {
                              g_source_unref(std::exchange(relay->watch, nullptr));
                              return G_SOURCE_REMOVE;
                            }
                            relay->service->page_gone(relay);
                            return G_SOURCE_REMOVE;
                          }),
                          r.get(), nullptr);
    g_source_attach(r->watch, nullptr);
  }

  void page_gone(Relay* raw) {
    auto r = live_relay(raw);
    if (!r) return;
    if (r->watch) g_source_unref(std::exchange(r->watch, nullptr));  // its callback is returning G_SOURCE_REMOVE
    g_cancellable_cancel(r->ex->cancellable.get());
    break_page(r);
  }

  void page_finished(Relay* raw) {
    auto r = live_relay(raw);
    if (!r) return;
    r->unwatch();
    r->finished = true;
    // A page that went away (an abort, a closed window) stops the request and its body.
    if (!r->complete) g_cancellable_cancel(r->ex->cancellable.get());
    g_signal_handler_disconnect(r->msg, r->finished_id);
    g_signal_handler_disconnect(r->msg, r->wrote_id);
    r->msg = nullptr;
    drop_relay(r);
  }

  void answer_page(const std::shared_ptr<Relay>& r) {
    SoupServerMessage* msg = r->msg;
    auto& ex = *r->ex;
    if (!r->failure.empty() || !ex.body) {
      gchar* text = g_uri_escape_string(r->failure.empty() ? kCancelled : r->failure.c_str(), nullptr, FALSE);
      soup_message_headers_replace(soup_server_message_get_response_headers(msg), kLoopbackErrorHeader, text);
      g_free(text);
      soup_server_message_set_status(msg, SOUP_STATUS_BAD_GATEWAY, nullptr);
      r->complete = true;
      soup_server_message_unpause(msg);
      return;
    }
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    gchar* answer = g_uri_escape_string(answer_of(ex).dump().c_str(), nullptr, FALSE);
    soup_message_headers_replace(headers, kLoopbackAnswerHeader, answer);
    g_free(answer);
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    // A HEAD's answer announces a length it does not send.
    if (status_has_no_body(soup_message_get_status(ex.message.get())) ||
        soup_message_get_method(ex.message.get()) == SOUP_METHOD_HEAD) {
      g_input_stream_close(ex.body.get(), nullptr, nullptr);
      ex.body.reset();
      r->complete = true;
      soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_STATIC, "", 0);
      soup_server_message_unpause(msg);
      return;
    }
    soup_message_headers_set_content_type(headers, "application/octet-stream", nullptr);
    // The body goes framed as it came: with its length when that is known (the page's web view
    // then takes it as fast as from the server itself), else in chunks.
    r->length = announced_length(ex.message.get());
    if (r->length >= 0)
      soup_message_headers_set_content_length(headers, r->length);
    else
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_body_set_accumulate(soup_server_message_get_response_body(msg), FALSE);
    soup_server_message_unpause(msg);
    relay_next(r);
  }

  void relay_next(const std::shared_ptr<Relay>& r) {
    if (!r || r->finished || r->complete || r->reading || r->unsent >= kRelayWindow || !r->ex->body) return;
    r->reading = true;
    g_input_stream_read_bytes_async(
        r->ex->body.get(), kRelayPiece, G_PRIORITY_DEFAULT, r->ex->cancellable.get(),
        [](GObject* source, GAsyncResult* res, gpointer data) {
          std::shared_ptr<Relay> r = std::move(*static_cast<std::shared_ptr<Relay>*>(data));
          delete static_cast<std::shared_ptr<Relay>*>(data);
          GError* error = nullptr;
          GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), res, &error);
          r->reading = false;
          r->service->relay_piece(r, bytes, error);
        },
        new std::shared_ptr<Relay>(r));
  }

  void relay_piece(const std::shared_ptr<Relay>& r, GBytes* bytes, GError* error) {
    if (error) {
      g_error_free(error);
      return break_page(r);
    }
    if (r->finished) {
      g_bytes_unref(bytes);
      return drop_relay(r);
    }
    SoupMessageBody* body = soup_server_message_get_response_body(r->msg);
    const gsize size = g_bytes_get_size(bytes);
    if (size == 0) {
      g_bytes_unref(bytes);
      // A body that ends before its announced length is broken, however quietly it ended.
      if (r->length >= 0 && r->relayed != static_cast<std::uint64_t>(r->length)) return break_page(r);
      g_input_stream_close(r->ex->body.get(), nullptr, nullptr);
      r->ex->body.reset();
      r->complete = true;
      soup_message_body_complete(body);
      soup_server_message_unpause(r->msg);
      return;  // "finished" lets it go once the page has it all
    }
    // With whatever else has already arrived: fewer, larger pieces for the page's side.
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, nullptr));
    auto* piece = new std::vector<std::uint8_t>(data, data + size);
    g_bytes_unref(bytes);
    take_arrived(r->ex->body.get(), *piece);
    const std::size_t length = piece->size();
    GBytes* out = g_bytes_new_with_free_func(
        piece->data(), length, [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, piece);
    soup_message_body_append_bytes(body, out);
    g_bytes_unref(out);
    r->unsent += length;
    r->relayed += length;
    r->pieces.push_back(length);
    soup_server_message_unpause(r->msg);
    relay_next(r);
  }

  // The body broke: the page's read must fail, never end as if whole, so its connection goes
  // without the rest.
  void break_page(const std::shared_ptr<Relay>& r) {
    r->ex->body.reset();
    r->unwatch();
    if (!r->finished && r->msg) {
      SoupServerMessage* msg = std::exchange(r->msg, nullptr);
      g_signal_handler_disconnect(msg, r->finished_id);
      g_signal_handler_disconnect(msg, r->wrote_id);
      r->finished = true;
      if (GIOStream* io = soup_server_message_steal_connection(msg)) {
        g_io_stream_close(io, nullptr, nullptr);
        g_object_unref(io);
      }
    }
    drop_relay(r);
  }

  std::shared_ptr<Relay> live_relay(const Relay* raw) const {
    for (const auto& r : relays_)
      if (r.get() == raw) return r;
    return nullptr;
  }
  // Forgets a relay with nothing of its own in flight (a pending call lets it go when it returns).
  void drop_relay(const std::shared_ptr<Relay>& r) {
    if (!r || r->sending || r->reading) return;
    if (r->ex->body && !r->complete) g_cancellable_cancel(r->ex->cancellable.get());
    std::erase(relays_, r);
  }

  void watch_redirections(Exchange& ex) {
    if (ex.max_redirections <= 0) return;
    g_signal_connect(ex.message.get(), "restarted", G_CALLBACK(+[](SoupMessage* msg, gpointer data) {
                       auto* e = static_cast<Exchange*>(data);
                       const auto status = soup_message_get_status(msg);
                       if (SOUP_STATUS_IS_REDIRECTION(status) && ++e->redirections > e->max_redirections) {
                         e->too_many_redirections = true;
                         g_cancellable_cancel(e->cancellable.get());
                       }
                     }),
                     &ex);
  }

  // The error text of a failed send (and frees the error).
  static std::string send_failure(const Exchange& ex, GError* error) {
    std::string text = ex.too_many_redirections
                           ? "too many redirections (more than " + std::to_string(ex.max_redirections) + ")"
                       : g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? kCancelled
                                                                                  : error->message;
    g_error_free(error);
    return text;
  }

  // Status, status text, final address and headers of an answer that has arrived.
  static json answer_of(const Exchange& ex) {
    SoupMessage* msg = ex.message.get();
    json headers = json::array();
    SoupMessageHeadersIter iter;
    const char *name, *value;
    soup_message_headers_iter_init(&iter, soup_message_get_response_headers(msg));
    while (soup_message_headers_iter_next(&iter, &name, &value)) headers.push_back(json::array({name, value}));
    gchar* final_url = g_uri_to_string(soup_message_get_uri(msg));
    json result = {{"status", soup_message_get_status(msg)},
                   {"statusText", soup_message_get_reason_phrase(msg) ? soup_message_get_reason_phrase(msg) : ""},
                   {"url", final_url},
                   {"headers", std::move(headers)}};
    g_free(final_url);
    return result;
  }

  std::string too_many_bodies() const {
    return "too many unread response bodies (" + std::to_string(limits_.max_bodies) + "): read or close them first";
  }
  SoupSession* new_session() const {
    return soup_session_new_with_options("user-agent", "Zenlora/1.1.0", "max-conns-per-host",
                                         limits_.max_conns_per_host, "max-conns", 4 * limits_.max_conns_per_host,
                                         "timeout", limits_.io_timeout_s, nullptr);
  }
  SoupSession* shared_session() {
    if (!session_) session_.reset(new_session());
    return session_.get();
  }

  HostContext& host_;
  HttpLimits limits_;
  UrlScope scope_;
  GPtr<SoupSession> session_;
  std::unique_ptr<LoopbackServer> loopback_;
  std::vector<std::shared_ptr<Relay>> relays_;
};

}  // namespace

GInputStream* take_response_body(HostContext& host, const std::string& token) {
  if (token.empty()) return nullptr;
  const auto rid = host.resources.find<BodyHandle>([&](const BodyHandle& h) { return h.token == token; });
  auto handle = rid ? host.resources.get<BodyHandle>(rid) : nullptr;
  if (!handle) return nullptr;
  auto& ex = *handle->exchange;
  host.resources.remove(rid);
  if (ex.reading || !ex.body || g_cancellable_is_cancelled(ex.cancellable.get())) return nullptr;
  return G_INPUT_STREAM(g_object_ref(ex.body.get()));
}

bool register_http_service(Dispatcher& dispatcher, HostContext& host) {
  return register_http_service(dispatcher, host, {});
}

bool register_http_service(Dispatcher& dispatcher, HostContext& host, const HttpLimits& limits) {
  auto service = std::make_shared<HttpService>(host, limits);
  dispatcher.add_operation(op::kHttpCreate, [service](const json& a, const Responder& r) { service->create(a, r); });
  dispatcher.add_operation(op::kHttpSend, [service](const json& a, const Responder& r) { service->send(a, r); });
  dispatcher.add_operation(op::kHttpReadBody,
                           [service](const json& a, const Responder& r) { service->read_body(a, r); });
  dispatcher.add_operation(op::kHttpCancel, [service](const json& a, const Responder& r) { service->cancel(a, r); });
  dispatcher.add_operation(op::kHttpCancelBody,
                           [service](const json& a, const Responder& r) { service->cancel(a, r); });
  return service->loopback_listening();
}

}  // namespace zenlora
