// The release manifest reader and the version order: any answer body gives an update, no update
// or an error text, and the order of versions is a consistent one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/update_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const zenlora::CheckResult r = zenlora::evaluate_manifest(200, input, "1.1.0");
  if (!r.error.empty() && r.update) abort();
  // An update offered is newer than the running version.
  if (r.update) {
    auto order = zenlora::compare_versions(r.update->version, "1.1.0");
    if (!order || *order <= 0) abort();
    // Whatever a package's signature says, it never installs the running version again.
    if (zenlora::check_signed_release(input, *r.update, r.update->version).empty()) abort();
  }
  // Any comment against a fixed entry: never accepted unless it names that very release.
  {
    zenlora::ReleaseEntry entry;
    entry.version = "1.2.0";
    entry.url = "https://r.example/Zenlora.AppImage";
    if (zenlora::check_signed_release(input, entry, "1.1.0").empty() && input != "zenlora 1.2.0 Zenlora.AppImage")
      abort();
  }
  (void)zenlora::evaluate_manifest(static_cast<unsigned>(size % 600), input, "0.0.1-beta.1");

  // Two versions, split at the first newline: the order is antisymmetric and reflexive.
  const auto cut = input.find('\n');
  if (cut != std::string::npos) {
    const std::string a = input.substr(0, cut), b = input.substr(cut + 1);
    const auto ab = zenlora::compare_versions(a, b), ba = zenlora::compare_versions(b, a);
    if (ab.has_value() != ba.has_value()) abort();
    if (ab && ((*ab > 0) != (*ba < 0) || (*ab == 0) != (*ba == 0))) abort();
    if (auto aa = zenlora::compare_versions(a, a); aa && *aa != 0) abort();
  }
  return 0;
}
