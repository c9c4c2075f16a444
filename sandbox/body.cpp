/*
 * Turns request text into JSON the handlers can walk, and query text into bounded numbers.
 * parseBody checks size, then depth, then syntax, and only then strips nulls; dropNullMembers
 * recurses once per level, so the earlier depth check bounds its stack use.
 */
#include "body.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace sbx {

int jsonDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char ch : text) {
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (escaped)
        escaped = false;
      else if (ch == '\\')
        escaped = true;
      else if (ch == '"')
        inString = false;
      continue;
    }
    switch (ch) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          // For [[[ with limit 2, the third bracket returns 3 at once.
          if (deepest > limit) return limit + 1;
        }
        break;
      case ']':
      case '}':
        // Stray closers stay at zero; rejecting them is left to the parser.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

std::optional<json> parseBody(std::string_view text, std::string& error) {
  if (text.empty()) return json::object();
  if (text.size() > kMaxBodyBytes) {
    error = "The request body is too large.";
    return std::nullopt;
  }
  if (jsonDepth(text) > kMaxBodyDepth) {
    error = "The request body is nested too deeply.";
    return std::nullopt;
  }
  json j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) {
    error = "The request body is not valid JSON.";
    return std::nullopt;
  }
  dropNullMembers(j);
  return j;
}

void dropNullMembers(json& j) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end();) {
      if (it->is_null()) {
        // erase returns the next member, so only the other branch advances.
        it = j.erase(it);
      } else {
        dropNullMembers(*it);
        ++it;
      }
    }
  } else if (j.is_array()) {
    // Null elements stay, keeping array positions unchanged.
    for (auto& e : j) dropNullMembers(e);
  }
}

long clampedNumber(const std::string& text, long lo, long hi, long fallback) {
  if (text.empty()) return fallback;
  errno = 0;
  char* end = nullptr;
  const long long v = strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0') return fallback;
  // strtoll saturates on overflow, so the sign tells which bound was passed.
  if (errno == ERANGE) return v < 0 ? lo : hi;
  return static_cast<long>(std::clamp<long long>(v, lo, hi));
}

}  // namespace sbx
