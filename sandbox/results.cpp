// Score sheets, generated results and their comments. A sheet (the scores of one subject
// allocation) and a result each carry a version, their `updatedAt`, changed by every write; a write
// sent with `If-Match` on an older version is refused with 412 and the current record, so an offline
// edit never lands on a colleague's newer one unseen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <tuple>

#include "api.h"
#include "results.h"
#include "validate.h"
#include "versions.h"

namespace sbx {

namespace {

// Managers alone may generate results and set the head teacher's comment; the comment route checks
// this list a second time inside its handler.
const std::vector<std::string> kResultManagers = {"director", "principal", "head-master", "head-mistress",
                                                  "exam-officer"};
// Staff who may read and save any sheet; a teacher may read and save the sheets of their allocations.
const std::vector<std::string> kSheetKeepers = {"director",      "principal",     "head-master",
                                                "head-mistress", "admin-officer", "exam-officer"};
// The sheet keepers plus teachers. This list only opens the routes; what a teacher may do there is
// narrowed inside the handlers.
const std::vector<std::string> kCommenters = {"director",      "principal",    "head-master", "head-mistress",
                                              "admin-officer", "exam-officer", "teacher"};

// Applies to each of the two comment fields separately.
constexpr size_t kCommentLength = 500;
// The 413 reply of the save route spells this number out in its text, so change both together.
constexpr size_t kMaxSheetRows = 1000;

// A reference can arrive as a plain id or as a whole record holding an `_id`; other types, null
// included, give an empty string, which callers treat as no reference.
std::string idOf(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_object()) return str(v, "_id");
  return "";
}

// A code outside the three known ones comes back unchanged, so the function can also be run on
// names that are not terms, as namesPeriod does with sessions.
std::string termLabel(const std::string& code) {
  if (code == "1st") return "First Term";
  if (code == "2nd") return "Second Term";
  if (code == "3rd") return "Third Term";
  return code;
}

// Empty parts are skipped before the space is added, so a student without a middle name does not
// get two spaces in a row.
std::string studentName(const json& st) {
  std::string out;
  for (auto k : {"firstName", "middleName", "lastName"}) {
    std::string p = str(st, k);
    if (p.empty()) continue;
    if (!out.empty()) out += " ";
    out += p;
  }
  return out;
}

// Either a role that opens every sheet or being the teacher named on this allocation is enough.
// The keepers routes admit all teachers, so a sheet handler has to call this itself before it
// reads or writes scores.
bool isSheetKeeper(const Ctx& c, const json& alloc) {
  return hasRole(*c.user, kSheetKeepers) || str(alloc, "teacher") == c.account;
}

// ---- grading ---------------------------------------------------------------------------------

struct Band {
  // minScore is the inclusive lower edge; a band has no upper edge, since the next higher band in
  // the sorted scale ends it.
  std::string grade;
  double minScore;
  std::string remark;
};

const std::vector<Band> kStandardScale = {{"A", 70, "Excellent"}, {"B", 60, "Very Good"}, {"C", 50, "Good"},
                                          {"D", 45, "Pass"},      {"E", 40, "Fair"},      {"F", 0, "Fail"}};

// Settings are the first record of the collection. Without one, a static empty object is returned,
// so the reference stays valid after the call and callers can look up keys without a null check.
const json& settingsOf(Store& s) {
  static const json none = json::object();
  auto& c = s.coll("schoolSettings");
  return c.order.empty() ? none : c.byId.at(c.order.front());
}

// The school's own scale when it has one, else the standard one; highest band first.
std::vector<Band> gradingScale(Store& s) {
  // Bands without a numeric minScore are dropped one by one; the standard scale steps in only when
  // no usable band is left, so the result is never empty, which bandFor relies on.
  std::vector<Band> scale;
  const json& settings = settingsOf(s);
  if (auto b = settings.find("gradeBands"); b != settings.end() && b->is_array())
    for (auto& band : *b)
      if (band.is_object() && band.contains("minScore") && band["minScore"].is_number())
        scale.push_back({str(band, "grade"), band["minScore"].get<double>(), str(band, "remark")});
  if (scale.empty()) scale = kStandardScale;
  // bandFor takes the first band that fits, so the order matters: sorted ascending, a total of 85
  // would meet F at 0 first. Being stable, the sort lets the band listed first win when two share
  // a minScore.
  std::stable_sort(scale.begin(), scale.end(), [](const Band& a, const Band& b) { return a.minScore > b.minScore; });
  return scale;
}

// Needs a non-empty scale sorted highest first. On the standard scale 69.5 passes over A (70) and
// stops at B (60). A total under every band, possible when a school's lowest band starts above 0,
// falls to the last band. The returned reference points into scale and lives only as long as it
// does.
const Band& bandFor(const std::vector<Band>& scale, double total) {
  for (auto& b : scale)
    if (b.minScore <= total) return b;
  return scale.back();
}

// The setting may be stored as a number or as text. Only 3 or "3" gives three assessments; a
// missing setting or another value gives two.
int noOfCa(Store& s) {
  const json& v = settingsOf(s).value("noOfCa", json(2));
  if (v.is_number()) return v.get<double>() == 3 ? 3 : 2;
  if (v.is_string()) return v.get<std::string>() == "3" ? 3 : 2;
  return 2;
}

// A missing, null or non-numeric field counts as 0, so sums over partly filled records need no
// checks; a score stored as the text "12" would count as 0 too.
double num(const json& rec, const char* key) {
  auto it = rec.find(key);
  return it != rec.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Whole numbers print without a fraction, halves with one place.
json score(double v) {
  // The size limit keeps the cast within the range of the integer type. 12.0 becomes 12 and 12.5
  // stays 12.5, while a longer fraction such as 66.666 is rounded to 66.67.
  if (std::floor(v) == v && std::fabs(v) < 1e9) return static_cast<int64_t>(v);
  return std::round(v * 100) / 100;
}

// ---- sheets ----------------------------------------------------------------------------------

// A sheet never saved still has a version (its allocation's), so two first saves cannot both pass.
std::string sheetVersion(Store& s, const json& alloc) {
  // The sheet record shares its id with the allocation, so one lookup by that id finds it. An
  // allocation without a creation time gets a fixed early version, so the caller still has a value
  // to send back.
  if (const json* sheet = s.find("scoreSheets", str(alloc, "_id"))) return str(*sheet, "version");
  std::string created = str(alloc, "createdAt");
  return created.empty() ? "1970-01-01T00:00:00.000Z" : created;
}

// Called after the assessments of a save are written. It keeps one sheet record per allocation,
// using the allocation's id as its own, and the version given here is what sheetVersion returns to
// the next reader.
void stampSheet(Store& s, const std::string& allocId, const std::string& version, const std::string& by) {
  json sheet = {{"_id", allocId}, {"subjectClass", allocId}, {"version", version}, {"updatedBy", by}};
  if (s.find("scoreSheets", allocId))
    s.update("scoreSheets", sheet);
  else
    s.insert("scoreSheets", sheet);
}

// Active students of a class, by surname then first name.
std::vector<const json*> classStudents(Store& s, const std::string& classId) {
  // The list holds pointers to the store's records, not copies, so use it at once and do not keep
  // it across later changes to students.
  std::vector<const json*> out;
  auto& c = s.coll("students");
  for (auto& id : c.order) {
    const json& st = c.byId.at(id);
    if (str(st, "class") == classId && str(st, "status") == "active") out.push_back(&st);
  }
  // Names are lowered before comparing so that case does not split the list; students with equal
  // names keep the order of the store.
  std::stable_sort(out.begin(), out.end(), [](const json* a, const json* b) {
    std::string la = lower(str(*a, "lastName")), lb = lower(str(*b, "lastName"));
    return la != lb ? la < lb : lower(str(*a, "firstName")) < lower(str(*b, "firstName"));
  });
  return out;
}

// The assessment records of one allocation, by student.
std::map<std::string, const json*> sheetRecords(Store& s, const std::string& allocId) {
  // Should two records exist for the same student, the one later in store order replaces the
  // earlier. The map is ordered by student id, not by name.
  std::map<std::string, const json*> out;
  auto& c = s.coll("assessments");
  for (auto& id : c.order) {
    const json& a = c.byId.at(id);
    if (str(a, "subjectClass") == allocId) out[str(a, "studentId")] = &a;
  }
  return out;
}

// The short form of a student used in sheet replies. The record must have an `_id`, as the lookup
// on a const object has no fallback; the other fields become empty text when missing.
json studentRef(const json& st) {
  return {{"_id", st["_id"]},
          {"firstName", str(st, "firstName")},
          {"middleName", str(st, "middleName")},
          {"lastName", str(st, "lastName")},
          {"registrationNumber", str(st, "registrationNumber")}};
}

// What GET /result/get-assignment answers, and what a 412 on a sheet carries.
json sheetPayload(Api& api, const json& alloc) {
  Store& s = api.store;
  json students = json::array();
  for (const json* st : classStudents(s, str(alloc, "class"))) students.push_back(studentRef(*st));
  // Built from the saved records rather than from the student list, so scores of someone no longer
  // active in the class still appear here. When the student record itself is gone, only its id is
  // given.
  json assignments = json::array();
  for (auto& [sid, rec] : sheetRecords(s, str(alloc, "_id"))) {
    const json* st = s.find("students", sid);
    json a = {{"_id", (*rec)["_id"]},
              {"studentId", st ? studentRef(*st) : json{{"_id", sid}}},
              {"registrationNumber", str(*rec, "registrationNumber")},
              {"firstCA", score(num(*rec, "firstCA"))},
              {"secondCA", score(num(*rec, "secondCA"))},
              {"thirdCA", score(num(*rec, "thirdCA"))},
              {"exam", score(num(*rec, "exam"))},
              {"total", score(num(*rec, "total"))},
              {"updatedAt", str(*rec, "updatedAt")}};
    assignments.push_back(a);
  }
  json subjectClass = api.expand("allocations", alloc);
  // This is the value a client returns in `If-Match` when it saves, so it must come from the same
  // function the save route compares against.
  std::string version = sheetVersion(s, alloc);
  return {{"students", students},
          {"assignments", assignments},
          {"subjectClass", subjectClass},
          {"noOfCa", noOfCa(s)},
          {"version", version}};
}

// Whether a period named in a save body (its id, its name, or for a term its code or label) is this one.
bool namesPeriod(const json& given, const json& period, const char* nameField) {
  // Case and outer spaces are ignored. For a term stored as "1st", the texts "1st", " first term "
  // and the term's id all match. An empty reference or an unknown period never matches, so a row
  // that names its period but leaves it blank is refused.
  std::string g = lower(trim(idOf(given)));
  if (g.empty() || period.is_null()) return false;
  std::string name = str(period, nameField);
  return g == lower(str(period, "_id")) || g == lower(name) || g == lower(termLabel(name));
}

// Used in the refusal of a row for another period, giving text such as "First Term, 2024/2025".
std::string periodText(Store& s, const json& alloc) {
  const json& term = s.get("terms", str(alloc, "term"));
  const json& session = s.get("sessions", str(alloc, "session"));
  return termLabel(str(term, "term")) + ", " + str(session, "session");
}

// A score cell of a save row: absent (keep), or a number in [0, max] on a step of 0.5.
std::string checkScore(const json& row, const char* field, double max, std::optional<double>& out) {
  // Returns an empty string when the cell is acceptable and the message to show otherwise. An
  // absent or null cell leaves out unset, which the save route reads as keeping the earlier score;
  // an explicit 0 is set and overwrites it.
  auto it = row.find(field);
  if (it == row.end() || it->is_null()) return "";
  if (!it->is_number()) return std::string(field) + " must be a number.";
  double v = it->get<double>();
  // Doubling turns steps of 0.5 into whole numbers: 12.5 gives 25 with remainder 0 and passes,
  // 12.25 gives 24.5 with remainder 0.5 and is refused. The finite test stands first so that fmod
  // never sees infinity or NaN.
  if (!std::isfinite(v) || v < 0 || v > max || std::fmod(v * 2, 1.0) != 0)
    return std::string(field) + " must be from 0 to " + std::to_string(static_cast<int>(max)) + " in steps of 0.5.";
  out = v;
  return "";
}

// ---- results ---------------------------------------------------------------------------------

const json* findResult(Store& s, const std::string& id) {
  // The record id is tried first as a direct lookup; only then are all results scanned for a
  // matching `resultId`. Returns null when neither matches.
  if (const json* r = s.find("results", id)) return r;
  auto& c = s.coll("results");
  for (auto& rid : c.order)
    if (str(c.byId.at(rid), "resultId") == id) return &c.byId.at(rid);
  return nullptr;
}

}  // namespace

// Turns the saved scores of one class and term into ranked results: subject lines per student,
// then averages, then places, then one record each. Returns the number of results, or -1 with
// error set. Every failing exit comes before the first write, so a refused run leaves earlier
// results as they were.
int generateResults(Store& s, const std::string& classId, const std::string& sessionId, const std::string& termId,
                    const std::string& stamp, const std::function<std::string()>& newId, std::string& error) {
  const json* cls = s.find("classes", classId);
  const json* session = s.find("sessions", sessionId);
  const json* term = s.find("terms", termId);
  // The generate route compares this text and the next one word for word to answer 404, so a
  // changed wording here changes the status there.
  if (!cls) return error = "Class not found.", -1;
  if (!session || !term) return error = "Session or term not found.", -1;
  // A term may refer to its session by name or by id; either form is accepted.
  if (str(*term, "session") != str(*session, "session") && str(*term, "session") != sessionId)
    return error = "That term does not belong to that session.", -1;

  // The allocations of the class in that period, in the order they were made (the subjects' order).
  std::vector<const json*> allocs;
  for (auto& id : s.coll("allocations").order) {
    const json& a = s.get("allocations", id);
    if (str(a, "class") == classId && str(a, "session") == sessionId && str(a, "term") == termId) allocs.push_back(&a);
  }
  const int cas = noOfCa(s);
  const auto scale = gradingScale(s);
  struct Line {
    json line;
    double total;
  };
  // Keyed by student id. The outer loop runs over the allocations, so each student's lines follow
  // the subjects' order.
  std::map<std::string, std::vector<Line>> lines;
  for (const json* a : allocs) {
    std::string subject = str(s.get("subjects", str(*a, "subject")), "subjectName");
    for (auto& [sid, rec] : sheetRecords(s, str(*a, "_id"))) {
      const json* st = s.find("students", sid);
      // Scores stay with the allocation when a student moves, so those of anyone now in another
      // class, or deleted, are left out of the ranking.
      if (!st || str(*st, "class") != classId) continue;
      double ca1 = num(*rec, "firstCA"), ca2 = num(*rec, "secondCA"), ca3 = num(*rec, "thirdCA"),
             exam = num(*rec, "exam");
      // The total is worked out afresh from the parts instead of reading the stored one, so a
      // change in the number of assessments since the sheet was saved is taken into account. With
      // 15, 12.5, 10 and 48 it is 75.5 for two assessments and 85.5 for three.
      double total = ca1 + ca2 + (cas == 3 ? ca3 : 0) + exam;
      lines[sid].push_back({{{"subject", subject},
                             {"firstCA", score(ca1)},
                             {"secondCA", score(ca2)},
                             {"thirdCA", cas == 3 ? score(ca3) : json(nullptr)},
                             {"exam", score(exam)},
                             {"total", score(total)},
                             {"grade", bandFor(scale, total).grade}},
                            total});
    }
  }
  // From here on each student in lines has at least one subject line, so the division for the
  // average cannot be by zero.
  if (lines.empty()) return error = "No saved scores for this class in that term.", -1;

  struct Standing {
    std::string sid;
    double average, totalMarks;
  };
  std::vector<Standing> standings;
  for (auto& [sid, ls] : lines) {
    double sum = 0;
    for (auto& l : ls) sum += l.total;
    // The average is over the subjects in which the student has a record, not over all subjects of
    // the class: 70, 65 and 65 give 200 / 3, stored as 66.67. Rounding before ranking means two
    // students whose printed averages are equal also compare equal and share a place.
    standings.push_back({sid, std::round(sum / static_cast<double>(ls.size()) * 100) / 100, sum});
  }
  // Standings were filled in student id order and the sort is stable, so students with equal
  // averages stay in id order and a repeated run on the same scores lists them alike.
  std::stable_sort(standings.begin(), standings.end(),
                   [](const Standing& a, const Standing& b) { return a.average > b.average; });

  // Results already made for this class and period keep their identity and comments.
  std::map<std::string, const json*> earlier;
  for (auto& id : s.coll("results").order) {
    const json& r = s.get("results", id);
    if (str(r, "classId") == classId && str(r, "sessionId") == sessionId && str(r, "termId") == termId)
      earlier[str(r, "studentId")] = &r;
  }
  static const json noSchool = json::object();
  // The class's own school is used if found, else the first school on record, else an empty
  // object, which leaves the school fields of the result blank.
  const json* schoolRec = s.find("schools", str(*cls, "school"));
  if (!schoolRec && !s.coll("schools").order.empty()) schoolRec = s.find("schools", s.coll("schools").order.front());
  const json& school = schoolRec ? *schoolRec : noSchool;
  std::string logo = str(school, "logo");
  // Any setting other than "average", a missing one included, is recorded as "position".
  std::string rankingMethod = str(settingsOf(s), "rankingMethod") == "average" ? "average" : "position";
  std::string sectionName = str(s.get("sections", str(*cls, "section")), "name");
  std::string termCode = str(*term, "term"), sessionName = str(*session, "session");
  std::string upperTerm = termCode;
  // toupper is undefined for negative values, which a plain char can hold for non-ASCII bytes,
  // hence the cast to unsigned char first.
  for (auto& ch : upperTerm) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

  int position = 0;
  for (size_t i = 0; i < standings.size(); ++i) {
    // Equal averages share a place; the next one skips (1, 2, 2, 4).
    if (i == 0 || standings[i].average != standings[i - 1].average) position = static_cast<int>(i) + 1;
    auto& sd = standings[i];
    const json& st = s.get("students", sd.sid);
    const json* before = earlier.count(sd.sid) ? earlier[sd.sid] : nullptr;
    // Keeping the id of an earlier result keeps references to it working and makes the write below
    // an update instead of a second record for the same student.
    std::string rid = before ? str(*before, "_id") : newId();
    char ref[96];
    // Session "2024/2025", term "1st" and class "JSS 2" give "RES/2024/1ST/JSS 2/001" for the
    // first in the list. The number is the row in the standings, not the shared place, so tied
    // students get different references; it can change when results are generated again. Text
    // beyond the buffer is cut off.
    snprintf(ref, sizeof ref, "RES/%s/%s/%s/%03zu", sessionName.substr(0, 4).c_str(), upperTerm.c_str(),
             str(*cls, "name").c_str(), i + 1);
    json subjects = json::array();
    for (auto& l : lines[sd.sid]) subjects.push_back(l.line);
    // The names, class and school details are copied into the result, so later edits to those
    // records do not show here until the next generation. A regenerated result keeps its creation
    // time but takes a new version, so a comment edit based on the previous one is refused as
    // stale; a first result takes the caller's stamp for both.
    json r = {{"_id", rid},
              {"resultId", rid},
              {"resultReference", ref},
              {"studentId", sd.sid},
              {"classId", classId},
              {"sessionId", sessionId},
              {"termId", termId},
              {"section", sectionName},
              {"studentInfo", {{"name", studentName(st)}, {"registrationNumber", str(st, "registrationNumber")}}},
              {"classInfo",
               {{"code", str(*cls, "code")}, {"subclass", str(*cls, "subclass")}, {"totalStudents", standings.size()}}},
              {"session", {{"_id", sessionId}, {"session", sessionName}}},
              {"term", {{"_id", termId}, {"term", termCode}}},
              {"academicInfo",
               {{"average", sd.average},
                {"totalMarks", score(sd.totalMarks)},
                {"position", position},
                {"rankingMethod", rankingMethod}}},
              {"subjects", subjects},
              {"teacherFeedback", before ? str(*before, "teacherFeedback") : ""},
              {"headTeacherComment", before ? str(*before, "headTeacherComment") : ""},
              {"schoolInfo",
               {{"schoolLogo", logo},
                {"schoolName", str(school, "schoolName")},
                {"schoolMotto", str(school, "motto")},
                {"schoolAddress", str(school, "address")},
                {"schoolPhone", str(school, "phoneNumber")},
                {"schoolEmail", str(school, "email")}}},
              {"school", str(school, "_id")},
              {"createdAt", before ? str(*before, "createdAt") : stamp},
              {"updatedAt", before ? newVersion() : stamp}};
    if (before)
      s.update("results", r);
    else
      s.insert("results", r);
  }
  // A student who has left the class since the last generation has no place in it any more.
  for (auto& [sid, r] : earlier)
    if (!lines.count(sid)) s.remove("results", str(*r, "_id"));
  // Counts students with at least one score line, not all students of the class.
  return static_cast<int>(standings.size());
}

void registerResultRoutes(Api& api) {
  // Despite the name, these options carry the wider commenter list, teachers included, and serve
  // both the sheet routes and the comment route.
  Route keepers;
  keepers.roles = kCommenters;
  Route managers;
  managers.roles = kResultManagers;

  api.route(
      "GET", "/result/get-assignment",
      [&api](Ctx& c) {
        std::string id = c.q("subjectClass");
        if (id.empty()) return fail(400, "subjectClass is required.");
        const json* alloc = api.store.find("allocations", id);
        if (!alloc) return fail(404, "Subject allocation not found.");
        if (!isSheetKeeper(c, *alloc)) return fail(403, "You can only open the score sheets of your own subjects.");
        return ok({{"message", "Score sheet fetched"}, {"data", sheetPayload(api, *alloc)}});
      },
      keepers);

  api.route(
      "POST", "/result/add-assignment/{id}",
      [&api](Ctx& c) {
        Store& s = api.store;
        const json* alloc = s.find("allocations", c.var("id"));
        if (!alloc) return fail(404, "Subject allocation not found.");
        if (!isSheetKeeper(c, *alloc)) return fail(403, "You can only save the score sheets of your own subjects.");
        if (!c.body.is_object() || !c.body.contains("assignments") || !c.body["assignments"].is_array())
          return fail(400, "Expected a list of assignments.");
        const json& rows = c.body["assignments"];
        if (rows.size() > kMaxSheetRows) return fail(413, "A score sheet holds at most 1000 students.");
        // Checked before the rows are looked at, so a client with an old sheet gets the current
        // one back instead of messages about its rows. The lambda builds that payload only if it
        // is called.
        if (auto stale = staleWrite(c, sheetVersion(s, *alloc), [&] { return sheetPayload(api, *alloc); }))
          return *stale;

        // Registration numbers are matched without regard to case. Only active students of the
        // class are in the map, so a row for anyone else is refused.
        std::map<std::string, const json*> byReg;
        for (const json* st : classStudents(s, str(*alloc, "class"))) byReg[lower(str(*st, "registrationNumber"))] = st;
        const json& term = s.get("terms", str(*alloc, "term"));
        const json& session = s.get("sessions", str(*alloc, "session"));

        struct Change {
          const json* student;
          std::optional<double> ca1, ca2, ca3, exam;
        };
        // All rows are checked into this list before the first write; one bad row returns an error
        // and nothing of the sheet is saved.
        std::vector<Change> changes;
        for (size_t i = 0; i < rows.size(); ++i) {
          const json& row = rows[i];
          std::string where = "Row " + std::to_string(i + 1) + ": ";
          if (!row.is_object()) return fail(400, where + "not a record.");
          if (auto e = checkFields(row, {{"registrationNumber", FieldType::Text, kIdLength},
                                         {"term", FieldType::Text, kIdLength},
                                         {"session", FieldType::Text, kIdLength}});
              !e.empty())
            return fail(400, where + e);
          // The scores of a sheet belong to its own period, whatever the school's current one is.
          if ((row.contains("term") && !namesPeriod(row["term"], term, "term")) ||
              (row.contains("session") && !namesPeriod(row["session"], session, "session")))
            return fail(400, where + "this score sheet belongs to " + periodText(s, *alloc) + ".");
          // Students without a registration number are filed under the empty key, so an empty
          // number in a row must be refused by itself or it would match one of them.
          std::string reg = lower(str(row, "registrationNumber"));
          auto st = byReg.find(reg);
          if (reg.empty() || st == byReg.end())
            return fail(400, where + "no student of this class has the registration number \"" +
                                 str(row, "registrationNumber") + "\".");
          Change ch{st->second, {}, {}, {}, {}};
          // Each slot points at the matching member of ch, which is why ch is filled here before
          // it is copied into changes.
          for (auto [field, max, slot] : {std::tuple{"firstCA", 20.0, &ch.ca1}, std::tuple{"secondCA", 20.0, &ch.ca2},
                                          std::tuple{"thirdCA", 20.0, &ch.ca3}, std::tuple{"exam", 60.0, &ch.exam}})
            if (auto e = checkScore(row, field, max, *slot); !e.empty()) return fail(400, where + e);
          changes.push_back(ch);
        }

        auto records = sheetRecords(s, str(*alloc, "_id"));
        const int cas = noOfCa(s);
        // One time for all records of this save, taken as their creation time too when they are
        // new.
        std::string now = newVersion();
        std::map<std::string, json> updated;  // by student: a later row for one student wins
        for (auto& ch : changes) {
          std::string sid = str(*ch.student, "_id");
          // Starts from what an earlier row of this request produced, then from the stored record,
          // then from a blank one with zero scores. Two rows for one student therefore combine:
          // the first may give firstCA and the second exam, and only a cell present in both is
          // overwritten.
          json rec;
          if (auto u = updated.find(sid); u != updated.end())
            rec = u->second;
          else if (auto r = records.find(sid); r != records.end())
            rec = *r->second;
          else
            rec = {{"_id", newObjectId()},
                   {"subjectClass", str(*alloc, "_id")},
                   {"studentId", sid},
                   {"subject", str(*alloc, "subject")},
                   {"class", str(*alloc, "class")},
                   {"session", str(*alloc, "session")},
                   {"term", str(*alloc, "term")},
                   {"firstCA", 0},
                   {"secondCA", 0},
                   {"thirdCA", 0},
                   {"exam", 0},
                   {"school", api.schoolId()},
                   {"createdAt", now}};
          rec["registrationNumber"] = str(*ch.student, "registrationNumber");
          if (ch.ca1) rec["firstCA"] = score(*ch.ca1);
          if (ch.ca2) rec["secondCA"] = score(*ch.ca2);
          if (ch.ca3) rec["thirdCA"] = score(*ch.ca3);
          if (ch.exam) rec["exam"] = score(*ch.exam);
          // Summed from the merged record, not from the row, so a row that sends only an exam
          // score still counts the assessments saved before. A third assessment is stored when
          // given but enters the total only if the school uses three.
          rec["total"] = score(num(rec, "firstCA") + num(rec, "secondCA") + (cas == 3 ? num(rec, "thirdCA") : 0) +
                               num(rec, "exam"));
          rec["updatedAt"] = now;
          updated[sid] = rec;
        }
        for (auto& [sid, rec] : updated) {
          if (records.count(sid))
            s.update("assessments", rec);
          else
            s.insert("assessments", rec);
        }
        // The sheet's own version, returned to the client so that its next save can be sent with
        // it and does not count as stale.
        std::string next = newVersion();
        stampSheet(s, str(*alloc, "_id"), next, c.account);
        std::string subject = str(s.get("subjects", str(*alloc, "subject")), "subjectName");
        const json& cls = s.get("classes", str(*alloc, "class"));
        // The count is of distinct students, which is lower than the number of rows when a student
        // appears twice.
        api.log("result", "Scores saved",
                "Scores of " + std::to_string(updated.size()) + " students saved for " + subject + ", " +
                    str(cls, "code") + " " + str(cls, "subclass"),
                c);
        return ok(
            {{"message", "Score sheet saved successfully"}, {"data", {{"version", next}, {"saved", updated.size()}}}});
      },
      keepers);

  api.route(
      "POST", "/result/generate-result",
      [&api](Ctx& c) {
        if (!c.body.is_object()) return fail(400, "Expected a session, a term and a class.");
        if (auto e = checkFields(c.body, {{"session", FieldType::Text, kIdLength},
                                          {"term", FieldType::Text, kIdLength},
                                          {"classId", FieldType::Text, kIdLength}});
            !e.empty())
          return fail(400, e);
        std::string session = str(c.body, "session"), term = str(c.body, "term"), cls = str(c.body, "classId");
        if (session.empty() || term.empty() || cls.empty()) return fail(400, "Choose a session, term and class.");
        std::string error;
        int n = generateResults(api.store, cls, session, term, isoNow(), newObjectId, error);
        // The status is chosen by the exact error text set in generateResults: an unknown class,
        // session or term is 404, while a term of another session or a class without scores is
        // 400.
        if (n < 0) return fail(error == "Class not found." || error == "Session or term not found." ? 404 : 400, error);
        const json& k = api.store.get("classes", cls);
        api.log("result", "Results generated",
                std::to_string(n) + " results generated for " + str(k, "code") + " " + str(k, "subclass"), c);
        return ok({{"message", "Results generated successfully"}, {"data", {{"generated", n}}}});
      },
      managers);

  api.route(
      "PATCH", "/result/{resultId}/primary-details",
      [&api](Ctx& c) {
        Store& s = api.store;
        const json* cur = findResult(s, c.var("resultId"));
        if (!cur) return fail(404, "Result not found.");
        if (!c.body.is_object()) return fail(400, "Expected the comments of a result.");
        if (auto e = checkFields(c.body, {{"teacherFeedback", FieldType::Text, kCommentLength},
                                          {"headTeacherComment", FieldType::Text, kCommentLength}});
            !e.empty())
          return fail(400, e);
        // A null comment means no change, so a teacher's form may send the field as null; any
        // other value, even empty text, needs a manager role.
        if (c.body.contains("headTeacherComment") && !c.body["headTeacherComment"].is_null() &&
            !hasRole(*c.user, kResultManagers))
          return fail(403, "Only the head teacher or the exam officer can change the head teacher's comment.");
        // Comes after the permission and field checks, so those are answered first; a stale edit
        // gets the current result back.
        if (auto stale = staleRecord(c, *cur, [&] { return *cur; })) return *stale;
        // Edits go to a copy, since cur points at the stored record. A field that is absent or
        // null keeps its text, while an empty string clears it.
        json r = *cur;
        for (auto k : {"teacherFeedback", "headTeacherComment"})
          if (c.body.contains(k) && !c.body[k].is_null()) r[k] = str(c.body, k);
        // Done before the update, so the stored record and the one in the reply are the same and
        // the client can base its next edit on it.
        touch(r);
        s.update("results", r);
        api.log("result", "Result comments updated",
                "Comments on the result of " + r["studentInfo"].value("name", std::string()) + " were updated", c);
        return ok({{"message", "Result comments updated successfully"}, {"data", r}});
      },
      keepers);

  Route cached;
  cached.cacheable = true;
  api.route(
      "GET", "/result/results",
      [&api](Ctx& c) {
        auto items = api.select("results", c, {{"session", "sessionId"}, {"term", "termId"}, {"class", "classId"}});
        // Paging works on the flat list of results before they are grouped, so the figures
        // describe results, not sections or classes.
        json pg = api.page(items, c);
        // Section groups, then one entry per class holding its results.
        json groups = json::array();
        // Sections, and classes within them, appear in the order their first result does, and
        // results keep their order inside a class.
        for (auto& r : items) {
          std::string sec = str(r, "section"), cls = str(r, "classId");
          // Looked up again for every result, because adding to a JSON array can move its elements
          // and leave a pointer from an earlier round dangling.
          json* g = nullptr;
          for (auto& x : groups)
            if (x["section"] == sec) g = &x;
          if (!g) {
            groups.push_back({{"section", sec}, {"classes", json::array()}});
            g = &groups.back();
          }
          json* ce = nullptr;
          for (auto& x : (*g)["classes"])
            if (x["classId"] == cls) ce = &x;
          if (!ce) {
            // Code and subclass are taken from the first result seen for the class; if its class
            // details are not an object, both are left empty.
            const json& info = r.value("classInfo", json::object());
            (*g)["classes"].push_back({{"classId", cls},
                                       {"code", info.is_object() ? str(info, "code") : ""},
                                       {"subclass", info.is_object() ? str(info, "subclass") : ""},
                                       {"results", json::array()}});
            ce = &(*g)["classes"].back();
          }
          (*ce)["results"].push_back(r);
        }
        return ok({{"message", "Results fetched"}, {"data", groups}, {"pagination", pg}});
      },
      cached);
}

}  // namespace sbx
