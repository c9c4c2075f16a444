#pragma once
// Build-time records of the application and its one window.
#include <string>

namespace zenlora {

struct AppRecord {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string api_base_url;
  std::string update_endpoint;
  std::string update_public_key;
};

struct WindowRecord {
  std::string label;
  std::string content;  // packed document loaded at start
  std::string title;
  int width, height;          // initial inner size
  int min_width, min_height;  // minimum inner size; no maximum
  bool resizable, decorations, centered;
  bool developer_tools;
};

// "1.1.0" for this program; the update check compares releases against it.
const char* program_version();

AppRecord build_app_record();
WindowRecord build_window_record();

// The private scheme serving the packed documents, and the origin of every allowed caller.
inline constexpr const char* kScheme = "zenlora";
inline constexpr const char* kOrigin = "zenlora://app";

}  // namespace zenlora
