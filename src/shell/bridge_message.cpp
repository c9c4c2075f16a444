/*
 * Turns the text of a message into a command with its arguments, and a result value back into JSON
 * text. Decoding compares the key at the front first, then bounds the size, parses the JSON under
 * a depth limit, and last replaces the byte objects inside the arguments with binary values.
 * Encoding makes the opposite replacement on a copy and dumps that. Both directions share one
 * alphabet, whose reverse table is built at compile time, and nothing is kept between calls.
 */
#include "shell/bridge_message.hpp"

#include <sys/random.h>

#include <array>
#include <stdexcept>

namespace zenlora {

namespace {

constexpr const char* kBytesKey = "$bytes";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts kAlphabet: 'A' maps to 0, 'a' to 26 and '/' to 63, while a character outside the
// alphabet, '=' included, maps to -1.
constexpr std::array<std::int8_t, 256> make_values() {
  std::array<std::int8_t, 256> v{};
  for (auto& x : v) x = -1;
  for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return v;
}
constexpr auto kValues = make_values();

// OR never clears a bit, so one difference in any position keeps diff nonzero to the end. The
// length check also keeps b[i] in range.
bool keys_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Turns {"$bytes": base64} objects into binary values, in place. Depth is already bounded.
void unpack_bytes(json& v) {
  if (v.is_array()) {
    for (auto& item : v) unpack_bytes(item);
  } else if (v.is_object()) {
    // Only an object with this single member and a text value stands for bytes; with a second
    // member it is walked as an ordinary object.
    if (v.size() == 1 && v.contains(kBytesKey) && v[kBytesKey].is_string()) {
      auto bytes = decode_base64(v[kBytesKey].get_ref<const std::string&>());
      if (!bytes) throw std::invalid_argument("bytes are not valid Base64");
      v = json::binary(std::move(*bytes));
      return;
    }
    for (auto& [k, item] : v.items()) unpack_bytes(item);
  }
}

// Builds a copy because the input is const. Left as it is, a binary value would be dumped as a
// list of numbers.
json pack_bytes(const json& v) {
  if (v.is_binary()) {
    const auto& b = v.get_binary();
    return json{{kBytesKey, encode_base64(b.data(), b.size())}};
  }
  if (v.is_array()) {
    json out = json::array();
    for (const auto& item : v) out.push_back(pack_bytes(item));
    return out;
  }
  if (v.is_object()) {
    json out = json::object();
    for (const auto& [k, item] : v.items()) out[k] = pack_bytes(item);
    return out;
  }
  return v;
}

}  // namespace

// Each four characters give 24 bits, and each '=' drops one byte: "TWE=" has the values 19, 22 and
// 4, the group 0x4D6100, and so the bytes 0x4D and 0x61. Empty text gives an empty vector, not
// nullopt.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const auto c = static_cast<unsigned char>(text[i + j]);
      if (c == '=' && last && j >= 2) {
        ++pad;
        group <<= 6;
        continue;
      }
      if (pad > 0 || kValues[c] < 0) return std::nullopt;  // '=' only at the very end
      group = (group << 6) | static_cast<std::uint32_t>(kValues[c]);
    }
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

std::string encode_base64(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t g = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
    out += kAlphabet[g >> 18];
    out += kAlphabet[(g >> 12) & 63];
    out += kAlphabet[(g >> 6) & 63];
    out += kAlphabet[g & 63];
  }
  // One byte left over fills two characters: 0x4D gives the indices 19 and 16, so "TQ==".
  if (size - i == 1) {
    const std::uint32_t g = std::uint32_t(data[i]) << 16;
    out += kAlphabet[g >> 18];
    out += kAlphabet[(g >> 12) & 63];
    out += "==";
  } else if (size - i == 2) {
    const std::uint32_t g = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8);
    out += kAlphabet[g >> 18];
    out += kAlphabet[(g >> 12) & 63];
    out += kAlphabet[(g >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked, so the loop requests the rest.
  while (got < bytes) {
    const ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// out is filled before the arguments are fully checked, so read it only after a true result.
bool decode_bridge_message(std::string_view text, std::string_view key, BridgeMessage& out, std::string& error) {
  // An empty key is refused outright, since it would equal the empty prefix of any text.
  if (key.empty() || text.size() < key.size() || !keys_equal(text.substr(0, key.size()), key)) {
    error = "refused: the message does not come from this program's bridge";
    return false;
  }
  if (text.size() > kMaxBridgeMessage) {
    error = "refused: the message is larger than " + std::to_string(kMaxBridgeMessage >> 20) + " MiB";
    return false;
  }
  const std::string_view body = text.substr(key.size());
  try {
    // The callback sees every opening bracket with its depth; throwing stops the parse there,
    // before anything deeper is built.
    json msg = json::parse(body.begin(), body.end(), [](int depth, json::parse_event_t event, json&) {
      // The message object opens at depth 0 and args at depth 1, so a bracket at depth 33 is the
      // first refused. This also bounds the recursion in unpack_bytes.
      if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
          depth > kMaxBridgeDepth)
        throw std::invalid_argument("arguments nest too deeply");
      return true;
    });
    if (!msg.is_object() || !msg.contains("command") || !msg["command"].is_string()) {
      error = "malformed bridge message";
      return false;
    }
    out.command = msg["command"].get<std::string>();
    out.args = json::object();
    if (auto a = msg.find("args"); a != msg.end() && !a->is_null()) {
      if (!a->is_object()) {
        error = out.command + ": arguments must be an object";
        return false;
      }
      out.args = std::move(*a);
      unpack_bytes(out.args);
    }
    return true;
  } catch (const json::exception& e) {
    // json::exception derives from std::exception, so this handler has to come first.
    error = std::string("malformed bridge message: ") + e.what();
  } catch (const std::exception& e) {
    error = e.what();
  }
  return false;
}

std::string encode_bridge_reply(const json& value) {
  // Invalid UTF-8 in a text is replaced instead of making dump throw.
  return pack_bytes(value).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace zenlora
