/*
 * Sends external links out of the program by two routes. In the page, a click script cancels the
 * click and calls external_open over the bridge; in the host, two signal handlers sharing one
 * Guard catch requests for a new window and pass external addresses to open_external. A plain
 * navigation to an external address is just dropped here, so ordinary links depend on the script.
 * The script has its own pattern for the schemes, so a change to the list in is_external_address
 * must be made there too.
 */
#include "shell/external_links.hpp"

#include <algorithm>
#include <cctype>

#include "shell/permissions.hpp"

namespace zenlora {

bool is_external_address(const std::string& url) {
  static const char* kPrefixes[] = {"http://", "https://", "mailto:", "tel:"};
  std::string lower = url.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* p : kPrefixes) {
    const std::string prefix = p;
    // The size test refuses a bare scheme: "tel:" has 4 characters and fails, "tel:1" has 5 and
    // passes.
    if (lower.rfind(prefix, 0) == 0 && url.size() > prefix.size()) return true;
  }
  return false;
}

// The listener sits on the document and runs as the click bubbles up, so a page handler that
// cancelled the click first keeps its say. Climbing the parents makes a click on an icon inside a
// link count as a click on the link.
const char* external_link_script() {
  return R"JS((() => {
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented) return;
    let el = event.target;
    while (el && !(el.nodeName && el.nodeName.toUpperCase() === 'A')) el = el.parentElement;
    // Every link to the web, mail or telephone goes to the desktop, with or without a _blank
    // target (in any case): the window itself never leaves the program's own documents.
    if (!el) return;
    const url = el.href || '';
    if (!/^(https?:\/\/|mailto:|tel:)/i.test(url)) return;
    event.preventDefault();
    const bridge = window.__ZENLORA_BRIDGE__;
    if (bridge) bridge.invoke('external_open', { url }).catch((e) => console.error('[shell] cannot open link:', e));
  });
})();)JS";
}

namespace {

struct Guard {
  OpenExternal open_external;
};

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* guard = static_cast<Guard*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;  // responses: the default handling
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string uri = webkit_uri_request_get_uri(request);

  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // No second window ever: window.open and _blank links of external addresses go to the desktop.
    if (is_external_address(uri) && webkit_navigation_action_is_user_gesture(action)) guard->open_external(uri);
    // The request is dropped whether or not it was handed over; without a user gesture a script's
    // window.open opens nothing at all.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Empty frames (about:blank, srcdoc) carry no document of their own and cannot call the bridge.
  if (is_private_document(uri) || uri == "about:blank" || uri == "about:srcdoc") return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open asks for a new view directly: an external address goes to the desktop, and no
// second view is ever made.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* guard = static_cast<Guard*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri && is_external_address(uri) && webkit_navigation_action_is_user_gesture(action)) guard->open_external(uri);
  // Null tells WebKit that no view was made, so window.open yields no window.
  return nullptr;
}

}  // namespace

void guard_navigation(WebKitWebView* view, OpenExternal open_external) {
  auto* guard = new Guard{std::move(open_external)};
  // This connection owns the guard and deletes it when its closure goes. The "create" handler
  // below borrows the same pointer, so the two must stay connected together.
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(on_decide_policy), guard,
      [](gpointer p, GClosure*) { delete static_cast<Guard*>(p); }, GConnectFlags(0));
  g_signal_connect(view, "create", G_CALLBACK(on_create), guard);
}

}  // namespace zenlora
