#pragma once
// The private scheme zenlora://app/ that serves the packed documents from memory.
#include <webkit2/webkit2.h>

#include "app/documents.hpp"

namespace zenlora {

// Registers the scheme on the context and marks it secure and CORS-enabled, so the client's
// origin gets Web Storage and IndexedDB like any secure origin. The table must outlive the context.
void register_private_scheme(WebKitWebContext* context, const DocumentTable& table);

}  // namespace zenlora
