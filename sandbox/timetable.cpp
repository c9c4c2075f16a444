// Class timetables: one week per class arm, session and term, each period a school day, a start
// and an end time and a subject of the class's section. A save replaces the whole week. The week
// keeps a version of its own, changed by every save; a save sent with If-Match on an older version
// is refused with 412 and the week as it now stands, so a week edited offline never lands unseen on
// periods a colleague saved meanwhile. A week never saved has the version "0".
//
// Periods keep their `_id` from one save to the next: one sent without an id gets a new one, one
// sent with an id keeps it (the client names the periods it adds, so a week saved twice from the
// same edit never holds a period twice).
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "api.h"
#include "seed.h"
#include "validate.h"
#include "versions.h"

namespace sbx {

namespace {

const char* const kNeverSaved = "0";
const std::vector<std::string> kSchoolDays = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"};
constexpr size_t kMaxPeriods = 300;

std::string weekId(const std::string& session, const std::string& term, const std::string& classId) {
  return session + ":" + term + ":" + classId;
}

std::string classLabelOf(const json& cls) {
  std::string code = str(cls, "code"), sub = str(cls, "subclass");
  return sub.empty() ? code : code + " " + sub;
}

// "HH:MM" on the 24-hour clock.
bool isClockTime(const std::string& t) {
  if (t.size() != 5 || t[2] != ':') return false;
  for (size_t i : {0, 1, 3, 4})
    if (t[i] < '0' || t[i] > '9') return false;
  return std::stoi(t.substr(0, 2)) < 24 && std::stoi(t.substr(3, 2)) < 60;
}

bool isSlotId(const std::string& id) {
  if (id.empty() || id.size() > kIdLength) return false;
  return std::all_of(id.begin(), id.end(), [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '-' || ch == '_';
  });
}

int dayIndex(const std::string& day) {
  auto at = std::find(kSchoolDays.begin(), kSchoolDays.end(), day);
  return at == kSchoolDays.end() ? -1 : static_cast<int>(at - kSchoolDays.begin());
}

// The records a week is for, checked: the class, session and term exist, the term is the
// session's own, and the section (when named) is the class's.
struct Week {
  const json* session = nullptr;
  const json* term = nullptr;
  const json* cls = nullptr;
  const json* section = nullptr;
  std::string id;
};

std::optional<Reply> weekFor(Store& s, const std::string& sessionId, const std::string& termId,
                             const std::string& classId, const std::string& sectionId, Week& w) {
  for (auto [name, value] : {std::pair{"session", &sessionId}, {"term", &termId}, {"class", &classId}}) {
    if (value->empty()) return fail(400, std::string(name) + " is required.");
    if (value->size() > kIdLength) return fail(400, std::string(name) + " is too long (at most 64 characters).");
  }
  w.session = s.find("sessions", sessionId);
  if (!w.session) return fail(404, "Session not found.");
  w.term = s.find("terms", termId);
  if (!w.term) return fail(404, "Term not found.");
  std::string owner = str(*w.term, "session");
  if (owner != sessionId && owner != str(*w.session, "session"))
    return fail(400, "That term is not a term of the session chosen.");
  w.cls = s.find("classes", classId);
  if (!w.cls) return fail(404, "Class not found.");
  std::string own = str(*w.cls, "section");
  if (!sectionId.empty() && sectionId != own) return fail(400, classLabelOf(*w.cls) + " is not in that section.");
  w.section = s.find("sections", own);
  w.id = weekId(sessionId, termId, classId);
  return std::nullopt;
}

std::string versionOfWeek(const json* doc) { return doc ? str(*doc, "version") : kNeverSaved; }

// The week as GET /timetable/get lists it, and as a 412 carries it.
json weekPayload(Store& s, const Week& w) {
  const json* doc = s.find("timetables", w.id);
  json slots = json::array();
  if (doc && doc->contains("timeSlots"))
    for (auto& slot : (*doc)["timeSlots"]) {
      json shown = slot;
      const json* subject = s.find("subjects", str(slot, "subject"));
      shown["subject"] = {{"_id", str(slot, "subject")}, {"subjectName", subject ? str(*subject, "subjectName") : ""}};
      slots.push_back(shown);
    }
  json out = {
      {"session", {{"_id", (*w.session)["_id"]}, {"session", str(*w.session, "session")}}},
      {"term", {{"_id", (*w.term)["_id"]}, {"term", str(*w.term, "term")}}},
      {"class", {{"_id", (*w.cls)["_id"]}, {"code", str(*w.cls, "code")}, {"subclass", str(*w.cls, "subclass")}}},
      {"section", w.section ? json{{"_id", (*w.section)["_id"]}, {"name", str(*w.section, "name")}} : json()},
      {"timeSlots", slots},
      {"version", versionOfWeek(doc)}};
  if (doc) {
    out["_id"] = w.id;
    out["updatedAt"] = str(*doc, "updatedAt");
  }
  return out;
}

// The subject a period names: by its id, else by its name (any case), among the section's subjects.
const json* subjectOf(Store& s, const json& given, const std::string& sectionId) {
  std::string id, name;
  if (given.is_string()) id = name = trim(given.get<std::string>());
  if (given.is_object()) id = str(given, "_id"), name = str(given, "subjectName");
  auto& subjects = s.coll("subjects");
  if (!id.empty())
    if (const json* byId = s.find("subjects", id); byId && str(*byId, "section") == sectionId) return byId;
  if (name.empty()) return nullptr;
  for (auto& sid : subjects.order) {
    const json& sub = subjects.byId.at(sid);
    if (str(sub, "section") == sectionId && lower(str(sub, "subjectName")) == lower(name)) return &sub;
  }
  return nullptr;
}

struct Period {
  std::string id, day, start, end, subjectId, subjectName;
  size_t row;
};

std::string periodText(const Period& p) { return p.start + " - " + p.end + " (" + p.subjectName + ")"; }

// The periods of a save, checked, or the refusal naming the first bad one.
std::optional<Reply> periodsOf(Store& s, const json& list, const Week& w, std::vector<Period>& out) {
  if (!list.is_array()) return fail(400, "timeSlots must be a list of periods.");
  if (list.size() > kMaxPeriods) return fail(413, "A week holds at most 300 periods.");
  std::string sectionId = str(*w.cls, "section");
  std::string sectionName = w.section ? str(*w.section, "name") : classLabelOf(*w.cls);
  std::set<std::string> ids;
  for (size_t i = 0; i < list.size(); ++i) {
    const json& slot = list[i];
    std::string where = "Period " + std::to_string(i + 1) + ": ";
    if (!slot.is_object()) return fail(400, where + "not a record.");
    if (auto e = checkFields(slot, {{"_id", FieldType::Text, kIdLength},
                                    {"dayOfWeek", FieldType::Text, 20},
                                    {"startTime", FieldType::Text, 5},
                                    {"endTime", FieldType::Text, 5}});
        !e.empty())
      return fail(400, where + e);
    Period p;
    p.row = i + 1;
    p.id = str(slot, "_id");
    p.day = str(slot, "dayOfWeek");
    p.start = str(slot, "startTime");
    p.end = str(slot, "endTime");
    if (slot.contains("_id") && !slot["_id"].is_null() && !isSlotId(p.id))
      return fail(400, where + "_id must be letters, digits, - or _.");
    if (dayIndex(p.day) < 0)
      return fail(400, where + "dayOfWeek must be one of Monday, Tuesday, Wednesday, Thursday, Friday.");
    if (!isClockTime(p.start)) return fail(400, where + "startTime must be a time as HH:MM.");
    if (!isClockTime(p.end)) return fail(400, where + "endTime must be a time as HH:MM.");
    if (p.end <= p.start)
      return fail(400, where + p.day + " " + p.start + " - " + p.end + " must end after it starts.");
    const json* subject = slot.contains("subject") ? subjectOf(s, slot["subject"], sectionId) : nullptr;
    if (!subject) {
      std::string named = slot.contains("subject") && slot["subject"].is_object() ? str(slot["subject"], "subjectName")
                          : slot.contains("subject") && slot["subject"].is_string()
                              ? trim(slot["subject"].get<std::string>())
                              : "";
      if (named.empty()) return fail(400, where + "subject is required.");
      return fail(400, where + "no subject named \"" + named.substr(0, kNameLength) + "\" in " + sectionName + ".");
    }
    p.subjectId = str(*subject, "_id");
    p.subjectName = str(*subject, "subjectName");
    if (!p.id.empty() && !ids.insert(p.id).second) return fail(400, where + "this period is listed twice.");
    out.push_back(p);
  }
  // No two periods of a day at once.
  std::vector<const Period*> sorted;
  for (auto& p : out) sorted.push_back(&p);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Period* a, const Period* b) {
    return dayIndex(a->day) != dayIndex(b->day) ? dayIndex(a->day) < dayIndex(b->day) : a->start < b->start;
  });
  for (size_t i = 1; i < sorted.size(); ++i) {
    const Period& a = *sorted[i - 1];
    const Period& b = *sorted[i];
    if (a.day == b.day && b.start < a.end)
      return fail(400, a.day + ": " + periodText(b) + " overlaps " + periodText(a) + ".");
  }
  return std::nullopt;
}

}  // namespace

