#include "shell/scheme.hpp"

#include <string>

#include "app/records.hpp"

namespace zenlora {

namespace {

void finish_status(WebKitURISchemeRequest* request, int status, const char* text) {
  GInputStream* empty = g_memory_input_stream_new();
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
  webkit_uri_scheme_response_set_status(response, status, text);
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(empty);
}

struct Served {
  const DocumentTable& table;
  BodySource bodies;
};

// A body goes only to the page's own read: a POST fetch carrying the request header below,
// which a navigation, an image, a form or a link can never send, and no Origin but the
// program's (WebKit sends none for the page's own requests; a foreign or sandboxed frame's, such
// as "null", is refused). Anything else is refused before the token is looked at, so it cannot
// use a body up.
bool is_page_read(WebKitURISchemeRequest* request) {
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0) return false;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers || g_strcmp0(soup_message_headers_get_one(headers, kBodyReadHeader), kBodyReadValue) != 0) return false;
  const char* origin = soup_message_headers_get_one(headers, "Origin");
  return !origin || g_strcmp0(origin, kOrigin) == 0;
}

// The root document may run scripts from the program's own scheme only (no inline or injected
// ones), and holds no frames or plug-ins: a same-origin frame would reach the page's bridge.
constexpr const char* kContentSecurityPolicy =
    "script-src zenlora://app; object-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

void serve_body(WebKitURISchemeRequest* request, const Served& served, const std::string& token) {
  GInputStream* stream = served.bodies && is_page_read(request) ? served.bodies(token) : nullptr;
  if (!stream) {
    finish_status(request, 404, "Not Found");
    return;
  }
  // WebKit reads the open network stream itself: no copy, no bridge round trips.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, -1);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& served = *static_cast<const Served*>(data);
  const auto& table = served.table;
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  const bool our_host = uri && g_strcmp0(g_uri_get_host(uri), "app") == 0;
  std::string path = uri ? g_uri_get_path(uri) : "";
  if (uri) g_uri_unref(uri);
  if (our_host && path.rfind(kBodyPath, 0) == 0) {
    serve_body(request, served, path.substr(std::string(kBodyPath).size()));
    return;
  }

  const PackedDocument* doc = our_host ? table.lookup(path) : nullptr;
  if (!doc) {
    finish_status(request, 404, "Not Found");
    return;
  }
  auto content = decompress(*doc);
  if (!content) {
    finish_status(request, 500, "Corrupt packed document");
    return;
  }
  const gsize size = content->size();
  auto* owned = new std::string(std::move(*content));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, doc->mime_type);
  if (g_str_has_prefix(doc->mime_type, "text/html")) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_private_scheme(WebKitWebContext* context, const DocumentTable& table, BodySource bodies) {
  webkit_web_context_register_uri_scheme(context, kScheme, on_request, new Served{table, std::move(bodies)},
                                         [](gpointer p) { delete static_cast<Served*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace zenlora
