#pragma once
// The native HTTP service on libsoup 3: requests the web view's own networking may not make
// (the client's origin is the private scheme, never the API server's).
#include <gio/gio.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "services/http_request.hpp"

namespace zenlora {

class Dispatcher;
struct HostContext;

// What one program may hold open at a time, and how long a silent server is waited for.
struct HttpLimits {
  unsigned io_timeout_s = 60;          // no byte from the server for this long: the request fails
  std::size_t max_requests = 64;       // created and not yet answered
  std::size_t max_bodies = 12;         // answered, body not yet read to its end or closed
  unsigned max_conns_per_host = 16;    // above max_bodies: unread bodies never take every connection
  unsigned unclaimed_body_ms = 60000;  // a body (or a loopback address) nobody asks for this long is closed
  bool loopback = true;                // offer answers over the loopback server (services/loopback_server.hpp)
};

// True when the loopback server listens: a request created with answerAt "loopback" is then
// answered at the one-time address that create returns beside its handle.
bool register_http_service(Dispatcher& dispatcher, HostContext& host, const HttpLimits& limits);

// The open stream of the body whose address ends in token, handed over once (the handle is gone
// then); null when no such body is waiting.
GInputStream* take_response_body(HostContext& host, const std::string& token);

// Statuses whose answer has no body to read.
inline bool status_has_no_body(unsigned status) {
  return status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

// Largest piece handed over per read: big enough to keep bridge round trips few for a large
// body, small enough that a slow body still streams.
inline constexpr std::size_t kMaxBodyPiece = 1 << 20;

}  // namespace zenlora
