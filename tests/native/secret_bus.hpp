/*
 * Runs a D-Bus daemon and a keyring daemon for the tests, both as child processes that work inside
 * one temporary folder. The constructor makes the folder, starts the bus and publishes its
 * address; the keyring comes later, through start_keyring, and needs that address. Startup
 * failures are not thrown but kept as text, so a caller checks ready() before start_keyring() and
 * reads error() when either says no. The destructor ends the keyring before the bus, because
 * stopping the keyring still asks the bus about its name.
 */
#pragma once
// A private session bus with a real GNOME Keyring (secrets component only, its login keyring
// unlocked with a throw-away password), started by the test itself. The process's
// DBUS_SESSION_BUS_ADDRESS points at it before anything connects to a bus.
#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zenlora::testing {

class SecretBus {
 public:
  // The one bus of this test process (libsecret and GDBus keep their connection for good).
  static SecretBus& get() {
    // Built on the first call and destroyed at process exit, so the bus outlives the single tests.
    static SecretBus bus;
    return bus;
  }

  // The address is set near the end of the constructor, past its early returns, so a failed bus
  // start leaves it empty.
  bool ready() const { return !address_.empty(); }
  const std::string& address() const { return address_; }
  const std::string& error() const { return error_; }

  bool start_keyring() {
    // Lets every SetUp call this: a keyring that was already started is kept.
    if (keyring_pid_ > 0) return true;
    std::string data = dir_ + "/data", runtime = dir_ + "/runtime";
    // This list is the child's whole environment, not an addition to ours, so the keyring keeps
    // its files in the temporary folder and not in the user's home.
    std::vector<std::string> env = {"DBUS_SESSION_BUS_ADDRESS=" + address_, "XDG_DATA_HOME=" + data,
                                    "XDG_RUNTIME_DIR=" + runtime, "HOME=" + dir_, "PATH=/usr/bin:/bin"};
    const char* argv[] = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets", nullptr};
    gint in = -1;
    if (!spawn(argv, env, &keyring_pid_, &in, nullptr)) return false;
    const char password[] = "throw-away-test-password";
    // The length leaves out the terminating NUL, which would otherwise be sent as part of the
    // password.
    ssize_t written = write(in, password, sizeof password - 1);
    // The daemon reads its password up to end of file, so the pipe has to be closed before it can
    // go on.
    close(in);
    if (written != ssize_t(sizeof password - 1)) return fail("could not hand gnome-keyring-daemon its password");
    // A started process is not yet a usable service, so success waits for the name on the bus.
    return wait_for_owner(true) || fail("gnome-keyring-daemon did not take the Secret Service name");
  }

  // Ends the keyring daemon; its keyring files stay, so a later start finds the same entries.
  void stop_keyring() {
    if (keyring_pid_ <= 0) return;
    kill(keyring_pid_, SIGTERM);
    // Reaps the child, which G_SPAWN_DO_NOT_REAP_CHILD leaves to us.
    waitpid(keyring_pid_, nullptr, 0);
    g_spawn_close_pid(keyring_pid_);
    keyring_pid_ = -1;
    wait_for_owner(false);
  }

  ~SecretBus() {
    stop_keyring();
    if (bus_pid_ > 0) {
      kill(bus_pid_, SIGTERM);
      waitpid(bus_pid_, nullptr, 0);
    }
    if (!dir_.empty()) {
      std::string rm = "rm -rf '" + dir_ + "'";
      if (system(rm.c_str()) != 0) g_printerr("could not remove %s\n", dir_.c_str());
    }
  }

 private:
  SecretBus() {
    gchar* dir = g_dir_make_tmp("zenlora-secret-XXXXXX", nullptr);
    if (!dir) {
      fail("no temporary folder");
      return;
    }
    dir_ = dir;
    g_free(dir);
    g_mkdir_with_parents((dir_ + "/data").c_str(), 0700);
    g_mkdir_with_parents((dir_ + "/runtime").c_str(), 0700);
    // No service directories: nothing is started on demand, so only our keyring can answer.
    std::string config = dir_ + "/bus.conf";
    std::string text =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:dir=" +
        dir_ +
        "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    g_file_set_contents(config.c_str(), text.c_str(), -1, nullptr);
    std::string config_arg = "--config-file=" + config;
    // With --nofork the daemon stays our direct child, so bus_pid_ is the process to signal. It
    // prints the address it listens on to stdout, which is read below up to the first line break.
    const char* argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--print-address=1", nullptr};
    gint out = -1;
    if (!spawn(argv, {"PATH=/usr/bin:/bin"}, &bus_pid_, nullptr, &out)) return;
    std::string line;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') line += c;
    close(out);
    if (line.empty()) {
      fail("dbus-daemon gave no address");
      return;
    }
    address_ = line;
    // Overwrites an inherited address, so later connections to the session bus in this process
    // come here.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
  }

  bool spawn(const char** argv, const std::vector<std::string>& env, GPid* pid, gint* in, gint* out) {
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), envp.data(),
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, pid,
                                  in, out, nullptr, &error)) {
      fail(std::string("cannot start ") + argv[0] + ": " + error->message);
      g_error_free(error);
      return false;
    }
    return true;
  }

  // Asks the bus on a connection of our own, so libsecret's shared one is left alone.
  bool wait_for_owner(bool owned) {
    GDBusConnection* bus =
        g_dbus_connection_new_for_address_sync(address_.c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    if (!bus) return false;
    bool reached = false;
    // At most 200 rounds with 50 ms between them, about 10 seconds of sleep.
    for (int i = 0; i < 200 && !reached; ++i) {
      GVariant* r =
          g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
      gboolean has = FALSE;
      if (r) {
        g_variant_get(r, "(b)", &has);
        g_variant_unref(r);
      }
      // A call without a reply leaves has at FALSE and so counts as no owner.
      reached = bool(has) == owned;
      if (!reached) g_usleep(50 * 1000);
    }
    g_object_unref(bus);
    return reached;
  }

  // Returns false so that a caller can record the reason and give up in one return statement.
  bool fail(const std::string& why) {
    error_ = why;
    return false;
  }

  std::string dir_, address_, error_;
  GPid bus_pid_ = -1, keyring_pid_ = -1;
};

}  // namespace zenlora::testing
