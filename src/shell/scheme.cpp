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

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& table = *static_cast<const DocumentTable*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  const bool our_host = uri && g_strcmp0(g_uri_get_host(uri), "app") == 0;
  std::string path = uri ? g_uri_get_path(uri) : "";
  if (uri) g_uri_unref(uri);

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

void register_private_scheme(WebKitWebContext* context, const DocumentTable& table) {
  webkit_web_context_register_uri_scheme(context, kScheme, on_request, const_cast<DocumentTable*>(&table), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace zenlora
