// Student admission and record changes.
#include <set>

#include "api.h"
#include "validate.h"
#include "versions.h"

namespace sbx {

namespace {

// Serves the requests that admit, import, edit, switch on or off, promote and graduate students
// and reset their portal passwords. Admission and import share buildStudent, which checks one
// record and fills the document to store; an import first finds each row's class with
// resolveClass. Requests that change several students collect them all before the first write, so
// a refusal leaves no part of the work done. No handler begins a transaction, and the store throws
// on a change outside one, so they must run inside one.
const std::vector<std::string> kStudentManagers = {"director", "principal", "head-master", "head-mistress",
                                                   "admin-officer"};

// A part that is missing is skipped together with its space, so a student without middleName gets
// a single space between first and last name.
std::string fullName(const json& s) {
  std::string out;
  for (auto k : {"firstName", "middleName", "lastName"}) {
    std::string p = str(s, k);
    if (p.empty()) continue;
    if (!out.empty()) out += " ";
    out += p;
  }
  return out;
}

// Registration numbers in use, in lower case: made once per request, so an import of thousands of
// rows does not walk the whole school for each one.
std::set<std::string> takenRegNumbers(Store& store) {
  // The bulk import also adds the numbers it accepts to this set, so one lookup covers stored
  // students and earlier rows.
  std::set<std::string> out;
  auto& c = store.coll("students");
  for (auto& id : c.order) out.insert(lower(str(c.byId.at(id), "registrationNumber")));
  return out;
}

// Scans the list and stops at the first match, which is enough for a single admission. Case is
// ignored: "ab/01" is taken when "AB/01" is stored.
bool takenRegNumber(Store& store, const std::string& reg) {
  std::string l = lower(reg);
  auto& c = store.coll("students");
  for (auto& id : c.order)
    if (lower(str(c.byId.at(id), "registrationNumber")) == l) return true;
  return false;
}

// Builds a new student record from an admission body; returns an error text when it is refused.
std::string buildStudent(Api& api, const json& b, const std::string& classId, json& out) {
  // The result is an empty string once out is filled. Whether the registration number is free is
  // not tested here: each caller does that after this returns, one with a scan and the other with
  // its set.
  if (auto e = checkStudentFields(b); !e.empty()) return e;
  std::string first = str(b, "firstName"), last = str(b, "lastName"), reg = str(b, "registrationNumber");
  if (first.empty() || last.empty()) return "First name and last name are required.";
  if (reg.empty()) return "Registration number is required.";
  std::string gender = lower(str(b, "gender"));
  if (gender.empty()) gender = "male";
  if (gender != "male" && gender != "female") return "Gender must be male or female.";
  // The class must exist before the record is built, as the section is taken from it. An empty
  // classId, from a body without a class, is looked up like any other and refused when no class
  // has it.
  const json* cls = api.store.find("classes", classId);
  if (!cls) return "Class not found.";
  for (auto k : {"email", "nextOfKinEmail"})
    if (hasText(b, k) && !looksLikeEmail(str(b, k))) return std::string(k) + " is not a valid e-mail address.";
  std::string section = str(*cls, "section");
  // A section named in the body replaces the class's own only if it exists. An unknown section id
  // is passed over without an error and the class's section stays.
  if (hasText(b, "section") && api.store.find("sections", str(b, "section"))) section = str(b, "section");
  std::string now = isoNow();
  out = {{"_id", newObjectId()},
         {"firstName", first},
         {"middleName", str(b, "middleName")},
         {"lastName", last},
         {"registrationNumber", reg},
         {"gender", gender},
         {"class", classId},
         {"section", section},
         {"status", "active"},
         {"address", str(b, "address")},
         {"city", str(b, "city")},
         {"state", str(b, "state")},
         {"nextOfKin",
          {{"fullName", str(b, "nextOfKinFullname")},
           {"phoneNumber", str(b, "nextOfKinPhoneNumber")},
           {"relationship", str(b, "nextOfKinRelationship")},
           {"email", str(b, "nextOfKinEmail")}}},
         {"school", api.schoolId()},
         {"passwordUpdateRequired", true},
         {"createdAt", now},
         {"updatedAt", now}};
  // The email key is added only when there is an address, so a student without one has no such
  // key; other optional texts are stored empty instead.
  if (hasText(b, "email")) out["email"] = str(b, "email");
  return "";
}

// Class of a spreadsheet row: by id when given, else by code (optionally with the arm), within the section.
std::string resolveClass(Api& api, const json& row) {
  // An id that matches no class is not an error: the search goes on with the row's classCode.
  if (hasText(row, "class") && api.store.find("classes", str(row, "class"))) return str(row, "class");
  // Lower-cases and drops spaces, so "JSS 1" and "jss1" compare equal.
  auto squash = [](std::string s) {
    std::string o;
    for (char ch : lower(s))
      if (ch != ' ') o += ch;
    return o;
  };
  std::string code = squash(str(row, "classCode")), sub = squash(str(row, "subclass")),
              section = lower(str(row, "sectionName"));
  if (code.empty()) return "";
  std::string byCode;
  for (auto& id : api.store.coll("classes").order) {
    auto& c = api.store.get("classes", id);
    // The section is matched by its name, not its id. A row that gives no sectionName searches all
    // sections.
    if (!section.empty() && lower(str(api.store.get("sections", str(c, "section")), "name")) != section) continue;
    std::string cc = squash(str(c, "code")), cs = squash(str(c, "subclass"));
    // With a class of code "JSS 1" and subclass "A", a row may give classCode "jss1a", which
    // equals code and arm joined, or "JSS1" with subclass "a". Both return at once, while a bare
    // "JSS1" is only remembered in byCode, so that an exact match later in the list still wins.
    if (cc + cs == code || (cc == code && !sub.empty() && cs == sub)) return id;
    // A bare level code picks the first arm of that level.
    if (cc == code && byCode.empty()) byCode = id;
  }
  return byCode;
}

// The part of the reply that admission and password reset share; each of them adds its own message
// and data. The student must hold the five keys read here, since a const json may not be asked for
// a missing one.
json signIn(const json& student, const std::string& password) {
  return {{"temporaryPassword", password},
          {"emailSent", false},
          {"student",
           {{"_id", student["_id"]},
            {"firstName", student["firstName"]},
            {"middleName", student["middleName"]},
            {"lastName", student["lastName"]},
            {"registrationNumber", student["registrationNumber"]}}}};
}

}  // namespace

void registerStudentRoutes(Api& api) {
  Route managers;
  managers.roles = kStudentManagers;

  api.route(
      "POST", "/student/create",
      [&api](Ctx& c) {
        if (!c.body.is_object()) return fail(400, "Expected a student record.");
        json st;
        if (auto e = buildStudent(api, c.body, str(c.body, "class"), st); !e.empty()) return fail(400, e);
        // Tested after buildStudent, which has made sure the number is not empty. It gets a 409 of
        // its own, while what buildStudent refuses is a 400.
        if (takenRegNumber(api.store, st["registrationNumber"]))
          return fail(409, "A student with registration number " + st["registrationNumber"].get<std::string>() +
                               " already exists.");
        std::string pw = api.auth.issueTemporaryPassword(st["_id"]);
        api.store.insert("students", st);
        api.log("student", "Student admitted",
                fullName(st) + " (" + st["registrationNumber"].get<std::string>() + ") was admitted", c);
        json out = signIn(st, pw);
        out["message"] = "Student created successfully";
        out["data"] = api.expand("students", st);
        return ok(out);
      },
      managers);

  api.route(
      "POST", "/student/bulk-create",
      [&api](Ctx& c) {
        // The list may be the body itself or sit under "students". An object without that key is
        // passed on as it is and fails the array test below.
        const json& rows = c.body.is_array()
                               ? c.body
                               : (c.body.is_object() && c.body.contains("students") ? c.body["students"] : c.body);
        if (!rows.is_array() || rows.empty()) return fail(400, "Expected a non-empty list of students.");
        if (rows.size() > 2000) return fail(413, "At most 2000 students per import.");
        json errors = json::array();
        std::vector<json> ready;
        std::set<std::string> seen = takenRegNumbers(api.store);
        for (size_t i = 0; i < rows.size(); ++i) {
          const json& row = rows[i];
          // Rows are counted from 1 in messages, so index 0 is reported as Row 1.
          std::string where = "Row " + std::to_string(i + 1) + ": ";
          if (!row.is_object()) {
            errors.push_back(where + "not a record");
            continue;
          }
          // buildStudent makes this check too, but resolveClass reads the row first. Checking here
          // reports a malformed field as such and not as a class that was not found.
          if (auto e = checkStudentFields(row); !e.empty()) {
            errors.push_back(where + e);
            continue;
          }
          std::string classId = resolveClass(api, row);
          if (classId.empty()) {
            errors.push_back(where + "class \"" + str(row, "classCode") + "\" not found");
            continue;
          }
          json st;
          if (auto e = buildStudent(api, row, classId, st); !e.empty()) {
            errors.push_back(where + e);
            continue;
          }
          // The lower-case form is used for the comparison only; the record keeps the number as it
          // was typed.
          std::string reg = lower(st["registrationNumber"].get<std::string>());
          if (seen.count(reg)) {
            errors.push_back(where + "registration number " + st["registrationNumber"].get<std::string>() +
                             " already exists");
            continue;
          }
          // Numbers are added once a row is accepted, so of two rows with the same new number the
          // first is kept and the second reported.
          seen.insert(reg);
          ready.push_back(st);
        }
        // All or nothing, so a corrected file can simply be sent again.
        if (!errors.empty())
          return Reply{
              400,
              {{"message", std::to_string(errors.size()) + " row(s) could not be admitted."}, {"errors", errors}},
              nullptr};
        json creds = json::array();
        // Passwords are issued in this second loop, after the whole list has passed, so a refused
        // import creates none.
        for (auto& st : ready) {
          std::string pw = api.auth.issueTemporaryPassword(st["_id"]);
          api.store.insert("students", st);
          creds.push_back({{"name", fullName(st)},
                           {"registrationNumber", st["registrationNumber"]},
                           {"temporaryPassword", pw},
                           {"emailSent", false}});
        }
        api.log("student", "Bulk admission", std::to_string(ready.size()) + " students admitted from a spreadsheet", c);
        return ok({{"message", std::to_string(ready.size()) + " students admitted"},
                   {"createdCount", ready.size()},
                   {"credentials", creds},
                   {"data", {{"createdCount", ready.size()}}}});
      },
      managers);

  api.route(
      "PUT", "/student/update/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("students", c.var("id"));
        if (!cur) return fail(404, "Student not found.");
        if (auto stale = staleRecord(c, *cur, [&] { return api.expand("students", *cur); })) return *stale;
        if (!c.body.is_object()) return fail(400, "Expected a student record.");
        if (auto e = checkStudentFields(c.body); !e.empty()) return fail(400, e);
        // Work goes on in a copy, and a return below drops it. A field this request does not read,
        // such as registrationNumber, keeps its stored value.
        json st = *cur;
        // A name left out of the body is kept, but one sent blank is refused; middleName may be
        // cleared.
        for (auto k : {"firstName", "lastName"})
          if (c.body.contains(k)) {
            if (!hasText(c.body, k)) return fail(400, "First name and last name are required.");
            st[k] = str(c.body, k);
          }
        if (c.body.contains("middleName")) st["middleName"] = str(c.body, "middleName");
        if (c.body.contains("gender")) {
          std::string g = lower(str(c.body, "gender"));
          // A blank gender is refused here, as the default of male applies to new students only.
          if (g != "male" && g != "female") return fail(400, "Gender must be male or female.");
          st["gender"] = g;
        }
        if (hasText(c.body, "class")) {
          const json* cls = api.store.find("classes", str(c.body, "class"));
          if (!cls) return fail(400, "Class not found.");
          st["class"] = str(c.body, "class");
          // Moving to another class also moves the student to that class's section. The body's own
          // section is looked at afterwards, so it wins when both are sent and it exists.
          st["section"] = str(*cls, "section");
        }
        if (hasText(c.body, "section") && api.store.find("sections", str(c.body, "section")))
          st["section"] = str(c.body, "section");
        // The form sends these fields flat and the record nests them: nextOfKinPhoneNumber goes to
        // phoneNumber inside nextOfKin. Keys that are not sent stay as they are.
        for (auto [from, to] : {std::pair{"nextOfKinFullname", "fullName"},
                                {"nextOfKinPhoneNumber", "phoneNumber"},
                                {"nextOfKinRelationship", "relationship"}})
          if (c.body.contains(from)) st["nextOfKin"][to] = str(c.body, from);
        touch(st);
        api.store.update("students", st);
        api.log("student", "Student updated", fullName(st) + "'s record was updated", c);
        return ok({{"message", "Student updated successfully"}, {"data", api.expand("students", st)}});
      },
      managers);

