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

}  // namespace sbx
