#include "services/http_service.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/host_context.hpp"
#include "services/http_request.hpp"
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
  void close() override { g_cancellable_cancel(cancellable.get()); }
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

void expire_unclaimed(HostContext& host, std::uint32_t rid, const std::shared_ptr<BodyHandle>& handle,
                      unsigned after_ms) {
  struct Expiry {
    HostContext& host;
    std::uint32_t rid;
    std::weak_ptr<BodyHandle> handle;
  };
  handle->expiry = g_timeout_add_full(
      G_PRIORITY_DEFAULT, after_ms,
      +[](gpointer d) -> gboolean {
        auto* e = static_cast<Expiry*>(d);
        if (auto h = e->handle.lock()) {
          h->expiry = 0;
          if (e->host.resources.get<BodyHandle>(e->rid) == h) e->host.resources.close(e->rid);
        }
        return G_SOURCE_REMOVE;
      },
      new Expiry{host, rid, handle}, [](gpointer d) { delete static_cast<Expiry*>(d); });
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
      : host_(host), limits_(limits), scope_(UrlScope::for_api(host.app.api_base_url)) {}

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
    if (ex->max_redirections > 0)
      g_signal_connect(ex->message.get(), "restarted", G_CALLBACK(+[](SoupMessage* msg, gpointer data) {
                         auto* e = static_cast<Exchange*>(data);
                         const auto status = soup_message_get_status(msg);
                         if (SOUP_STATUS_IS_REDIRECTION(status) && ++e->redirections > e->max_redirections) {
                           e->too_many_redirections = true;
                           g_cancellable_cancel(e->cancellable.get());
                         }
                       }),
                       ex.get());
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
      std::string text = ex.too_many_redirections
                             ? "too many redirections (more than " + std::to_string(ex.max_redirections) + ")"
                         : g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? kCancelled
                                                                                    : error->message;
      g_error_free(error);
      p.reply.reject(text);
      return;
    }
    ex.body.reset(stream);
    SoupMessage* msg = ex.message.get();
    const unsigned status = soup_message_get_status(msg);
    json headers = json::array();
    SoupMessageHeadersIter iter;
    const char *name, *value;
    soup_message_headers_iter_init(&iter, soup_message_get_response_headers(msg));
    while (soup_message_headers_iter_next(&iter, &name, &value)) headers.push_back(json::array({name, value}));
    gchar* final_url = g_uri_to_string(soup_message_get_uri(msg));
    json result = {{"status", status},
                   {"statusText", soup_message_get_reason_phrase(msg) ? soup_message_get_reason_phrase(msg) : ""},
                   {"url", final_url},
                   {"headers", std::move(headers)},
                   {"rid", 0}};
    g_free(final_url);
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
    if (size > 0 && G_IS_POLLABLE_INPUT_STREAM(ex.body.get()) &&
        g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(ex.body.get()))) {
      auto* pollable = G_POLLABLE_INPUT_STREAM(ex.body.get());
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

void register_http_service(Dispatcher& dispatcher, HostContext& host) { register_http_service(dispatcher, host, {}); }

void register_http_service(Dispatcher& dispatcher, HostContext& host, const HttpLimits& limits) {
  auto service = std::make_shared<HttpService>(host, limits);
  dispatcher.add_operation(op::kHttpCreate, [service](const json& a, const Responder& r) { service->create(a, r); });
  dispatcher.add_operation(op::kHttpSend, [service](const json& a, const Responder& r) { service->send(a, r); });
  dispatcher.add_operation(op::kHttpReadBody,
                           [service](const json& a, const Responder& r) { service->read_body(a, r); });
  dispatcher.add_operation(op::kHttpCancel, [service](const json& a, const Responder& r) { service->cancel(a, r); });
  dispatcher.add_operation(op::kHttpCancelBody,
                           [service](const json& a, const Responder& r) { service->cancel(a, r); });
}

}  // namespace zenlora
