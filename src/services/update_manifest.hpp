#pragma once
// The pure half of the update check: release manifest, version order and platform choice.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace zenlora {

// Semantic versions compared by their precedence (build metadata ignored, a pre-release sorts
// before its release). Returns <0, 0 or >0; nullopt when either text is not a version.
std::optional<int> compare_versions(const std::string& a, const std::string& b);

struct ReleaseEntry {
  std::string version;
  std::string url;
  std::string signature;  // Base64 of the .minisig file
  std::string date;       // pub_date, may be empty
  std::string notes;      // may be empty
  nlohmann::json raw;
};

struct CheckResult {
  std::string error;                   // non-empty: the check failed with this text
  std::optional<ReleaseEntry> update;  // empty and no error: no newer release
};

// The platform key of this program, and the one used when the manifest lacks it.
inline constexpr const char* kPlatformKey = "linux-x86_64-appimage";
inline constexpr const char* kPlatformFallbackKey = "linux-x86_64";

// Decides a check from the endpoint's answer.
CheckResult evaluate_manifest(unsigned status, const std::string& body, const std::string& current_version);

// The manifest is not signed, so what it claims is only believed when the package's signed
// trusted comment says the same: "zenlora <version> <file name>" (as scripts/release writes it),
// naming the entry's version and the last segment of its address, and that version must be newer
// than the running one. Empty when all holds, else why the package is refused.
std::string check_signed_release(const std::string& trusted_comment, const ReleaseEntry& entry,
                                 const std::string& current_version);

}  // namespace zenlora
