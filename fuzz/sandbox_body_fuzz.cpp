// The sandbox's request body reading: any bytes a client sends as a write body are refused with a
// reason or parsed into a value no deeper than the limit, whose field checks then run safely.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "body.h"
#include "validate.h"

namespace {

int depthOf(const sbx::json& j) {
  int deepest = 0;
  if (j.is_structured())
    for (auto& v : j) deepest = std::max(deepest, depthOf(v));
  return j.is_structured() ? deepest + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto body = sbx::parseBody(text, error);
  if (!body) {
    if (error.empty()) abort();
    return 0;
  }
  if (depthOf(*body) > sbx::kMaxBodyDepth) abort();
  (void)body->dump(-1, ' ', false, sbx::json::error_handler_t::replace);
  (void)sbx::checkStudentFields(*body);
  (void)sbx::checkMemberFields(*body);
  if (body->is_array())
    for (auto& row : *body) (void)sbx::checkStudentFields(row);
  return 0;
}
