/*
 * Holds the program's grant and the test for addresses of its private origin. Who calls and what
 * is called are judged apart: admits_caller looks at the window and its document, allows at the
 * operation's name. A new operation stays refused by allows until main_window lists it.
 */
#include "shell/permissions.hpp"

#include "app/records.hpp"

namespace zenlora {

Capability Capability::main_window() {
  return Capability(
      "main", kOrigin,
      {op::kHttpCreate, op::kHttpSend, op::kHttpReadBody, op::kHttpCancelBody, op::kHttpCancel, op::kProcessExit,
       op::kProcessRestart, op::kUpdateCheck, op::kUpdateDownload, op::kUpdateInstall, op::kUpdateDownloadAndInstall,
       op::kExternalOpen, op::kResourceClose, op::kChannelNew, op::kChannelNext});
}

// The comparison is exact, case included, and the bare origin without a slash after it fails.
static bool has_origin(const std::string& uri, const std::string& origin) {
  // "zenlora://app" must be followed by the path, so "zenlora://app.evil/" does not pass.
  return uri.size() > origin.size() && uri.compare(0, origin.size(), origin) == 0 && uri[origin.size()] == '/';
}

bool Capability::admits_caller(const std::string& window_label, const std::string& document_uri) const {
  return window_label == window_ && has_origin(document_uri, origin_);
}

bool is_private_document(const std::string& uri) { return has_origin(uri, kOrigin); }

}  // namespace zenlora
