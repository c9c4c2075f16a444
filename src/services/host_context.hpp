#pragma once
// What the services share: the build records, the handle table and a way to end the event loop.
#include <functional>

#include "app/records.hpp"
#include "services/resources.hpp"
#include "shell/dispatcher.hpp"

namespace zenlora {

struct HostContext {
  AppRecord app;
  ResourceTable resources;
  std::function<void(int status)> quit;                  // ends the event loop with this status
  std::function<void(const std::string& url)> open_uri;  // hands an address to the desktop
  std::string restart_into{};  // set by a restart: the program file started once this copy has ended
};

// Each service adds its operations to the dispatcher; registration order is the start-up order.
void register_external_link_service(Dispatcher& dispatcher, HostContext& host);
void register_process_service(Dispatcher& dispatcher, HostContext& host);
void register_update_service(Dispatcher& dispatcher, HostContext& host);
bool register_http_service(Dispatcher& dispatcher, HostContext& host);
// The host's own commands, which need no grant (the secure store's commands belong here).
void register_host_commands(Dispatcher& dispatcher, HostContext& host);

}  // namespace zenlora
