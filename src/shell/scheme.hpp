#pragma once
// The private scheme zenlora://app/ that serves the packed documents from memory.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "app/documents.hpp"

namespace zenlora {

// Response bodies of the HTTP service are read by the page at zenlora://app/~body/<token>: the
// source hands over the open stream of that token once (null when unknown or already taken).
inline constexpr const char* kBodyPath = "/~body/";
// The mark of the page's own read of a body address (client/core/native/http.ts sends it).
inline constexpr const char* kBodyReadHeader = "X-Zenlora-Read";
inline constexpr const char* kBodyReadValue = "body";
using BodySource = std::function<GInputStream*(const std::string& token)>;

// Registers the scheme on the context and marks it secure and CORS-enabled, so the client's
// origin gets Web Storage and IndexedDB like any secure origin. The table must outlive the context.
void register_private_scheme(WebKitWebContext* context, const DocumentTable& table, BodySource bodies = {});

}  // namespace zenlora
