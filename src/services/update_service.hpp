#pragma once
// The update service: check the release manifest, download a signed package with progress
// events, verify it with the build's minisign key and put it in place of the running AppImage.
#include <cstddef>
#include <string>

namespace zenlora {

class Dispatcher;
struct HostContext;

struct UpdateSettings {
  std::string endpoint;
  std::string public_key;
  std::string current_version;
  // The AppImage to replace; empty when the program does not run from one.
  std::string target;
  // A broken or hostile release server can neither fill the disk nor hang the dialog.
  std::size_t max_package_bytes = std::size_t(512) << 20;
  unsigned stall_timeout_ms = 30000;
};

// The settings of this build: the update record of the application, the AppImage from $APPIMAGE.
UpdateSettings update_settings_of(const HostContext& host);

void register_update_service(Dispatcher& dispatcher, HostContext& host, UpdateSettings settings);

}  // namespace zenlora
