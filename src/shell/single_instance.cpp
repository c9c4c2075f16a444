/*
 * Keeps one running copy per application id through the session bus, and helps a shutdown wait for
 * what it leaves behind. claim returns an object to keep for the life of the program, or null once
 * the running copy has been asked to raise its window. release gives the name back and polls the
 * bus until it is free. wait_for_child_processes polls /proc in the same manner, with a deadline
 * of the caller's choosing.
 */
#include "shell/single_instance.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zenlora {

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& application_id, bool& handed_over) {
  handed_over = false;
  GtkApplication* app = gtk_application_new(application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
    std::fprintf(stderr, "[shell] cannot claim %s on the session bus (%s); running without the one-copy guard\n",
                 application_id.c_str(), error ? error->message : "unknown error");
    if (error) g_error_free(error);
    g_object_unref(app);
    // A non-unique application does not claim the name, so the program still gets a usable object,
    // but later starts cannot find this copy.
    app = gtk_application_new(application_id.c_str(), G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(app), nullptr, nullptr);
  } else if (!g_application_get_dbus_connection(G_APPLICATION(app))) {
    // With no session bus GLib registers the application all the same, as a copy of its own.
    std::fprintf(stderr,
                 "[shell] cannot claim %s: there is no session bus to claim it on; running without the one-copy "
                 "guard\n",
                 application_id.c_str());
  } else if (g_application_get_is_remote(G_APPLICATION(app))) {
    std::fprintf(stderr, "[shell] Zenlora already runs; raising its window\n");
    g_application_activate(G_APPLICATION(app));
    // The request must leave before this process does.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app)))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(app);
    handed_over = true;
    return nullptr;
  }
  // The constructor is private, which rules out make_unique. The handler below keeps the raw
  // pointer, which stays valid when the unique_ptr is moved.
  auto self = std::unique_ptr<SingleInstance>(new SingleInstance(app, application_id));
  g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication*, gpointer d) {
                     auto* s = static_cast<SingleInstance*>(d);
                     // The callback is looked up at each activation, so a request that comes
                     // before on_activate has set it does nothing.
                     if (s->raise_) s->raise_();
                   }),
                   self.get());
  return self;
}

void SingleInstance::on_activate(std::function<void()> raise) { raise_ = std::move(raise); }

void SingleInstance::release() {
  // A second call, such as the destructor's after an explicit release, ends here.
  if (!app_) return;
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_));
  // The application may hold the last reference to the connection, which is still needed after the
  // application is let go.
  if (bus) g_object_ref(bus);
  // Must come before the unref: if something else keeps the application alive, a later activation
  // would call into a destroyed object.
  g_signal_handlers_disconnect_by_data(app_, this);
  g_object_unref(app_);
  app_ = nullptr;
  if (!bus) return;
  // The application gives its name back only when it is finalised, which others' references may
  // put off: release it here, on the same connection, and wait for the bus to agree.
  GVariant* released = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", id_.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  if (released) g_variant_unref(released);
  // The deadline is checked between calls, so a query begun just before the 3 s are up may add its
  // own limit of 1000 ms.
  const gint64 end = g_get_monotonic_time() + 3 * G_USEC_PER_SEC;
  while (g_get_monotonic_time() < end) {
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", id_.c_str()),
                                              G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (r) {
      g_variant_get(r, "(b)", &owned);
      g_variant_unref(r);
    }
    // A failed query ends the wait too, as there is no answer to wait for.
    if (!r || !owned) break;
    g_usleep(10 * 1000);
  }
  g_object_unref(bus);
}

SingleInstance::~SingleInstance() { release(); }

namespace {

// Direct children of this process that have not ended (a zombie has ended).
int living_children() {
  int n = 0;
  const std::string self = std::to_string(getpid());
  DIR* tasks = opendir(("/proc/" + self + "/task").c_str());
  // Without a readable /proc the count is 0, and the wait returns at once.
  if (!tasks) return 0;
  while (dirent* t = readdir(tasks)) {
    if (t->d_name[0] == '.') continue;
    // The kernel lists children under the thread that created them, so the files of all threads
    // have to be read.
    std::ifstream kids("/proc/" + self + "/task/" + t->d_name + "/children");
    int pid = 0;
    while (kids >> pid) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      // The command name stands in parentheses and may contain spaces or a ")" itself, so the last
      // one is sought. In "12 (a) b) S 1" the state letter S is two places after it. A process
      // gone since the listing gives an empty line and is not counted.
      const auto close = line.rfind(')');
      if (close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z') ++n;
    }
  }
  closedir(tasks);
  return n;
}

}  // namespace

void wait_for_child_processes(int timeout_ms) {
  // Widened before multiplying, so a large timeout in milliseconds cannot overflow int on its way
  // to microseconds.
  const gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  while (living_children() > 0) {
    // With a timeout of 0 the children are checked once, and any still alive are reported without
    // waiting.
    if (g_get_monotonic_time() >= end) {
      std::fprintf(stderr, "[shell] WebKit's processes are still running after %d ms\n", timeout_ms);
      return;
    }
    // Lets GLib reap the children it watches.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(10 * 1000);
  }
}

}  // namespace zenlora
