// The minisign reader: any signature file (and any public key text) over any data is refused
// with a reason or accepted, never read out of bounds. The fixed key is a throwaway made for this
// target; its seed signature verifies, so mutations start from the accepting path.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "services/minisign.hpp"

namespace {
const std::string kKey =
    "untrusted comment: minisign public key\nRWTgUkF+8JmebHrGKBSLUJAzxlCwenbqBb2i2I5TOf05R3olC2kOtkqi\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // signature file, NUL, signed data; a second NUL starts a public key of the input's own.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto cut = input.find('\0');
  const std::string signature = input.substr(0, cut);
  std::string rest = cut == std::string::npos ? "" : input.substr(cut + 1);
  std::string key = kKey;
  if (auto second = rest.find('\0'); second != std::string::npos) {
    key = rest.substr(second + 1);
    rest.resize(second);
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(rest.data());
  const std::string why = zenlora::minisign::verify(std::span(bytes, rest.size()), signature, key);
  // Only the key whose secret half signed can accept, however its text is written (Base64
  // decoding passes over line breaks and NUL bytes): whatever another key text accepts, the fixed
  // key accepts too.
  if (why.empty() && key != kKey && !zenlora::minisign::verify(std::span(bytes, rest.size()), signature, kKey).empty())
    abort();

  std::string decoded;
  if (zenlora::minisign::decode_base64(input, decoded) && decoded.size() > input.size()) abort();
  return 0;
}
