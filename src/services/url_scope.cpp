/*
 * Decides whether a web address may be requested, by parsing it with GLib and then comparing its
 * text with a list of glob patterns, where the first match is enough.
 */
#include "services/url_scope.hpp"

#include <glib.h>

#include <cstring>

namespace zenlora {

bool glob_match(const std::string& pattern, const std::string& text) {
  std::size_t p = 0, t = 0;
  // Iterative matcher with backtracking to the last star.
  std::size_t star_p = std::string::npos, star_t = 0;
  bool star_any = false;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_any = p + 1 < pattern.size() && pattern[p + 1] == '*';
      p += star_any ? 2 : 1;
      star_p = p;
      star_t = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star_p != std::string::npos && (star_any || text[star_t] != '/')) {
      p = star_p;
      t = ++star_t;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

UrlScope UrlScope::for_api(const std::string& api_base_url) {
  std::vector<std::string> patterns;
  if (GUri* u = g_uri_parse(api_base_url.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    // The empty path and null parts drop any path, query or user info of the base address; a port
    // of -1 is left out.
    gchar* origin = g_uri_join(G_URI_FLAGS_NONE, g_uri_get_scheme(u), nullptr, g_uri_get_host(u), g_uri_get_port(u), "",
                               nullptr, nullptr);
    patterns.push_back(std::string(origin) + "/**");
    g_free(origin);
    g_uri_unref(u);
  }
  patterns.push_back("https://**");
  patterns.push_back("http://**");
  return UrlScope(std::move(patterns));
}

bool UrlScope::allows(const std::string& url) const {
  GUri* u = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!u) return false;
  const char* scheme = g_uri_get_scheme(u);
  const char* host = g_uri_get_host(u);
  const bool web =
      (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) && host && *host;
  // Schemes are case-insensitive; the patterns are written in lower case.
  std::string normalized = url;
  // Only the scheme is lowered; host and path still compare case-sensitively.
  for (std::size_t i = 0; i < std::strlen(scheme) && i < normalized.size(); ++i)
    normalized[i] = g_ascii_tolower(normalized[i]);
  // Released only now, because scheme and host point into it.
  g_uri_unref(u);
  if (!web) return false;
  for (const auto& p : patterns_)
    if (glob_match(p, normalized)) return true;
  return false;
}

}  // namespace zenlora
