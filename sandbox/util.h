// Small helpers shared by the sandbox: identifiers, time, text.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace sbx {

using json = nlohmann::json;

// 24 hexadecimal digits, the shape of the identifiers the real API hands out.
std::string newObjectId();
// Random text from the URL-safe alphabet, for tokens and temporary passwords.
std::string randomToken(size_t bytes);
std::string temporaryPassword();
// Hexadecimal BLAKE2b digest (32 bytes) of a text.
std::string digestHex(std::string_view text);

int64_t nowSeconds();
int64_t nowMillis();
std::string isoTime(int64_t epochSeconds);
std::string isoNow();

std::string lower(std::string s);
std::string trim(const std::string& s);
bool startsWith(const std::string& s, const std::string& prefix);
std::vector<std::string> splitPath(const std::string& path);

// Text field of a JSON object, trimmed; empty when absent or not text.
std::string str(const json& obj, const char* key);
bool hasText(const json& obj, const char* key);

}  // namespace sbx
