/*
 * Keeps GTK's dark-theme setting in step with the desktop's choice, read over D-Bus. Following
 * starts by noting GTK's current setting and asking for the session bus; once that arrives, it
 * subscribes to changes and then reads the present value. Both the signal and the reply go through
 * the same conversion and end in apply. The callbacks share one Follower, which is never freed,
 * because a signal can come at any time.
 */
#include "shell/colour_scheme.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace zenlora {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

struct Follower {
  gboolean gtk_prefers_dark = FALSE;  // GTK's own setting, before the portal had its say
  GDBusConnection* bus = nullptr;     // kept: the subscription holds no reference of its own
  // Set before the retry with Read, so a second unknown-method error ends the attempts.
  bool tried_read = false;
};

// Uses the remembered GTK value, because the property itself is overwritten here: when the portal
// goes from dark back to no preference, the setting from the start returns.
void apply(Follower& f, ColourScheme scheme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  g_object_set(settings, "gtk-application-prefer-dark-theme", prefers_dark(scheme, f.gtk_prefers_dark), nullptr);
}

void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                gpointer data) {
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ssv)"))) return;
  // The two texts are borrowed from params, while value is a new reference that has to be
  // released.
  g_variant_get(params, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, kNamespace) == 0 && g_strcmp0(key, kKey) == 0)
    apply(*static_cast<Follower*>(data), colour_scheme_from_portal(value));
  g_variant_unref(value);
}

void read_setting(GDBusConnection* bus, Follower* f, const char* method);

void on_read(GObject* source, GAsyncResult* res, gpointer data) {
  auto* f = static_cast<Follower*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
  if (!reply) {
    // An older portal has only Read; no portal at all leaves GTK's own setting in place.
    const bool old_portal = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_error_free(error);
    if (old_portal && !f->tried_read) {
      f->tried_read = true;
      read_setting(G_DBUS_CONNECTION(source), f, "Read");
    }
    return;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  apply(*f, colour_scheme_from_portal(value));
  g_variant_unref(value);
  g_variant_unref(reply);
}

// Used for both method names, as they take the same arguments. After 5000 ms without a reply,
// on_read gets an error and the setting stays as it is.
void read_setting(GDBusConnection* bus, Follower* f, const char* method) {
  g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, method, g_variant_new("(ss)", kNamespace, kKey),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_read, f);
}

}  // namespace

// Takes its own reference and swaps it for the inner value at each step, so the caller's reference
// is untouched. A uint32 1 inside one variant takes one turn of the loop and gives dark; a value
// of another type gives no_preference.
ColourScheme colour_scheme_from_portal(GVariant* value) {
  if (!value) return ColourScheme::no_preference;
  GVariant* v = g_variant_ref(value);
  // Read wraps the value in one more variant than ReadOne.
  while (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  ColourScheme out = ColourScheme::no_preference;
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
    const guint32 n = g_variant_get_uint32(v);
    out = n == 1 ? ColourScheme::dark : n == 2 ? ColourScheme::light : ColourScheme::no_preference;
  }
  g_variant_unref(v);
  return out;
}

bool prefers_dark(ColourScheme portal, bool gtk_prefers_dark) {
  switch (portal) {
    case ColourScheme::dark:
      return true;
    case ColourScheme::light:
      return false;
    case ColourScheme::no_preference:
      break;
  }
  return gtk_prefers_dark;
}

void follow_desktop_colour_scheme() {
  auto* f = new Follower;  // lives as long as the program
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, "gtk-application-prefer-dark-theme", &f->gtk_prefers_dark, nullptr);
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* res, gpointer data) {
        auto* f = static_cast<Follower*>(data);
        f->bus = g_bus_get_finish(res, nullptr);
        if (!f->bus) return;  // no session bus: GTK's own setting stays
        // Subscribing before the read means that a change made between the two is not missed.
        g_dbus_connection_signal_subscribe(f->bus, kPortal, kSettings, "SettingChanged", kPortalPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_changed, f, nullptr);
        read_setting(f->bus, f, "ReadOne");
      },
      f);
}

}  // namespace zenlora
