#include "services/http_request.hpp"

#include <glib.h>

#include <stdexcept>

#include "shell/bridge_message.hpp"

namespace zenlora {

namespace {

using json = nlohmann::json;

// Methods that would turn the service into something else than a request and its answer.
bool is_refused_method(const std::string& method) { return g_ascii_strcasecmp(method.c_str(), "CONNECT") == 0; }

std::string text_arg(const json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) throw std::invalid_argument(std::string("missing text argument ") + name);
  return it->get<std::string>();
}

// A whole number of the arguments held to [lo, hi]; nullopt when absent or not a number. A
// fraction or a number past an int's range is clamped, never converted as it stands.
std::optional<int> clamped_int(const json& args, const char* name, int lo, int hi) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (v != v) return std::nullopt;  // NaN cannot come from JSON, but a binary value might be read as one
  if (v <= lo) return lo;
  if (v >= hi) return hi;
  return static_cast<int>(v);
}

std::string proxy_of(const json& args) {
  auto p = args.find("proxy");
  if (p == args.end()) return "";
  if (p->is_string()) return p->get<std::string>();
  if (!p->is_object()) return "";
  auto all = p->find("all");
  if (all == p->end()) return "";
  if (all->is_string()) return all->get<std::string>();
  if (all->is_object())
    if (auto url = all->find("url"); url != all->end() && url->is_string()) return url->get<std::string>();
  return "";
}

}  // namespace

bool is_http_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!g_ascii_isalnum(c) && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  return true;
}

HttpRequestSpec read_http_request(const json& args) {
  if (!args.is_object()) throw std::invalid_argument("the request's arguments must be an object");
  HttpRequestSpec spec;
  spec.method = text_arg(args, "method");
  spec.url = text_arg(args, "url");
  if (!is_http_token(spec.method) || is_refused_method(spec.method))
    throw std::invalid_argument("invalid method " + spec.method);

  if (auto h = args.find("headers"); h != args.end() && !h->is_null()) {
    if (!h->is_array()) throw std::invalid_argument("headers must be [name, value] text pairs");
    for (const auto& pair : *h) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        throw std::invalid_argument("headers must be [name, value] text pairs");
      const auto& name = pair[0].get_ref<const std::string&>();
      const auto& value = pair[1].get_ref<const std::string&>();
      // A line break would smuggle a header of its own.
      if (!is_http_token(name) || value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw std::invalid_argument("invalid header " + name);
      spec.headers.emplace_back(name, value);
    }
  }

  if (auto b = args.find("body"); b != args.end() && !b->is_null()) {
    if (b->is_binary()) {
      const auto& v = b->get_binary();
      spec.body.assign(v.begin(), v.end());
    } else if (b->is_string()) {  // base64, when the caller could not send bytes
      auto raw = decode_base64(b->get_ref<const std::string&>());
      if (!raw) throw std::invalid_argument("body is not valid Base64");
      spec.body = std::move(*raw);
    } else {
      throw std::invalid_argument("body must be bytes");
    }
  }

  spec.max_redirections = clamped_int(args, "maxRedirections", 0, kMaxRedirectionsAsked);
  if (auto a = args.find("acceptInvalidCerts"); a != args.end() && a->is_boolean()) spec.accept_invalid_certs = *a;
  spec.proxy = proxy_of(args);
  spec.connect_timeout_ms = clamped_int(args, "connectTimeout", 0, kMaxConnectTimeoutMs).value_or(0);
  return spec;
}

}  // namespace zenlora
