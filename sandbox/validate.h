// Checks of the fields a write body carries: each field has one type and a longest length, so a
// wrong-typed value is refused by name instead of being silently replaced.
#pragma once
#include <initializer_list>
#include <string>

#include "util.h"

namespace sbx {

enum class FieldType { Text, TextList };

struct FieldRule {
  const char* name;
  FieldType type = FieldType::Text;
  size_t maxLength = 100;  // characters of a text, or entries of a list
};

// Lengths shared by several records.
constexpr size_t kNameLength = 100;
constexpr size_t kIdLength = 64;
constexpr size_t kEmailLength = 254;
constexpr size_t kPhoneLength = 40;
constexpr size_t kAddressLength = 300;

// The text of a 400 answer naming the first field of `body` that breaks its rule, or empty.
// Absent and null fields pass; a body that is not an object is the caller's concern.
std::string checkFields(const json& body, std::initializer_list<FieldRule> rules);

// The checks of the student and staff write bodies (one record, or one import row).
std::string checkStudentFields(const json& body);
std::string checkMemberFields(const json& body);

bool looksLikeEmail(const std::string& e);

// A whole number (of naira, of units) from a JSON number, within [min, max]: an error naming the
// field when it is missing (and required), not a number (text is refused, never read as 0), a
// fraction or out of range.
std::string wholeNumber(const json& body, const char* field, double min, double max, bool required, int64_t& out);

// A YYYY-MM-DD date (a full ISO 8601 time counts by its date).
bool isDate(const std::string& s);
// A day as YYYY-MM-DD only, one that exists on the calendar (no 30 February).
bool isDay(const std::string& s);

}  // namespace sbx