void registerTimetableRoutes(Api& api) {
  // Everyone the Timetable tab is offered to keeps the timetables; anyone signed in reads them.
  Route keepers;
  keepers.roles = kManagementRoles;
  keepers.roles.push_back("teacher");

  api.route("GET", "/timetable/get", [&api](Ctx& c) {
    Week w;
    if (auto refused = weekFor(api.store, c.q("session"), c.q("term"), c.q("class"), c.q("section"), w))
      return *refused;
    json week = weekPayload(api.store, w);
    std::string version = week["version"];
    json list = json::array();
    if (week.contains("_id")) list.push_back(std::move(week));
    return ok({{"message", "Timetable fetched"}, {"data", list}, {"version", version}});
  });

  api.route(
      "POST", "/timetable/manage",
      [&api](Ctx& c) {
        Store& s = api.store;
        if (!c.body.is_object()) return fail(400, "Expected a timetable.");
        if (auto e = checkFields(c.body, {{"session", FieldType::Text, kIdLength},
                                          {"term", FieldType::Text, kIdLength},
                                          {"class", FieldType::Text, kIdLength},
                                          {"section", FieldType::Text, kIdLength}});
            !e.empty())
          return fail(400, e);
        Week w;
        if (auto refused = weekFor(s, str(c.body, "session"), str(c.body, "term"), str(c.body, "class"),
                                   str(c.body, "section"), w))
          return *refused;
        const json* doc = s.find("timetables", w.id);
        if (auto stale = staleWrite(c, versionOfWeek(doc), [&] { return weekPayload(s, w); })) return *stale;
        auto list = c.body.find("timeSlots");
        if (list == c.body.end()) return fail(400, "timeSlots must be a list of periods.");
        std::vector<Period> periods;
        if (auto refused = periodsOf(s, *list, w, periods)) return *refused;

        json slots = json::array();
        for (auto& p : periods)
          slots.push_back({{"_id", p.id.empty() ? newObjectId() : p.id},
                           {"dayOfWeek", p.day},
                           {"startTime", p.start},
                           {"endTime", p.end},
                           {"subject", p.subjectId}});
        json next = doc ? *doc
                        : json{{"_id", w.id},
                               {"session", (*w.session)["_id"]},
                               {"term", (*w.term)["_id"]},
                               {"class", (*w.cls)["_id"]},
                               {"section", str(*w.cls, "section")},
                               {"createdAt", isoNow()}};
        next["timeSlots"] = slots;
        next["version"] = touch(next);
        next["updatedBy"] = c.account;
        if (doc)
          s.update("timetables", next);
        else
          s.insert("timetables", next);
        api.log("timetable", "Timetable saved",
                classLabelOf(*w.cls) + " timetable saved (" + std::to_string(periods.size()) + " periods)", c);
        return ok({{"message", "Timetable saved"}, {"data", weekPayload(s, w)}});
      },
      keepers);
}

