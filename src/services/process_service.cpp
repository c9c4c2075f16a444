// Process service: exit, and restart into the same program (how an installed update takes effect).
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "services/host_context.hpp"
#include "services/process_service.hpp"
#include "shell/permissions.hpp"

namespace zenlora {

namespace {

// An unset variable arrives as null and gives false. The regular-file test is needed because
// access() with X_OK also succeeds on directories that can be searched.
bool is_executable_file(const char* path) {
  struct stat st {};
  return path && *path == '/' && stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

}  // namespace

// APPDIR is looked up in a pass of its own, since it may stand after the variables it affects.
// With APPDIR=/tmp/m, PATH=/tmp/m/bin:/usr/bin becomes PATH=/usr/bin.
std::vector<std::string> restart_environment(const std::vector<std::string>& environment) {
  std::string appdir;
  for (const auto& e : environment)
    if (e.rfind("APPDIR=", 0) == 0) appdir = e.substr(7);
  while (appdir.size() > 1 && appdir.back() == '/') appdir.pop_back();
  // The character after the prefix must be a slash, or /tmp/m2 would count as inside /tmp/m.
  // Without APPDIR nothing is inside, and only the four names below are removed.
  const auto inside = [&](const std::string& path) {
    return !appdir.empty() && path.rfind(appdir, 0) == 0 &&
           (path.size() == appdir.size() || path[appdir.size()] == '/');
  };
  std::vector<std::string> out;
  for (const auto& e : environment) {
    const auto eq = e.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = e.substr(0, eq);
    if (name == "APPIMAGE" || name == "APPDIR" || name == "ARGV0" || name == "OWD") continue;
    // PATH, LD_LIBRARY_PATH, XDG_DATA_DIRS and the like: keep the entries outside the mount.
    std::vector<std::string> kept;
    bool dropped = false;
    for (std::size_t start = eq + 1;;) {
      const auto colon = e.find(':', start);
      std::string part = e.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (inside(part))
        dropped = true;
      else
        kept.push_back(std::move(part));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    // A variable that lost no entry is copied unchanged; one that lost all of them is left out
    // rather than set to an empty value.
    if (!dropped) {
      out.push_back(e);
    } else if (!kept.empty()) {
      std::string value;
      for (const auto& k : kept) value += (value.empty() ? "" : ":") + k;
      out.push_back(name + "=" + value);
    }
  }
  return out;
}

// Empty when the link cannot be read, which the restart operation turns into a rejection.
std::string restart_target() {
  const char* appimage = g_getenv("APPIMAGE");
  if (is_executable_file(appimage)) return appimage;
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  std::string out = self ? self : "";
  g_free(self);
  return out;
}

// Both operations keep a reference to host, so it must outlive them. A missing or non-integer exit
// code counts as 0.
void register_process_service(Dispatcher& dispatcher, HostContext& host) {
  dispatcher.add_operation(op::kProcessExit, [&host](const json& args, const Responder& reply) {
    int code = 0;
    if (auto c = args.find("code"); c != args.end() && c->is_number_integer()) code = c->get<int>();
    reply.resolve(nullptr);
    host.quit(code);
  });
  dispatcher.add_operation(op::kProcessRestart, [&host](const json&, const Responder& reply) {
    const std::string target = restart_target();
    gchar* argv[] = {const_cast<gchar*>(target.c_str()), nullptr};
    GError* error = nullptr;
    gchar** own = g_get_environ();
    std::vector<std::string> environment(own, own + g_strv_length(own));
    g_strfreev(own);
    environment = restart_environment(environment);
    std::vector<gchar*> envp;
    // envp points into the strings of environment, which must stay unchanged until the spawn has
    // returned.
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The new process takes no arguments, like any start of the program.
    if (target.empty() ||
        !g_spawn_async(nullptr, argv, envp.data(), G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
      reply.reject(std::string("cannot restart: ") + (error ? error->message : "the program file is unknown"));
      if (error) g_error_free(error);
      return;
    }
    // Quitting comes only after a successful spawn; when that fails, this process rejects the call
    // and keeps running.
    reply.resolve(nullptr);
    host.quit(0);
  });
}

}  // namespace zenlora
