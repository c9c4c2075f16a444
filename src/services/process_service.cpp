// Process service: exit, and restart into the same program (how an installed update takes effect).
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "services/host_context.hpp"
#include "services/process_service.hpp"
#include "shell/permissions.hpp"

namespace zenlora {

namespace {

bool is_executable_file(const char* path) {
  struct stat st {};
  return path && *path == '/' && stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

}  // namespace

std::string restart_target() {
  const char* appimage = g_getenv("APPIMAGE");
  if (is_executable_file(appimage)) return appimage;
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  std::string out = self ? self : "";
  g_free(self);
  return out;
}

void register_process_service(Dispatcher& dispatcher, HostContext& host) {
  dispatcher.add_operation(op::kProcessExit, [&host](const json& args, const Responder& reply) {
    int code = 0;
    if (auto c = args.find("code"); c != args.end() && c->is_number_integer()) code = c->get<int>();
    reply.resolve(nullptr);
    host.quit(code);
  });
  dispatcher.add_operation(op::kProcessRestart, [&host](const json&, const Responder& reply) {
    const std::string target = restart_target();
    if (!is_executable_file(target.c_str())) {
      reply.reject("cannot restart: the program file is unknown");
      return;
    }
    // The new copy starts after this one has ended its event loop and let go of the profile.
    host.restart_into = target;
    reply.resolve(nullptr);
    host.quit(0);
  });
}

bool start_program(const std::string& path) {
  // The new process takes no arguments, like any start of the program.
  gchar* argv[] = {const_cast<gchar*>(path.c_str()), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    std::fprintf(stderr, "[shell] cannot restart %s: %s\n", path.c_str(), error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return false;
  }
  return true;
}

}  // namespace zenlora
