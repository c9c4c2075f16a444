// The host's own commands, which need no grant: the secure store's secure_set, secure_get and
// secure_delete.
#include "services/host_context.hpp"
#include "services/secure_service.hpp"

namespace zenlora {

void register_host_commands(Dispatcher& dispatcher, HostContext& host) { register_secure_commands(dispatcher, host); }

}  // namespace zenlora
