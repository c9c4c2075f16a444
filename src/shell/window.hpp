#pragma once
// The one window: a GTK window whose whole surface is the web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/documents.hpp"
#include "app/records.hpp"

namespace zenlora {

struct WebViewOptions {
  WebKitWebContext* context;
  WebKitUserContentManager* content;
  bool controlled_by_automation;
};

WebKitWebView* create_web_view(const WindowRecord& record, const WebViewOptions& options);
// Null when the window cannot be made; the web view is packed into it.
GtkWindow* create_window(const WindowRecord& record, WebKitWebView* view);
// The window's icon, the packed favicon.png; without one (or unreadable) the window keeps the default.
void set_window_icon(GtkWindow* window, const DocumentTable& documents);

}  // namespace zenlora
