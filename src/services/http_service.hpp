#pragma once
// The native HTTP service on libsoup 3: requests the web view's own networking may not make
// (the client's origin is the private scheme, never the API server's).
#include <cstdint>
#include <set>

namespace zenlora {

// Statuses whose answer has no body to read.
inline bool status_has_no_body(unsigned status) {
  return status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

// Largest piece handed over per read: big enough to keep bridge round trips few for a large
// body, small enough that a slow body still streams.
inline constexpr std::size_t kMaxBodyPiece = 1 << 20;

}  // namespace zenlora
