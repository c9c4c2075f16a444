/*
 * Builds the two GTK objects of the shell: the web view, set up from the window record, and the
 * toplevel window that holds it. The view comes first, because create_window takes it as an
 * argument and packs it. Its background is painted light at once and then kept in step with GTK's
 * dark setting for as long as the view lives. Neither function shows anything, so that step is the
 * caller's. The icon is a separate step on a finished window and leaves it unchanged when no
 * picture can be had.
 */
#include "shell/window.hpp"

#include "shell/drawing.hpp"

namespace zenlora {

namespace {

// The loading screen's page colour: what the window shows before the root document's first paint,
// so that it never flashes white on its way to the loading screen. A dark desktop gets the dark
// set's page colour (tailwind.config.js), also when it turns dark later.
constexpr GdkRGBA kPageColour{0xF3 / 255.0, 0xF4 / 255.0, 0xFF / 255.0, 1.0};
constexpr GdkRGBA kDarkPageColour{0x0E / 255.0, 0x10 / 255.0, 0x22 / 255.0, 1.0};

// Shaped as a notify handler so that the signal and the direct call in create_web_view share it.
// The property is read afresh and the GParamSpec is never looked at, so that call can pass null.
void follow_page_colour(GtkSettings* settings, GParamSpec*, gpointer view) {
  gboolean dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), dark ? &kDarkPageColour : &kPageColour);
}

}  // namespace

WebKitWebView* create_web_view(const WindowRecord& record, const WebViewOptions& options) {
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", record.developer_tools ? TRUE : FALSE, "javascript-can-open-windows-automatically",
      FALSE, "enable-back-forward-navigation-gestures", FALSE, nullptr);
  if (!gpu_render_node_present())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", options.context,
                                            "user-content-manager", options.content, "settings", settings,
                                            "is-controlled-by-automation", options.controlled_by_automation, nullptr));
  // The view holds its own reference to the settings, so the one from their creation is given up
  // here.
  g_object_unref(settings);
  // This light colour stays when there is no default GtkSettings to ask.
  webkit_web_view_set_background_color(view, &kPageColour);
  if (GtkSettings* gtk = gtk_settings_get_default()) {
    follow_page_colour(gtk, nullptr, view);
    // GtkSettings outlives the view; connecting through the view object drops the handler when the
    // view is finalized, so it never runs on a dead pointer.
    g_signal_connect_object(gtk, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(follow_page_colour), view,
                            static_cast<GConnectFlags>(0));
  }
  return view;
}

void set_window_icon(GtkWindow* window, const DocumentTable& documents) {
  const PackedDocument* icon = documents.find("/favicon.png");
  if (!icon) return;
  auto png = decompress(*icon);
  if (!png) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    // The pixbuf belongs to the loader. The window takes its own reference, so the icon survives
    // the unref below.
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

GtkWindow* create_window(const WindowRecord& record, WebKitWebView* view) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!widget) return nullptr;
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, record.title.c_str());
  gtk_window_set_default_size(window, record.width, record.height);
  GdkGeometry geometry{};
  geometry.min_width = record.min_width;
  geometry.min_height = record.min_height;
  // The mask names the minimum size alone, so the zeros in the other geometry fields are not
  // applied as hints.
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, record.resizable);
  gtk_window_set_decorated(window, record.decorations);
  // No position: the window system places it.
  gtk_window_set_position(window, record.centered ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  return window;
}

}  // namespace zenlora