// A week of lessons for every class this term: eight periods a day around a break and lunch, the
// section's subjects in turn. Deterministic: ids from a counter, no clock.
void seedTimetables(Store& store) {
  const json* session = nullptr;
  for (auto& id : store.coll("sessions").order)
    if (str(store.get("sessions", id), "status") == "active") session = store.find("sessions", id);
  if (!session) return;
  const json* term = nullptr;
  for (auto& id : store.coll("terms").order) {
    const json& t = store.get("terms", id);
    if (str(t, "session") == str(*session, "session") && str(t, "status") == "active") term = store.find("terms", id);
  }
  if (!term) return;
  const std::vector<std::pair<const char*, const char*>> times = {
      {"08:00", "08:40"}, {"08:40", "09:20"}, {"09:20", "10:00"}, {"10:30", "11:10"},
      {"11:10", "11:50"}, {"11:50", "12:30"}, {"13:00", "13:40"}, {"13:40", "14:20"}};
  uint64_t counter = 0x7a11'0000'0000ULL;
  size_t turn = 0;
  std::string at = "2025-09-05T10:00:00.000Z";
  for (auto& classId : store.coll("classes").order) {
    const json& cls = store.get("classes", classId);
    std::vector<std::string> subjects;
    for (auto& sid : store.coll("subjects").order)
      if (str(store.get("subjects", sid), "section") == str(cls, "section")) subjects.push_back(sid);
    if (subjects.empty()) continue;
    json slots = json::array();
    for (size_t d = 0; d < kSchoolDays.size(); ++d)
      for (auto& [start, end] : times) {
        char id[32];
        snprintf(id, sizeof id, "%024llx", static_cast<unsigned long long>(counter++));
        slots.push_back({{"_id", id},
                         {"dayOfWeek", kSchoolDays[d]},
                         {"startTime", start},
                         {"endTime", end},
                         {"subject", subjects[turn++ % subjects.size()]}});
      }
    store.insert("timetables", {{"_id", weekId(str(*session, "_id"), str(*term, "_id"), classId)},
                                {"session", (*session)["_id"]},
                                {"term", (*term)["_id"]},
                                {"class", classId},
                                {"section", str(cls, "section")},
                                {"timeSlots", slots},
                                {"createdAt", at},
                                {"updatedAt", at},
                                {"version", at}});
  }
}

}  // namespace sbx
