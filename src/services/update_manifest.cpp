/*
 * Decides from plain text whether a release should be offered, and later whether a signed package
 * really is that release. evaluate_manifest turns an HTTP status and body into an error, "nothing
 * newer" or a ReleaseEntry. check_signed_release then holds that entry against the trusted comment
 * of the package's signature. Both rest on compare_versions, which parses the two versions and
 * orders them number by number, then by pre-release identifiers. Nothing here does any input or
 * output, and no state is kept between calls.
 */
#include "services/update_manifest.hpp"

#include <cctype>
#include <string_view>
#include <vector>

namespace zenlora {

namespace {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers
};

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Accepts "0" but not "01", and at most 18 digits, which always fit in 64 bits, so stoull cannot
// throw.
bool number(const std::string& s, unsigned long long& out) {
  if (!all_digits(s) || s.size() > 18 || (s.size() > 1 && s[0] == '0')) return false;
  out = std::stoull(s);
  return true;
}

// Always returns at least one element and keeps empty ones: "1.2." gives "1", "2" and "". The
// callers rely on this to reject stray dots.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto end = s.find(sep, start);
    out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// "v1.2.3-rc.1+b5" loses the "v" and "+b5", gives the identifiers "rc" and "1", and leaves "1.2.3"
// for the three numbers.
std::optional<Version> parse(std::string text) {
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.erase(0, 1);
  // Build metadata goes first because it may contain a dash of its own: "1.0.0+a-b" is a release,
  // not a pre-release.
  if (auto plus = text.find('+'); plus != std::string::npos) text.resize(plus);
  Version v;
  if (auto dash = text.find('-'); dash != std::string::npos) {
    v.pre = split(text.substr(dash + 1), '.');
    for (const auto& id : v.pre)
      if (id.empty()) return std::nullopt;
    text.resize(dash);
  }
  const auto parts = split(text, '.');
  if (parts.size() != 3 || !number(parts[0], v.major) || !number(parts[1], v.minor) || !number(parts[2], v.patch))
    return std::nullopt;
  return v;
}

int compare_pre(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // No identifiers means a full release, which ranks above any of its pre-releases.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool na = all_digits(a[i]), nb = all_digits(b[i]);
    if (na && nb) {
      // A shorter run of digits counts as the smaller number, so "9" comes before "10" and numbers
      // of any length compare without overflow.
      if (a[i].size() != b[i].size()) return a[i].size() < b[i].size() ? -1 : 1;
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    } else if (na != nb) {
      return na ? -1 : 1;  // numeric identifiers sort first
    } else if (a[i] != b[i]) {
      return a[i] < b[i] ? -1 : 1;
    }
  }
  // All shared identifiers are equal, so the longer list ranks higher: "rc" comes before "rc.1".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

const char* kUnreadable = "Could not fetch a valid release JSON from the remote";

// A missing member and one that is not a string both come back empty, so callers need only one
// test.
std::string text_member(const nlohmann::json& j, const char* name) {
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// The last path segment of an address, without query or fragment, %XX escapes decoded.
std::string file_name_of(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  // Without a slash find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole text.
  // The cut comes before decoding, so an escaped slash (%2F) does not split the name.
  path = path.substr(path.find_last_of('/') + 1);
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // A percent sign without two hex digits after it is kept as it stands; "My%20App" becomes "My
    // App".
    if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
      out += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

}  // namespace

std::string check_signed_release(const std::string& trusted_comment, const ReleaseEntry& entry,
                                 const std::string& current_version) {
  // "zenlora", the version, then the file name, which may hold blanks of its own.
  constexpr std::string_view kPrefix = "zenlora ";
  // In "zenlora 1.4.0 My App.AppImage" the search starts at 8 and finds the blank at 13, so the
  // version is "1.4.0" and everything from 14 on is the file name.
  const auto space = trusted_comment.find(' ', kPrefix.size());
  if (trusted_comment.rfind(kPrefix, 0) != 0 || space == std::string::npos || space == kPrefix.size() ||
      space + 1 == trusted_comment.size())
    return "the update's signature does not name a Zenlora release; nothing was installed";
  const std::string version = trusted_comment.substr(kPrefix.size(), space - kPrefix.size());
  const std::string file = trusted_comment.substr(space + 1);
  // An exact text match: "v1.4.0" and "1.4.0" rank the same but are refused here as different.
  if (version != entry.version)
    return "the update's signature is for version " + version + ", not the " + entry.version +
           " the release manifest offers; nothing was installed";
  // Repeated on the signed version, so a correctly signed older package cannot be installed as an
  // update.
  const auto order = compare_versions(version, current_version);
  if (!order || *order <= 0)
    return "the update's signature is for version " + version + ", which is not newer than this " + current_version +
           "; nothing was installed";
  if (file != file_name_of(entry.url))
    return "the update's signature is for the file " + file + ", not the " + file_name_of(entry.url) +
           " the release manifest names; nothing was installed";
  return "";
}

std::optional<int> compare_versions(const std::string& a, const std::string& b) {
  const auto va = parse(a), vb = parse(b);
  if (!va || !vb) return std::nullopt;
  for (auto [x, y] : {std::pair{va->major, vb->major}, {va->minor, vb->minor}, {va->patch, vb->patch}})
    if (x != y) return x < y ? -1 : 1;
  return compare_pre(va->pre, vb->pre);
}

CheckResult evaluate_manifest(unsigned status, const std::string& body, const std::string& current_version) {
  if (status == 204) return {};
  if (status < 200 || status > 299) return {"update endpoint did not respond with a successful status code", {}};

  // With exceptions switched off, malformed JSON comes back as a discarded value.
  const auto manifest = nlohmann::json::parse(body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return {kUnreadable, {}};
  ReleaseEntry entry;
  entry.version = text_member(manifest, "version");
  // A missing version reads as empty text, which does not parse, so it ends as an unreadable
  // manifest.
  const auto order = compare_versions(entry.version, current_version);
  if (!order) return {kUnreadable, {}};
  if (*order <= 0) return {};  // never an older or the same version

  // Points into `manifest`, which stays alive and unchanged until the function returns.
  const nlohmann::json* target = nullptr;
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object()) return {kUnreadable, {}};
    // The first key present wins, even if its value then proves unusable; the fallback is not
    // tried after that.
    for (const char* key : {kPlatformKey, kPlatformFallbackKey})
      if (auto it = platforms->find(key); it != platforms->end()) {
        target = &*it;
        break;
      }
  } else if (manifest.contains("url") || manifest.contains("signature")) {
    target = &manifest;  // a single-platform manifest
  }
  if (!target)
    return {std::string("the platform `") + kPlatformKey + "` was not found in the release manifest's `platforms`", {}};
  if (!target->is_object()) return {kUnreadable, {}};
  entry.url = text_member(*target, "url");
  entry.signature = text_member(*target, "signature");
  if (entry.url.empty() || entry.signature.empty()) return {kUnreadable, {}};
  entry.date = text_member(manifest, "pub_date");
  entry.notes = text_member(manifest, "notes");
  entry.raw = manifest;
  return {"", std::move(entry)};
}

}  // namespace zenlora
