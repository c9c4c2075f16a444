#pragma once
// minisign signature checking (libsodium): the public key of a build against a signature file.
#include <cstdint>
#include <span>
#include <string>

namespace zenlora::minisign {

// Checks `signature_file` (the text of a .minisig file: untrusted comment, signature, trusted
// comment, global signature) over `data` with `public_key` (the Base64 text of a minisign
// public-key file as a build is configured with; its bare key line or plain text also serve). Both the prehashed
// (BLAKE2b-512) and the legacy form are accepted; the key ids must match and the trusted comment must carry a valid
// global signature. Returns an empty text when everything holds, else why not; on success the
// trusted comment (without its "trusted comment: " prefix) goes to `trusted_comment` when given.
std::string verify(std::span<const std::uint8_t> data, const std::string& signature_file, const std::string& public_key,
                   std::string* trusted_comment = nullptr);

// The manifest carries the signature file itself Base64-encoded; false when `text` is not Base64.
bool decode_base64(const std::string& text, std::string& out);

}  // namespace zenlora::minisign
