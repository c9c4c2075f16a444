// The host's own commands, which need no grant. The secure store's secure_set, secure_get and
// secure_delete are registered here when the secure store lands.
#include "services/host_context.hpp"

namespace zenlora {

void register_host_commands(Dispatcher&, HostContext&) {}

}  // namespace zenlora
