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

// Only the program's own page may read a body: a request from another origin (a sandboxed
// frame has the origin "null") is refused before the token is even looked at.
bool from_our_origin(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return !origin || g_strcmp0(origin, kOrigin) == 0;
}

void serve_body(WebKitURISchemeRequest* request, const Served& served, const std::string& token) {
  GInputStream* stream = served.bodies && from_our_origin(request) ? served.bodies(token) : nullptr;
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
