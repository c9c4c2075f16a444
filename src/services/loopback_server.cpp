/*
 * Listens on the IPv4 loopback address and passes each request that clears its checks, with the
 * token cut from its path, to the handler. start() binds the socket and records host and port in
 * authority_, which the checks and address() then rely on. libsoup calls early() once the headers
 * are in and serve() once the request is complete; both judge it through refusal(). Both callbacks
 * hold a raw pointer to this object, so the destructor disconnects the server before the members
 * go.
 */
#include "services/loopback_server.hpp"

#include <gio/gio.h>

#include <cstring>
#include <utility>

namespace zenlora {

namespace {

constexpr std::size_t kTokenLength = 32;

// Exactly 33 characters: the slash and 32 digits. Upper-case hex is refused, so a token has one
// spelling only.
bool is_token_path(const char* path) {
  if (!path || path[0] != '/' || std::strlen(path) != kTokenLength + 1) return false;
  for (std::size_t i = 1; i <= kTokenLength; ++i)
    if (!g_ascii_isdigit(path[i]) && !(path[i] >= 'a' && path[i] <= 'f')) return false;
  return true;
}

}  // namespace

LoopbackServer::LoopbackServer(std::string origin, Handler handler)
    : origin_(std::move(origin)), handler_(std::move(handler)) {}

std::unique_ptr<LoopbackServer> LoopbackServer::start(std::string origin, Handler handler) {
  std::unique_ptr<LoopbackServer> self(new LoopbackServer(std::move(origin), std::move(handler)));
  // No server header: nothing tells a local prober what answers here.
  self->server_ = soup_server_new("server-header", nullptr, nullptr);
  soup_server_add_early_handler(self->server_, nullptr, early, self.get(), nullptr);
  soup_server_add_handler(self->server_, nullptr, serve, self.get(), nullptr);
  // 127.0.0.1 only, at a port the system picks.
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* where = g_inet_socket_address_new(loopback, 0);
  g_object_unref(loopback);
  GError* error = nullptr;
  const bool listening = soup_server_listen(self->server_, where, SoupServerListenOptions(0), &error);
  g_object_unref(where);
  if (!listening) {
    g_error_free(error);
    return nullptr;
  }
  GSList* uris = soup_server_get_uris(self->server_);
  const int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  if (port <= 0) return nullptr;
  self->authority_ = "127.0.0.1:" + std::to_string(port);
  return self;
}

LoopbackServer::~LoopbackServer() {
  if (!server_) return;
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

// Neither callback calls this, so refusals leave without these headers. Replacing instead of
// appending keeps a repeated call from doubling a header.
void LoopbackServer::allow_page(SoupServerMessage* msg) const {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", origin_.c_str());
  soup_message_headers_replace(headers, "Access-Control-Expose-Headers",
                               (std::string(kLoopbackAnswerHeader) + ", " + kLoopbackErrorHeader).c_str());
  soup_message_headers_replace(headers, "Vary", "Origin");
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
}

// The first failed check decides: a POST gets 405 even with a well-formed token. g_strcmp0 accepts
// null, so a missing Host or Origin is a mismatch and gets 403.
unsigned LoopbackServer::refusal(SoupServerMessage* msg, const char* path) const {
  if (g_strcmp0(soup_server_message_get_method(msg), "GET") != 0) return SOUP_STATUS_METHOD_NOT_ALLOWED;
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  // A GET carries nothing; a body is refused unread.
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CHUNKED ||
      soup_message_headers_get_content_length(headers) > 0)
    return SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE;
  // The Host we listen on (a page elsewhere that rebinds a name to 127.0.0.1 sends its own), and
  // the program's page as the origin; neither is a secret, the token is.
  if (g_strcmp0(soup_message_headers_get_one(headers, "Host"), authority_.c_str()) != 0) return SOUP_STATUS_FORBIDDEN;
  if (g_strcmp0(soup_message_headers_get_one(headers, "Origin"), origin_.c_str()) != 0) return SOUP_STATUS_FORBIDDEN;
  GUri* uri = soup_server_message_get_uri(msg);
  // A query is refused as well: "/<token>?x=1" gets 404.
  if (!is_token_path(path) || (uri && g_uri_get_query(uri))) return SOUP_STATUS_NOT_FOUND;
  return 0;
}

void LoopbackServer::early(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
  const auto* self = static_cast<LoopbackServer*>(data);
  const unsigned status = self->refusal(msg, path);
  if (!status) return;
  // The connection goes with a refusal: a body it may carry is never read.
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
  // The non-zero status is also the mark by which serve() knows the request is already answered.
  soup_server_message_set_status(msg, status, nullptr);
}

void LoopbackServer::serve(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
  const auto* self = static_cast<LoopbackServer*>(data);
  if (soup_server_message_get_status(msg) != 0) return;  // refused early
  // Asked again so that the handler is reached only after a 0 from refusal(), which also proves
  // that path + 1 below is a whole token.
  if (const unsigned status = self->refusal(msg, path)) {
    soup_server_message_set_status(msg, status, nullptr);
    return;
  }
  self->handler_(msg, std::string(path + 1));
}

}  // namespace zenlora