  api.route(
      "PATCH", "/student/deactivate/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("students", c.var("id"));
        if (!cur) return fail(404, "Student not found.");
        if (auto stale = staleRecord(c, *cur, [&] { return api.expand("students", *cur); })) return *stale;
        std::string status = lower(c.q("status"));
        // The status comes from the query string, not the body, and a missing one is refused here
        // too, so nobody is switched on or off by default.
        if (status != "active" && status != "inactive") return fail(400, "status must be active or inactive.");
        json st = *cur;
        st["status"] = status;
        touch(st);
        api.store.update("students", st);
        api.log("student", status == "active" ? "Student activated" : "Student deactivated", fullName(st), c);
        return ok({{"message", status == "active" ? "Student activated" : "Student deactivated"},
                   {"data", api.expand("students", st)}});
      },
      managers);

  api.route(
      "POST", "/student/{id}/reset-password",
      [&api](Ctx& c) {
        const json* cur = api.store.find("students", c.var("id"));
        if (!cur) return fail(404, "Student not found.");
        json st = *cur;
        std::string pw = api.auth.issueTemporaryPassword(st["_id"]);
        // Marks the new password as temporary, the same state a newly admitted student starts in.
        st["passwordUpdateRequired"] = true;
        touch(st);
        api.store.update("students", st);
        api.log("student", "Portal password reset", fullName(st) + "'s portal password was reset", c);
        json out = signIn(st, pw);
        out["message"] = "Password reset successfully";
        out["data"] = nullptr;
        return ok(out);
      },
      managers);

  api.route(
      "POST", "/student/promote",
      [&api](Ctx& c) {
        if (auto e = checkFields(c.body, {{"fromClassId", FieldType::Text, kIdLength},
                                          {"toClassId", FieldType::Text, kIdLength},
                                          {"sessionId", FieldType::Text, kIdLength},
                                          {"excludedStudents", FieldType::TextList, 5000}});
            !e.empty())
          return fail(400, e);
        std::string from = str(c.body, "fromClassId"), to = str(c.body, "toClassId");
        if (from.empty() || to.empty()) return fail(400, "fromClassId and toClassId are required.");
        // With equal classes each student would get a history entry without having moved.
        if (from == to) return fail(400, "The target class must differ from the current class.");
        const json* target = api.store.find("classes", to);
        if (!api.store.find("classes", from) || !target) return fail(404, "Class not found.");
        std::string sessionId = str(c.body, "sessionId");
        if (!sessionId.empty() && !api.store.find("sessions", sessionId)) return fail(404, "Session not found.");
        // Entries are record ids, matched exactly. An id that is not in the class has no effect.
        std::set<std::string> excluded;
        if (c.body.contains("excludedStudents") && c.body["excludedStudents"].is_array())
          for (auto& e : c.body["excludedStudents"])
            if (e.is_string()) excluded.insert(e.get<std::string>());
        // The students are copied out before the first update, so the scan reads the collection
        // while nothing is changing in it.
        std::vector<json> moved;
        for (auto& id : api.store.coll("students").order) {
          auto& s = api.store.get("students", id);
          // Inactive and graduated students stay in the old class, as only status active is
          // picked.
          if (str(s, "class") == from && str(s, "status") == "active" && !excluded.count(id)) moved.push_back(s);
        }
        for (auto& s : moved) {
          json h = {{"fromClass", from}, {"toClass", to}, {"at", isoNow()}};
          if (!sessionId.empty()) h["session"] = sessionId;
          // A student's first promotion creates the list, because push_back turns a missing (null)
          // value into an array. The session is recorded only when one was given.
          s["promotionHistory"].push_back(h);
          s["class"] = to;
          s["section"] = str(*target, "section");
          touch(s);
          api.store.update("students", s);
        }
        // The target pointer is still good after the updates, which changed the students
        // collection and not classes. Moving nobody is no error and reports 0 students.
        api.log("student", "Promotion",
                std::to_string(moved.size()) + " students moved to " + str(*target, "code") + " " +
                    str(*target, "subclass"),
                c);
        return ok({{"message", std::to_string(moved.size()) + " students promoted"},
                   {"data", {{"promotedCount", moved.size()}}}});
      },
      managers);

  api.route(
      "POST", "/student/graduate",
      [&api](Ctx& c) {
        // This also turns away a body that is not an object, since contains is then false.
        if (!c.body.contains("studentIds") || !c.body["studentIds"].is_array() || c.body["studentIds"].empty())
          return fail(400, "studentIds must be a non-empty list.");
        if (auto e = checkFields(c.body, {{"studentIds", FieldType::TextList, 5000}}); !e.empty()) return fail(400, e);
        // Every id is resolved before the first update, so one unknown id answers 404 with nobody
        // graduated.
        std::vector<json> grads;
        for (auto& e : c.body["studentIds"]) {
          const json* s = e.is_string() ? api.store.find("students", e.get<std::string>()) : nullptr;
          // An entry that is not text is shown as raw JSON in the message, so the sender can find
          // it in the list.
          if (!s) return fail(404, "Student not found: " + (e.is_string() ? e.get<std::string>() : e.dump()));
          grads.push_back(*s);
        }
        for (auto& s : grads) {
          // Class and section are left as they were, so the record still shows where the student
          // finished. Promotion passes such students over because they are no longer active.
          s["status"] = "graduated";
          s["graduatedAt"] = isoNow();
          touch(s);
          api.store.update("students", s);
        }
        api.log("student", "Graduation", std::to_string(grads.size()) + " students graduated", c);
        return ok({{"message", std::to_string(grads.size()) + " student(s) graduated"},
                   {"data", {{"graduatedCount", grads.size()}}}});
      },
      managers);
}

}  // namespace sbx
