#pragma once
// The checks of a request the client asks the HTTP service to make: its arguments as they come
// over the bridge, read into one plain record or refused with the reason. No network here.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zenlora {

// An HTTP token (RFC 9110): what method and header names are made of.
bool is_http_token(std::string_view text);

// The most redirections a request may ask to follow, and the longest connect time-out it may set.
inline constexpr int kMaxRedirectionsAsked = 20;
inline constexpr int kMaxConnectTimeoutMs = 10 * 60 * 1000;

struct HttpRequestSpec {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
  std::optional<int> max_redirections;  // absent: the session's own limit; 0: none followed
  bool accept_invalid_certs = false;
  std::string proxy;           // empty: the system's
  int connect_timeout_ms = 0;  // 0: the session's own
};

// Reads the arguments of a request (method, url, headers as [name, value] text pairs, body as
// bytes or Base64, and the optional settings); throws std::invalid_argument naming what is wrong.
// A method is a token and never CONNECT; a header name is a token and its value holds no line
// break or NUL; numbers are held to their ranges before they are used.
HttpRequestSpec read_http_request(const nlohmann::json& args);

}  // namespace zenlora
