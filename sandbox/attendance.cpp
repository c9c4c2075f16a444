// Class registers: one per class and day, each student marked present, late, absent or excused.
// A register keeps a version of its own, changed by every save; a save sent with If-Match on an
// older version is refused with 412 and the register as it now stands, so a register taken offline
// never lands unseen on marks a colleague took online. A register never taken has the version "0":
// a register drawn up offline is based on that, so it cannot pass over a first save made meanwhile.
// A save changes only the students it lists; the others keep their marks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <set>

#include "api.h"
#include "seed.h"
#include "validate.h"
#include "versions.h"

namespace sbx {

namespace {

const char* const kUntakenVersion = "0";
const std::vector<std::string> kStatuses = {"present", "late", "absent", "excused"};
// Staff who may open the register of any class; everyone else only their own classes.
const std::vector<std::string> kAttendanceManagers = {"director", "principal", "head-master", "head-mistress",
                                                      "admin-officer"};
constexpr size_t kMaxRegisterRows = 2000;

std::string todayUtc() { return isoNow().substr(0, 10); }

std::string registerId(const std::string& classId, const std::string& date) { return classId + ":" + date; }

std::string classLabelOf(const json& cls) {
  std::string code = str(cls, "code"), sub = str(cls, "subclass");
  return sub.empty() ? code : code + " " + sub;
}

std::string nameOf(const json& st) {
  std::string out;
  for (auto k : {"firstName", "middleName", "lastName"}) {
    std::string p = str(st, k);
    if (p.empty()) continue;
    if (!out.empty()) out += " ";
    out += p;
  }
  return out;
}

bool isManager(const Ctx& c) { return hasRole(*c.user, kAttendanceManagers); }

// The class's form master and the teachers of its subjects take its register.
bool teachesClass(Api& api, const Ctx& c, const std::string& classId) {
  if (str(api.store.get("classes", classId), "formMaster") == c.account) return true;
  auto& allocs = api.store.coll("allocations");
  for (auto& id : allocs.order) {
    auto& a = allocs.byId.at(id);
    if (str(a, "class") == classId && str(a, "teacher") == c.account) return true;
  }
  return false;
}

// The students a register lists: the class's active students by surname, then anyone marked on it
// who has since left the class (their mark was taken and stays readable).
std::vector<const json*> registerStudents(Store& s, const std::string& classId, const json* reg) {
  std::vector<const json*> out;
  std::set<std::string> seen;
  auto& c = s.coll("students");
  for (auto& id : c.order) {
    const json& st = c.byId.at(id);
    if (str(st, "class") == classId && str(st, "status") == "active") out.push_back(&st);
  }
  std::stable_sort(out.begin(), out.end(), [](const json* a, const json* b) {
    std::string la = lower(str(*a, "lastName")), lb = lower(str(*b, "lastName"));
    return la != lb ? la < lb : lower(str(*a, "firstName")) < lower(str(*b, "firstName"));
  });
  for (const json* st : out) seen.insert(str(*st, "_id"));
  if (reg && reg->contains("records") && (*reg)["records"].is_object())
    for (auto& [sid, _] : (*reg)["records"].items())
      if (!seen.count(sid))
        if (const json* st = s.find("students", sid)) {
          out.push_back(st);
          seen.insert(sid);
        }
  return out;
}

std::string versionOfRegister(const json* reg) { return reg ? str(*reg, "version") : kUntakenVersion; }

// What GET /attendance/register answers, and what a 412 on a register carries.
json registerPayload(Api& api, const json& cls, const std::string& date) {
  Store& s = api.store;
  std::string classId = str(cls, "_id");
  const json* reg = s.find("attendanceRegisters", registerId(classId, date));
  json lines = json::array();
  for (const json* st : registerStudents(s, classId, reg)) {
    json line = {
        {"studentId", (*st)["_id"]}, {"name", nameOf(*st)}, {"registrationNumber", str(*st, "registrationNumber")}};
    // An unmarked student carries no status at all, so a merge reads it as "nothing to weigh".
    if (reg)
      if (auto m = (*reg)["records"].find(str(*st, "_id")); m != (*reg)["records"].end()) line["status"] = *m;
    lines.push_back(line);
  }
  json shownClass = {{"_id", classId}, {"code", str(cls, "code")}, {"subclass", str(cls, "subclass")}};
  json out = {{"class", shownClass},
              {"date", date},
              {"taken", reg != nullptr},
              {"students", lines},
              {"version", versionOfRegister(reg)}};
  if (reg) {
    out["takenBy"] = str(*reg, "takenBy");
    out["updatedAt"] = str(*reg, "updatedAt");
  }
  return out;
}

// The class named by `classId` that the caller may open, or a refusal.
std::optional<Reply> classFor(Api& api, const Ctx& c, const std::string& classId, const json*& cls) {
  if (classId.empty()) return fail(400, "classId is required.");
  if (classId.size() > kIdLength) return fail(400, "classId is too long (at most 64 characters).");
  cls = api.store.find("classes", classId);
  if (!cls) return fail(404, "Class not found.");
  if (!isManager(c) && !teachesClass(api, c, classId))
    return fail(403, "You can only take the register of your own classes.");
  return std::nullopt;
}

double rate(int attended, int days) { return std::round(attended * 1000.0 / days) / 10.0; }

}  // namespace

void registerAttendanceRoutes(Api& api) {
  // Who may open the screen at all; which classes they may open is checked per class.
  Route takers;
  takers.roles = kAttendanceManagers;
  takers.roles.push_back("teacher");
  api.route(
      "GET", "/attendance/register",
      [&api](Ctx& c) {
        const json* cls = nullptr;
        if (auto refused = classFor(api, c, c.q("classId"), cls)) return *refused;
        std::string date = c.q("date");
        if (!isDay(date)) return fail(400, "date must be a day as YYYY-MM-DD.");
        return ok({{"message", "Register fetched"}, {"data", registerPayload(api, *cls, date)}});
      },
      takers);

  api.route(
      "PUT", "/attendance/register",
      [&api](Ctx& c) {
        Store& s = api.store;
        if (!c.body.is_object()) return fail(400, "Expected a register.");
        if (auto e = checkFields(c.body, {{"classId", FieldType::Text, kIdLength}, {"date", FieldType::Text, 10}});
            !e.empty())
          return fail(400, e);
        const json* cls = nullptr;
        if (auto refused = classFor(api, c, str(c.body, "classId"), cls)) return *refused;
        std::string classId = str(*cls, "_id");
        std::string date = str(c.body, "date");
        if (!isDay(date)) return fail(400, "date must be a day as YYYY-MM-DD.");
        if (date > todayUtc()) return fail(400, "A register cannot be taken for a day after today.");
        auto rows = c.body.find("records");
        if (rows == c.body.end() || !rows->is_array() || rows->empty())
          return fail(400, "records must list at least one student.");
        if (rows->size() > kMaxRegisterRows) return fail(413, "A register holds at most 2000 students.");

        std::string id = registerId(classId, date);
        const json* reg = s.find("attendanceRegisters", id);
        if (auto stale = staleWrite(c, versionOfRegister(reg), [&] { return registerPayload(api, *cls, date); }))
          return *stale;

        std::set<std::string> onRegister;
        for (const json* st : registerStudents(s, classId, reg)) onRegister.insert(str(*st, "_id"));
        std::map<std::string, std::string> marks;
        for (size_t i = 0; i < rows->size(); ++i) {
          const json& row = (*rows)[i];
          std::string where = "Row " + std::to_string(i + 1) + ": ";
          if (!row.is_object()) return fail(400, where + "not a record.");
          if (auto e = checkFields(row, {{"studentId", FieldType::Text, kIdLength}, {"status", FieldType::Text, 20}});
              !e.empty())
            return fail(400, where + e);
          std::string sid = str(row, "studentId"), status = str(row, "status");
          if (sid.empty()) return fail(400, where + "studentId is required.");
          if (std::find(kStatuses.begin(), kStatuses.end(), status) == kStatuses.end())
            return fail(400, where + "status must be one of present, late, absent, excused.");
          // A student who has since moved to this class from another still counts: their record says so.
          const json* st = s.find("students", sid);
          if (!st || (!onRegister.count(sid) && str(*st, "class") != classId))
            return fail(400, where + "this student is not in " + classLabelOf(*cls) + ".");
          if (marks.count(sid)) return fail(400, where + "this student is listed twice.");
          marks[sid] = status;
        }

        json doc = reg ? *reg
                       : json{{"_id", id},
                              {"class", classId},
                              {"date", date},
                              {"records", json::object()},
                              {"createdAt", isoNow()}};
        for (auto& [sid, status] : marks) doc["records"][sid] = status;
        doc["version"] = touch(doc);
        doc["takenBy"] = c.account;
        if (reg)
          s.update("attendanceRegisters", doc);
        else
          s.insert("attendanceRegisters", doc);
        api.log("attendance", "Register taken",
                classLabelOf(*cls) + " register for " + date + " saved (" + std::to_string(marks.size()) + " students)",
                c);
        return ok({{"message", "Attendance saved"}, {"data", registerPayload(api, *cls, date)}});
      },
      takers);

  api.route(
      "GET", "/attendance/summary",
      [&api](Ctx& c) {
        Store& s = api.store;
        const json* cls = nullptr;
        if (auto refused = classFor(api, c, c.q("classId"), cls)) return *refused;
        std::string from = c.q("from"), to = c.q("to");
        if (!isDay(from)) return fail(400, "from must be a day as YYYY-MM-DD.");
        if (!isDay(to)) return fail(400, "to must be a day as YYYY-MM-DD.");
        if (from > to) return fail(400, "from must not be after to.");
        std::string classId = str(*cls, "_id");

        struct Counts {
          int present = 0, late = 0, absent = 0, excused = 0;
        };
        std::map<std::string, Counts> counts;
        std::set<std::string> marked;
        int days = 0;
        auto& regs = s.coll("attendanceRegisters");
        for (auto& rid : regs.order) {
          const json& r = regs.byId.at(rid);
          std::string d = str(r, "date");
          if (str(r, "class") != classId || d < from || d > to) continue;
          ++days;
          for (auto& [sid, status] : r["records"].items()) {
            Counts& n = counts[sid];
            std::string v = status.is_string() ? status.get<std::string>() : "";
            if (v == "present")
              ++n.present;
            else if (v == "late")
              ++n.late;
            else if (v == "absent")
              ++n.absent;
            else if (v == "excused")
              ++n.excused;
            marked.insert(sid);
          }
        }
        // Lines: the class's students now, then anyone marked in the period who has left it.
        std::vector<const json*> students = registerStudents(s, classId, nullptr);
        std::set<std::string> listed;
        for (const json* st : students) listed.insert(str(*st, "_id"));
        for (auto& sid : marked)
          if (!listed.count(sid))
            if (const json* st = s.find("students", sid)) students.push_back(st);

        json lines = json::array();
        for (const json* st : students) {
          Counts n = counts[str(*st, "_id")];
          // Late days count as attended; excused days are left out of the rate.
          int counted = n.present + n.late + n.absent;
          lines.push_back({{"studentId", (*st)["_id"]},
                           {"name", nameOf(*st)},
                           {"registrationNumber", str(*st, "registrationNumber")},
                           {"present", n.present},
                           {"late", n.late},
                           {"absent", n.absent},
                           {"excused", n.excused},
                           {"attendanceRate", counted == 0 ? json(nullptr) : json(rate(n.present + n.late, counted))}});
        }
        return ok({{"message", "Attendance summary"},
                   {"data",
                    {{"class", {{"_id", classId}, {"code", str(*cls, "code")}, {"subclass", str(*cls, "subclass")}}},
                     {"from", from},
                     {"to", to},
                     {"days", days},
                     {"students", lines}}}});
      },
      takers);
}

// A month of registers for every class: the school days of the four weeks before the first term
// ends, nearly everyone present. Deterministic: a generator of its own, no clock.
void seedAttendance(Store& store) {
  uint64_t state = 0x41545445'4e44414eULL;
  auto next = [&] {  // splitmix64
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  };
  // 2025-11-17 (a Monday) to 2025-12-12 (a Friday), weekdays only.
  const int64_t start = 1763337600LL;
  std::vector<int64_t> days;
  for (int d = 0; d < 26; ++d)
    if (d % 7 < 5) days.push_back(start + d * 86400LL);
  for (auto& classId : store.coll("classes").order) {
    std::vector<std::string> pupils;
    auto& sc = store.coll("students");
    for (auto& sid : sc.order) {
      const json& st = sc.byId.at(sid);
      if (str(st, "class") == classId && str(st, "status") == "active") pupils.push_back(sid);
    }
    if (pupils.empty()) continue;
    const json& cls = store.get("classes", classId);
    std::string by = str(cls, "formMaster");
    for (int64_t day : days) {
      std::string date = isoTime(day).substr(0, 10);
      json records = json::object();
      for (auto& sid : pupils) {
        uint64_t r = next() % 100;
        records[sid] = r < 88 ? "present" : r < 93 ? "late" : r < 98 ? "absent" : "excused";
      }
      std::string at = isoTime(day + 8 * 3600 + static_cast<int64_t>(next() % 1800));
      store.insert("attendanceRegisters", {{"_id", registerId(classId, date)},
                                           {"class", classId},
                                           {"date", date},
                                           {"records", records},
                                           {"takenBy", by},
                                           {"createdAt", at},
                                           {"updatedAt", at},
                                           {"version", at}});
    }
  }
}

}  // namespace sbx
