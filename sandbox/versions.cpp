/*
 * Makes version stamps and compares them with the ones a request names. Stamps come from a
 * process-wide counter that follows the clock, and touch writes them into records. On a write, the
 * header is split into versions and compared with the current one; shown is called only when the
 * write is refused.
 */
#include "versions.h"

#include <algorithm>
#include <atomic>

namespace sbx {

const char* const kIfMatchHeader = "If-Match";
const char* const kStaleVersionMessage =
    "This record was changed by someone else since you opened it. Review the current values and try again.";

std::string newVersion() {
  static std::atomic<int64_t> last{0};
  int64_t prev = last.load();
  int64_t ms = 0;
  // With 1000 handed out last and the clock still at 1000, this takes 1001. When another thread
  // got in first, the failed exchange reloads prev and the time is worked out again.
  do ms = std::max(nowMillis(), prev + 1);
  while (!last.compare_exchange_weak(prev, ms));
  std::string s = isoTime(ms / 1000);
  char frac[8];
  snprintf(frac, sizeof frac, "%03d", static_cast<int>(ms % 1000));
  s.replace(20, 3, frac);
  return s;
}

std::string touch(json& record) {
  std::string v = newVersion();
  record["updatedAt"] = v;
  return v;
}

std::string versionOf(const json& record) {
  std::string v = str(record, "updatedAt");
  return v.empty() ? str(record, "createdAt") : v;
}

std::vector<std::string> ifMatchVersions(const Ctx& c) {
  std::vector<std::string> out;
  if (!c.req.has_header(kIfMatchHeader)) return out;
  std::string header = c.req.get_header_value(kIfMatchHeader);
  size_t at = 0;
  while (at <= header.size()) {
    size_t comma = header.find(',', at);
    std::string one = trim(header.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    // The weak mark goes first, since the quotes are only recognised at both ends of the text.
    if (startsWith(one, "W/")) one = one.substr(2);
    if (one.size() >= 2 && one.front() == '"' && one.back() == '"') one = one.substr(1, one.size() - 2);
    if (!one.empty()) out.push_back(one);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

std::optional<Reply> staleWrite(const Ctx& c, const std::string& current, const std::function<json()>& shown) {
  auto asked = ifMatchVersions(c);
  if (asked.empty() || current.empty()) return std::nullopt;
  for (auto& v : asked)
    if (v == "*" || v == current) return std::nullopt;
  return Reply{412, {{"message", kStaleVersionMessage}, {"version", current}, {"data", shown()}}, nullptr};
}

std::optional<Reply> staleRecord(const Ctx& c, const json& record, const std::function<json()>& shown) {
  return staleWrite(c, versionOf(record), shown);
}

}  // namespace sbx
