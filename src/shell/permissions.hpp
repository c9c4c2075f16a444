#pragma once
// The one capability of this program: what the window "main" may call, and from where.
#include <set>
#include <string>

namespace zenlora {

namespace op {
inline constexpr const char* kHttpCreate = "http_create";
inline constexpr const char* kHttpSend = "http_send";
inline constexpr const char* kHttpReadBody = "http_read_body";
inline constexpr const char* kHttpCancelBody = "http_cancel_body";
inline constexpr const char* kHttpCancel = "http_cancel";
inline constexpr const char* kProcessExit = "process_exit";
inline constexpr const char* kProcessRestart = "process_restart";
inline constexpr const char* kUpdateCheck = "update_check";
inline constexpr const char* kUpdateDownload = "update_download";
inline constexpr const char* kUpdateInstall = "update_install";
inline constexpr const char* kUpdateDownloadAndInstall = "update_download_and_install";
inline constexpr const char* kExternalOpen = "external_open";
inline constexpr const char* kResourceClose = "resource_close";
inline constexpr const char* kChannelNew = "channel_new";
inline constexpr const char* kChannelNext = "channel_next";
}  // namespace op

class Capability {
 public:
  Capability(std::string window_label, std::string origin, std::set<std::string> operations)
      : window_(std::move(window_label)), origin_(std::move(origin)), operations_(std::move(operations)) {}

  // The grant of this build: the window "main", documents of the private scheme only.
  static Capability main_window();

  bool allows(const std::string& operation) const { return operations_.count(operation) != 0; }
  // Only the granted window, showing a document served by the private scheme, may call.
  bool admits_caller(const std::string& window_label, const std::string& document_uri) const;

 private:
  std::string window_;
  std::string origin_;
  std::set<std::string> operations_;
};

// True when uri is a document of the private scheme's origin ("zenlora://app/...").
bool is_private_document(const std::string& uri);

}  // namespace zenlora
