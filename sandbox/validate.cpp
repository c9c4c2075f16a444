/*
 * Checks JSON bodies against tables of field rules, and single values against rules for numbers,
 * dates and email addresses. The table checks share one loop that stops at the first broken rule
 * and returns a message for it; an empty string means the body passed. The number check reports in
 * the same way, while the date and email checks answer yes or no. Nothing here changes the body.
 */
#include "validate.h"

#include <cmath>

namespace sbx {

namespace {

// Characters, not bytes: a name in any script gets the same room.
size_t characters(const std::string& s) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte "é" counts
  // once.
  size_t n = 0;
  for (unsigned char ch : s)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}

std::string tooLong(const FieldRule& r, const char* unit) {
  return std::string(r.name) + " is too long (at most " + std::to_string(r.maxLength) + " " + unit + ").";
}

}  // namespace

std::string checkFields(const json& body, std::initializer_list<FieldRule> rules) {
  if (!body.is_object()) return "";
  // Rules are tried in the order listed, so that order decides which message a body with several
  // faults gets. Fields without a rule are not reported.
  for (const FieldRule& r : rules) {
    auto it = body.find(r.name);
    if (it == body.end() || it->is_null()) continue;
    switch (r.type) {
      case FieldType::Text:
        if (!it->is_string()) return std::string(r.name) + " must be text.";
        if (characters(it->get_ref<const std::string&>()) > r.maxLength) return tooLong(r, "characters");
        break;
      case FieldType::TextList:
        if (!it->is_array()) return std::string(r.name) + " must be a list.";
        // For a list, maxLength bounds the number of entries; the length of each entry is bounded
        // by kIdLength instead.
        if (it->size() > r.maxLength) return tooLong(r, "entries");
        for (auto& e : *it)
          if (!e.is_string() || characters(e.get_ref<const std::string&>()) > kIdLength)
            return std::string(r.name) + " must be a list of texts of at most " + std::to_string(kIdLength) +
                   " characters.";
        break;
    }
  }
  return "";
}

// Every field a student body may carry, with its type and longest length.
std::string checkStudentFields(const json& b) {
  // A rule given by name alone takes the FieldRule defaults: text of at most 100 characters.
  return checkFields(b, {{"firstName"},
                         {"lastName"},
                         {"middleName"},
                         {"registrationNumber", FieldType::Text, kIdLength},
                         {"gender", FieldType::Text, 10},
                         {"class", FieldType::Text, kIdLength},
                         {"section", FieldType::Text, kIdLength},
                         {"address", FieldType::Text, kAddressLength},
                         {"city"},
                         {"state"},
                         {"email", FieldType::Text, kEmailLength},
                         {"nextOfKinFullname", FieldType::Text, 200},
                         {"nextOfKinPhoneNumber", FieldType::Text, kPhoneLength},
                         {"nextOfKinRelationship"},
                         {"nextOfKinEmail", FieldType::Text, kEmailLength},
                         {"classCode", FieldType::Text, kIdLength},
                         {"subclass", FieldType::Text, kIdLength},
                         {"sectionName"}});
}

// Every field a staff body may carry.
std::string checkMemberFields(const json& b) {
  return checkFields(b, {{"firstName"},
                         {"surname"},
                         {"otherName"},
                         {"email", FieldType::Text, kEmailLength},
                         {"phoneNumber", FieldType::Text, kPhoneLength},
                         {"gender", FieldType::Text, 10},
                         {"staffType", FieldType::Text, 40},
                         {"staffId", FieldType::Text, kIdLength},
                         {"permissions", FieldType::TextList, 3}});
}

bool looksLikeEmail(const std::string& e) {
  auto at = e.find('@');
  return at != std::string::npos && at > 0 && at == e.rfind('@') && e.find('.', at) != std::string::npos &&
         e.back() != '.' && e.find_first_of(" \t\r\n") == std::string::npos;
}

std::string wholeNumber(const json& body, const char* field, double min, double max, bool required, int64_t& out) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) {
    if (required) return std::string(field) + " is required.";
    // An optional field that is absent or null leaves out untouched, so the caller has to set its
    // default beforehand.
    return "";
  }
  if (!it->is_number()) return std::string(field) + " must be a number.";
  double v = it->get<double>();
  if (!std::isfinite(v)) return std::string(field) + " must be a number.";
  // The value is compared as a double, so 5.0 is accepted as 5 while 5.5 is refused.
  if (std::floor(v) != v) return std::string(field) + " must be a whole number.";
  if (v < min) return std::string(field) + " must be at least " + std::to_string(static_cast<int64_t>(min)) + ".";
  if (v > max) return std::string(field) + " is too large.";
  // The cast comes after the range check, because converting a double outside the range of int64_t
  // is undefined; min and max must therefore fit that type.
  out = static_cast<int64_t>(v);
  return "";
}

bool isDate(const std::string& s) {
  if (s.size() < 10) return false;
  // Digits are checked before std::stoi runs below, which would throw on text without a number.
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  if (s[4] != '-' || s[7] != '-') return false;
  int month = std::stoi(s.substr(5, 2)), day = std::stoi(s.substr(8, 2));
  // The day is only held to 1 to 31, so "2024-02-31" passes here and is refused by isDay. After
  // the tenth character only a T may follow.
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && (s.size() == 10 || s[10] == 'T');
}

bool isDay(const std::string& s) {
  if (s.size() != 10 || !isDate(s)) return false;
  int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(5, 2)), d = std::stoi(s.substr(8, 2));
  // February has 29 here; the last line then refuses the 29th outside leap years. 2000 and 2024
  // have that day, 1900 and 2023 do not.
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d > days[m - 1]) return false;
  return !(m == 2 && d == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)));
}

}  // namespace sbx
