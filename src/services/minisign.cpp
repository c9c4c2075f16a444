/*
 * Checks data against a minisign signature text and public key, with libsodium doing the Base64,
 * hashing and Ed25519 work. verify() finds the key line, splits the signature text into lines and
 * decodes them into records of fixed size. Tag and key id are compared next, and only then are the
 * two signatures checked, first the one over the data, then the one over the trusted comment. The
 * first step that fails returns its own message.
 */
#include "services/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace zenlora::minisign {

namespace {

constexpr std::size_t kKeyIdBytes = 8;
// 2 + 8 + 32 = 42 bytes for a key and 2 + 8 + 64 = 74 for a signature; verify() tests these sizes
// before it reads at fixed offsets.
constexpr std::size_t kPublicKeyBytes = 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES;  // "Ed", id, key
constexpr std::size_t kSignatureBytes = 2 + kKeyIdBytes + crypto_sign_BYTES;           // "Ed"/"ED", id, sig
constexpr const char* kTrustedPrefix = "trusted comment: ";

// Serves Base64 text only; the signed comment must not pass through here. A line feed at the end
// stops the trimming and is left to the decoder, which ignores CR and LF.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// Empty lines are dropped, so indexes count lines with content: "a\r\n\nb" gives "a" and "b". Text
// ending in a line feed makes start equal the size, which substr still accepts.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    // Only the line ending goes: the trusted comment is signed byte for byte.
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

bool ensure_sodium() {
  // sodium_init gives 0 the first time, 1 when already initialised and -1 on failure. The static
  // keeps the first result for the life of the process.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

bool decode_base64(const std::string& text, std::string& out) {
  if (!ensure_sodium()) return false;
  const std::string t = trim(text);
  // Room for every full group of four plus a partial one: 56 characters get 45 bytes for the 42
  // they decode to.
  std::vector<unsigned char> buffer(t.size() / 4 * 3 + 3);
  std::size_t n = 0;
  const char* end = nullptr;
  // Because end is passed, libsodium stops at a foreign character without reporting an error;
  // comparing end with the end of the text is what rejects trailing junk. On failure out is left
  // as it was.
  if (sodium_base642bin(buffer.data(), buffer.size(), t.data(), t.size(), "\r\n", &n, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != t.data() + t.size())
    return false;
  out.assign(reinterpret_cast<const char*>(buffer.data()), n);
  return true;
}

std::string verify(std::span<const std::uint8_t> data, const std::string& signature_file, const std::string& public_key,
                   std::string* trusted_comment) {
  if (!ensure_sodium()) return "the signature library cannot start";

  // The setting is the Base64 of a whole public-key file; its key line, or the file's own text,
  // serve as well.
  std::string key_file = public_key;
  // A bare key line is valid Base64 too, but decodes to binary without the comment prefix, so it
  // stays as given.
  if (std::string decoded; decode_base64(public_key, decoded) && decoded.rfind("untrusted comment:", 0) == 0)
    key_file = decoded;
  const auto key_lines = lines_of(key_file);
  std::string key;
  // The key is the last non-empty line, which fits both a whole file and a bare key line.
  if (key_lines.empty() || !decode_base64(key_lines.back(), key) || key.size() != kPublicKeyBytes ||
      key.compare(0, 2, "Ed") != 0)
    return "the update public key of this build is not a minisign public key";

  const auto lines = lines_of(signature_file);
  // untrusted comment, signature, trusted comment, global signature
  if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0 || lines[2].rfind(kTrustedPrefix, 0) != 0)
    return "the signature is not a minisign signature file";
  std::string sig, global;
  if (!decode_base64(lines[1], sig) || sig.size() != kSignatureBytes)
    return "the signature is not a minisign signature file";
  if (!decode_base64(lines[3], global) || global.size() != crypto_sign_BYTES)
    return "the signature's trusted comment has no valid global signature";

  // The tag's second letter selects the signed message: "ED" signs the 64-byte BLAKE2b digest of
  // the data, "Ed" the data itself.
  const bool prehashed = sig.compare(0, 2, "ED") == 0;
  if (!prehashed && sig.compare(0, 2, "Ed") != 0) return "the signature uses an unknown algorithm";
  if (std::memcmp(sig.data() + 2, key.data() + 2, kKeyIdBytes) != 0)
    return "the update was signed with another key than this build trusts";

  const auto* pk = reinterpret_cast<const unsigned char*>(key.data() + 2 + kKeyIdBytes);
  const auto* signature = reinterpret_cast<const unsigned char*>(sig.data() + 2 + kKeyIdBytes);
  int ok;
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    // The full 64-byte length is part of the format; a shorter digest would be a different hash,
    // and no signature would match.
    crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
    ok = crypto_sign_verify_detached(signature, digest, sizeof digest, pk);
  } else {
    ok = crypto_sign_verify_detached(signature, data.data(), data.size(), pk);
  }
  if (ok != 0) return "the update's signature does not match its contents";

  // The global signature covers the file signature and the trusted comment, so neither can be swapped.
  std::string signed_comment(sig.data() + 2 + kKeyIdBytes, crypto_sign_BYTES);
  // The signed message is the 64 raw signature bytes followed by the comment without its prefix:
  // for the comment "v2", 66 bytes.
  signed_comment += lines[2].substr(std::strlen(kTrustedPrefix));
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global.data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  pk) != 0)
    return "the signature's trusted comment has no valid global signature";
  // Written only after both signatures hold, so on failure the caller's string is unchanged.
  if (trusted_comment) *trusted_comment = lines[2].substr(std::strlen(kTrustedPrefix));
  return "";
}

}  // namespace zenlora::minisign
