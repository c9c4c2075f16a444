/*
 * Gives the sandbox its identifiers, secrets, clock readings and text helpers as free functions
 * that keep no state between calls. Randomness comes from libsodium, time from the system clock.
 * The text helpers build on each other: a JSON field is read, checked for type and trimmed in one
 * place, so blank text counts as missing.
 */
#include "util.h"

#include <sodium.h>

#include <chrono>
#include <ctime>

namespace sbx {

std::string newObjectId() {
  // Seconds first, as in the ids the client is used to seeing; the rest is random.
  unsigned char b[12];
  // Big-endian order puts the seconds in the first 8 digits, so ids from different seconds sort by
  // age as plain text.
  uint32_t t = static_cast<uint32_t>(nowSeconds());
  b[0] = t >> 24;
  b[1] = t >> 16;
  b[2] = t >> 8;
  b[3] = t;
  randombytes_buf(b + 4, 8);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string randomToken(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  // The encoded length counts the closing NUL: 32 bytes need 43 characters plus 1. The resize
  // below drops that NUL, which would otherwise stay inside the string.
  std::string out(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(strlen(out.c_str()));
  return out;
}

std::string temporaryPassword() {
  // No look-alike characters: people copy these from a dialog or a printout.
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
  std::string out;
  // The -1 keeps the literal's closing NUL out of the draw, and randombytes_uniform avoids the
  // bias a plain modulo would give.
  for (int i = 0; i < 10; ++i) out += alphabet[randombytes_uniform(sizeof(alphabet) - 1)];
  return out;
}

std::string digestHex(std::string_view text) {
  unsigned char out[32];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, out, sizeof out);
  return hex;
}

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string isoTime(int64_t s) {
  std::time_t t = static_cast<std::time_t>(s);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return buf;
}

std::string isoNow() {
  int64_t ms = nowMillis();
  std::string s = isoTime(ms / 1000);
  char frac[8];
  snprintf(frac, sizeof frac, "%03d", static_cast<int>(ms % 1000));
  // In "2024-01-02T03:04:05.000Z" the three millisecond digits start at index 20, so this relies
  // on the exact layout isoTime writes.
  s.replace(20, 3, frac);
  return s;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// A text shorter than the prefix compares unequal, so no length check is needed.
bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    // Empty segments are dropped: "/a//b/" gives "a" and "b".
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

std::string str(const json& o, const char* key) {
  if (!o.is_object()) return "";
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return "";
  return trim(it->get<std::string>());
}

bool hasText(const json& o, const char* key) { return !str(o, key).empty(); }

}  // namespace sbx
