// The bridge's message decoding: any text a page could post (past the per-start key) is decoded
// within its bounds or refused with a reason, never crashes, and what it accepts survives the trip
// back as a reply unchanged ({"$bytes": ...} included).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/bridge_message.hpp"

namespace {
constexpr std::string_view kKey = "fuzz-key-0123456789abcdef";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  zenlora::BridgeMessage message;
  std::string error;
  if (!zenlora::decode_bridge_message(std::string(kKey) + body, kKey, message, error)) {
    if (error.empty()) abort();  // a refusal always says why
    return 0;
  }
  if (!message.args.is_object()) abort();

  // A reply built from the decoded arguments decodes to the same arguments.
  const std::string reply = zenlora::encode_bridge_reply(message.args);
  const std::string again_text =
      std::string(kKey) + "{\"command\":" + nlohmann::json(message.command).dump() + ",\"args\":" + reply + "}";
  zenlora::BridgeMessage again;
  if (!zenlora::decode_bridge_message(again_text, kKey, again, error)) abort();
  if (again.args != message.args || again.command != message.command) abort();

  // Without the key nothing is accepted.
  if (zenlora::decode_bridge_message(body, kKey, again, error) && body.rfind(kKey, 0) != 0) abort();
  return 0;
}
