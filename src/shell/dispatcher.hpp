#pragma once
// Routes bridge calls to named commands. Knows nothing of the window, so tests drive it directly.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/permissions.hpp"

namespace zenlora {

using json = nlohmann::json;

// Completes a call exactly once. A handler may keep a copy and answer later from the main loop;
// a call that every copy forgot is answered with an error so the client's promise never hangs.
class Responder {
 public:
  using Done = std::function<void(bool ok, json value)>;  // on failure value holds the error text
  Responder(std::string command, Done done);
  void resolve(json value) const;
  void reject(const std::string& message) const;
  bool done() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

using Handler = std::function<void(const json& args, const Responder& reply)>;

struct Caller {
  std::string window_label;  // the window whose web view sent the call
  std::string document_uri;  // the web view's current address
};

class Dispatcher {
 public:
  explicit Dispatcher(Capability capability) : capability_(std::move(capability)) {}

  // A service operation: callable only when the capability grants it.
  void add_operation(const std::string& name, Handler handler);
  // One of the host's own commands: needs no grant, but the same caller checks.
  void add_host_command(const std::string& name, Handler handler);

  void dispatch(const Caller& caller, const std::string& command, const json& args, Responder::Done done) const;

  bool has(const std::string& name) const { return handlers_.count(name) != 0; }
  const Capability& capability() const { return capability_; }

 private:
  struct Entry {
    Handler handler;
    bool host_command;
  };
  Capability capability_;
  std::map<std::string, Entry> handlers_;
};

// Arguments helpers: a missing or mistyped argument is a clear error text, never a crash.
std::string arg_string(const json& args, const char* name);
std::uint32_t arg_handle(const json& args, const char* name);

}  // namespace zenlora
