/*
 * Fills the application and window records from fixed values, the build configuration and the
 * linked program version.
 */
#include "app/records.hpp"

#include "zenlora_config.hpp"

namespace zenlora {

AppRecord build_app_record() {
  // Designated initializers must keep the order in which the struct declares its fields, so a new
  // field needs the same place in both.
  return AppRecord{
      .product_name = "Zenlora",
      .version = program_version(),
      .identifier = "com.zenlora.desktop",
      .description = "Zenlora Desktop Application",
      .api_base_url = config::kApiBaseUrl,
      .update_endpoint = config::kUpdateEndpoint,
      .update_public_key = config::kUpdatePublicKey,
  };
}

WindowRecord build_window_record() {
  return WindowRecord{
      .label = "main",
      .content = "index.html",
      .title = "Zenlora - School Management System",
      .width = 1280,
      .height = 840,
      .min_width = 1024,
      .min_height = 640,
      .resizable = true,
      .decorations = true,
      .centered = false,
      .developer_tools = false,
  };
}

}  // namespace zenlora
