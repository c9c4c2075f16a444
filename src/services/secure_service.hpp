#pragma once
// The secure store's commands, host commands that need no grant.
#include "services/host_context.hpp"

namespace zenlora {

namespace op {
inline constexpr const char* kSecureSet = "secure_set";
inline constexpr const char* kSecureGet = "secure_get";
inline constexpr const char* kSecureDelete = "secure_delete";
}  // namespace op

void register_secure_commands(Dispatcher& dispatcher, HostContext& host);

}  // namespace zenlora
