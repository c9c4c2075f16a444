// A stand-in for the desktop's settings portal on a test's private session bus, started by D-Bus
// activation: answers org.freedesktop.appearance color-scheme with the value given as the only
// argument, and on SIGUSR1 switches between dark (1) and light (2) and says so with SettingChanged.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdlib>

namespace {

// GDBus checks incoming calls against this description before it passes them on, so on_call can
// unpack two strings without looking at their types first.
constexpr const char* kXml = R"(<node><interface name="org.freedesktop.portal.Settings">
  <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  <property name="version" type="u" access="read"/>
</interface></node>)";

// Set from the argument, switched by SIGUSR1 and read by the method calls. All of this runs on the
// one main loop, so it needs no lock.
guint32 scheme = 0;
GDBusConnection* connection = nullptr;

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer) {
  const gchar *ns = nullptr, *key = nullptr;
  // The "&s" form borrows the strings from params, so they must not be freed and last only as long
  // as the call.
  g_variant_get(params, "(&s&s)", &ns, &key);
  if (g_strcmp0(ns, "org.freedesktop.appearance") != 0 || g_strcmp0(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
    return;
  }
  GVariant* value = g_variant_new_uint32(scheme);
  // Read wraps the number in one variant more than ReadOne does; the reply's own "(v)" adds the
  // other in both cases.
  if (g_strcmp0(method, "Read") == 0) value = g_variant_new_variant(value);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

// The description has a single property, so the name need not be looked at.
GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) {
  return g_variant_new_uint32(2);
}

}  // namespace

int main(int argc, char** argv) {
  // A text that is no number becomes 0, the same as no argument.
  scheme = argc > 1 ? static_cast<guint32>(std::atoi(argv[1])) : 0;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
  // Static storage lets the lambda below use it without a capture, which it could not have and
  // still convert to a plain C callback.
  static const GDBusInterfaceVTable vtable = {on_call, on_property, nullptr, {}};
  g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection* c, const gchar*, gpointer d) {
        connection = c;
        // Registered as soon as the bus is reached and before the name is requested, so a client
        // that D-Bus activation kept waiting finds the object there on its first call.
        g_dbus_connection_register_object(c, "/org/freedesktop/portal/desktop",
                                          static_cast<GDBusNodeInfo*>(d)->interfaces[0], &vtable, nullptr, nullptr,
                                          nullptr);
      },
      nullptr, [](GDBusConnection*, const gchar*, gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); }, info,
      nullptr);
  g_unix_signal_add(
      SIGUSR1,
      +[](gpointer) -> gboolean {
        // Anything but 1 becomes 1, so a start at 0 turns dark on the first signal, then light,
        // then dark again.
        scheme = scheme == 1 ? 2 : 1;
        // A signal may come before the bus is reached. The new value is kept all the same and
        // answers later reads.
        if (connection)
          g_dbus_connection_emit_signal(
              connection, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
              "SettingChanged",
              g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)),
              nullptr);
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  g_unix_signal_add(
      SIGTERM,
      +[](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  return 0;
}
