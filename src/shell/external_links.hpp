#pragma once
// What may leave the window: only http, https, mailto and tel addresses, and only to the user's
// default handler. Everything else stays inside, and the web view never leaves the private scheme.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace zenlora {

// http://, https://, mailto: or tel: (case-insensitive scheme), with something after it.
bool is_external_address(const std::string& url);

// The click rule added to every document: a click on a link to an external address, whatever its
// target, is cancelled and handed to the native side (from the top frame, which holds the bridge).
const char* external_link_script();

using OpenExternal = std::function<void(const std::string& url)>;

// Keeps every frame on the private scheme; window.open and _blank navigations to external
// addresses go to open_external instead of a new window.
void guard_navigation(WebKitWebView* view, OpenExternal open_external);

}  // namespace zenlora
