/*
 * Routes a named command to its handler and sees that the request gets a single answer. dispatch
 * checks the caller, then the command and its grant, then the shape of the arguments, and only
 * then runs the handler. The handler may answer at once or keep a copy of the Responder for later;
 * copies share one State, in which the first answer wins.
 */
#include "shell/dispatcher.hpp"

#include <stdexcept>

namespace zenlora {

struct Responder::State {
  std::string command;
  Done done;
  bool finished = false;
  // Runs when the last Responder copy is gone, so a handler that drops its request still produces
  // a rejection.
  ~State() {
    if (!finished && done) done(false, json("command " + command + " ended without an answer"));
  }
};

Responder::Responder(std::string command, Done done) : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->done = std::move(done);
}

void Responder::resolve(json value) const {
  if (state_->finished) return;
  // Set before the callback runs, so an answer given from inside it is ignored.
  state_->finished = true;
  state_->done(true, std::move(value));
}

void Responder::reject(const std::string& message) const {
  if (state_->finished) return;
  state_->finished = true;
  state_->done(false, json(message));
}

bool Responder::done() const { return state_->finished; }

void Dispatcher::add_operation(const std::string& name, Handler handler) {
  // Registering a name again replaces its earlier entry, whichever kind that was.
  handlers_[name] = Entry{std::move(handler), false};
}

void Dispatcher::add_host_command(const std::string& name, Handler handler) {
  handlers_[name] = Entry{std::move(handler), true};
}

void Dispatcher::dispatch(const Caller& caller, const std::string& command, const json& args,
                          Responder::Done done) const {
  Responder reply(command, std::move(done));
  if (!capability_.admits_caller(caller.window_label, caller.document_uri)) {
    reply.reject(command + " refused: the caller is not a document of this program");
    return;
  }
  auto it = handlers_.find(command);
  // Host commands need no grant from the capability. Unknown and ungranted names get the same
  // message.
  if (it == handlers_.end() || (!it->second.host_command && !capability_.allows(command))) {
    reply.reject(command + " not allowed: the operation is not granted to this window");
    return;
  }
  if (!args.is_object()) {
    reply.reject(command + ": arguments must be an object");
    return;
  }
  try {
    it->second.handler(args, reply);
  } catch (const std::exception& e) {
    // Has no effect if the handler answered before it threw.
    reply.reject(command + ": " + e.what());
  }
}

std::string arg_string(const json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) throw std::invalid_argument(std::string("missing text argument ") + name);
  return it->get<std::string>();
}

std::uint32_t arg_handle(const json& args, const char* name) {
  auto it = args.find(name);
  // The type is tested before the value is read; 0 to 4294967295 passes, while -1 and 3.0 are
  // refused.
  if (it == args.end() || !it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > UINT32_MAX)
    throw std::invalid_argument(std::string("missing handle argument ") + name);
  return it->get<std::uint32_t>();
}

}  // namespace zenlora
