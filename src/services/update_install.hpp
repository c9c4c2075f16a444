#pragma once
// Putting a verified package in place of the running AppImage.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zenlora {

// An ELF file carrying the type-2 AppImage magic ("AI" 2 at offset 8).
bool is_appimage(std::span<const std::uint8_t> bytes);

// The AppImage inside a package: the package itself, a gzip-compressed AppImage, or a (gzip
// compressed) tar archive holding one. Fails with the neither-nor text; `limit` caps what a
// compressed package may expand to.
std::string appimage_of_package(std::span<const std::uint8_t> package, std::vector<std::uint8_t>& appimage,
                                std::size_t limit);

// Empty when the AppImage's image (what follows its runtime) matches the SHA-256 that
// make-appimage wrote into the runtime's .zenlora_digest section; else why it is refused.
std::string check_appimage_digest(std::span<const std::uint8_t> appimage);

// Empty when `target` names an existing file in a folder this process may write to, else why
// the update cannot be installed there. Checked before anything is downloaded.
std::string check_install_target(const std::string& target);

// Replaces `target` atomically: the new file is written beside it, flushed, made executable and
// renamed over it, so an interruption leaves either the old or the new program, never neither.
std::string replace_appimage(const std::string& target, std::span<const std::uint8_t> appimage);

}  // namespace zenlora
