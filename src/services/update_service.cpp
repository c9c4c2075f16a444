// Update service. This build knows of no release channel yet: the check finds nothing and the
// download and install operations say so, so the client's update flow stays quiet.
#include "services/host_context.hpp"
#include "shell/permissions.hpp"

namespace zenlora {

void register_update_service(Dispatcher& dispatcher, HostContext&) {
  dispatcher.add_operation(op::kUpdateCheck, [](const json&, const Responder& reply) { reply.resolve(nullptr); });
  for (const char* name : {op::kUpdateDownload, op::kUpdateInstall, op::kUpdateDownloadAndInstall})
    dispatcher.add_operation(
        name, [](const json&, const Responder& reply) { reply.reject("updates are not available in this build"); });
}

}  // namespace zenlora
