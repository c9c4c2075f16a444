#pragma once
// The bridge's wire format, kept free of GTK so that tests and fuzzers drive it directly.
//
// A message is one text: the per-start key, then the JSON of {"command": text, "args": object}.
// Bytes travel as {"$bytes": base64} in both directions.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zenlora {

using json = nlohmann::json;

// Bounds checked before any value is built: the text's size, then the nesting while parsing.
inline constexpr std::size_t kMaxBridgeMessage = 32u << 20;
inline constexpr int kMaxBridgeDepth = 32;

struct BridgeMessage {
  std::string command;
  json args;  // always an object
};

// Decodes one message. False, with the reason in error, for a missing or wrong key, a text over
// the size bound, JSON that nests deeper than the bound or does not parse, or bytes that are not
// valid Base64. The key comparison does not stop at the first differing character.
bool decode_bridge_message(std::string_view text, std::string_view key, BridgeMessage& out, std::string& error);

// The JSON text of a reply value, with binary values as {"$bytes": base64}.
std::string encode_bridge_reply(const json& value);

// Strict standard Base64 (padding required, no white space); nullopt when the text is not valid.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);
std::string encode_base64(const std::uint8_t* data, std::size_t size);

// Unguessable text from the kernel's random source: bytes of randomness, as lower-case hex.
std::string random_hex(std::size_t bytes);

}  // namespace zenlora
