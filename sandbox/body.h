// Reading request bodies: JSON text from outside, checked for nesting before it is parsed, so a
// hostile body can neither exhaust the stack nor hand the handlers a structure they would recurse
// through without end.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "util.h"

namespace sbx {

// Deeper than any record of this API (the deepest is three levels); a body beyond it is refused.
constexpr int kMaxBodyDepth = 32;
// The largest body any request may carry, whether sent with Content-Length or chunked.
constexpr size_t kMaxBodyBytes = 16u << 20;

// Depth of the deepest array or object in a JSON text (strings are skipped); stops counting once
// `limit` is passed and returns limit + 1.
int jsonDepth(std::string_view text, int limit = kMaxBodyDepth);

// Parses a request body. An empty text gives an empty object; otherwise null with `error` set to
// the text a 400 answer carries. Members whose value is null are dropped, at every depth: a null
// field counts as absent, whether optional or required.
std::optional<json> parseBody(std::string_view text, std::string& error);

void dropNullMembers(json& j);

// A whole number from a query parameter, held to [lo, hi] before anything is computed with it;
// `fallback` when the text is empty or not a number.
long clampedNumber(const std::string& text, long lo, long hi, long fallback);

}  // namespace sbx
