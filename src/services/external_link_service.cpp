// External links: addresses the user chose to open outside (browser, mail, telephony), and the
// closing of resource handles, which belongs to the shell's defaults.
#include "services/host_context.hpp"
#include "shell/external_links.hpp"
#include "shell/permissions.hpp"

namespace zenlora {

void register_external_link_service(Dispatcher& dispatcher, HostContext& host) {
  dispatcher.add_operation(op::kExternalOpen, [&host](const json& args, const Responder& reply) {
    const std::string url = arg_string(args, "url");
    if (!is_external_address(url)) {
      reply.reject("only http, https, mailto and tel addresses may be opened: " + url);
      return;
    }
    host.open_uri(url);
    reply.resolve(nullptr);
  });
  dispatcher.add_operation(op::kResourceClose, [&host](const json& args, const Responder& reply) {
    host.resources.close(arg_handle(args, "rid"));
    reply.resolve(nullptr);
  });
}

}  // namespace zenlora
