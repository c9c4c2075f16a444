// The HTTP service's request checks with any arguments: a request is read or refused with
// std::invalid_argument, never anything else; what is read holds to the rules (a token method and
// never CONNECT, header names that are tokens, values without line breaks, numbers in range).
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "services/http_request.hpp"
#include "services/url_scope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const zenlora::UrlScope scope = zenlora::UrlScope::for_api("https://api.example.ng/api/v1");
  const auto args = nlohmann::json::parse(data, data + size, nullptr, false);
  if (args.is_discarded()) return 0;
  zenlora::HttpRequestSpec spec;
  try {
    spec = zenlora::read_http_request(args);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  (void)scope.allows(spec.url);
  if (!zenlora::is_http_token(spec.method) || g_ascii_strcasecmp(spec.method.c_str(), "CONNECT") == 0) abort();
  for (const auto& [name, value] : spec.headers)
    if (!zenlora::is_http_token(name) || value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) abort();
  if (spec.max_redirections && (*spec.max_redirections < 0 || *spec.max_redirections > zenlora::kMaxRedirectionsAsked))
    abort();
  if (spec.connect_timeout_ms < 0 || spec.connect_timeout_ms > zenlora::kMaxConnectTimeoutMs) abort();
  return 0;
}
