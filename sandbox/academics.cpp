// The school's structure: sessions and terms, sections, class arms and their form masters,
// subjects and the allocations that give a subject in one arm to one teacher.
#include <set>

#include "api.h"
#include "validate.h"
#include "versions.h"

namespace sbx {

namespace {

// Registers the HTTP routes that build and change a school's sessions, terms, sections, class
// arms, form masters, subjects and allocations, and seeds form master history. A handler looks up
// what the request names, returns a failure reply at the first broken rule, and writes to the
// store only after its checks have passed; it then logs and replies. New records pass through
// stamped before insert, changed ones through save. Records refer to each other by _id, except
// that a term names its session by title. Sessions and sections must exist before the terms, arms
// and subjects that refer to them.
const std::vector<std::string>& kManagers = kManagementRoles;

// Case and blanks do not make two names different: "JSS 1" and "jss1" are one class level.
std::string squash(const std::string& s) {
  // Only blanks and tabs are dropped, so punctuation still counts: "JSS-1" and "JSS 1" stay two
  // names. The result is for comparing; records keep the text as it was given.
  std::string o;
  for (char ch : lower(s))
    if (ch != ' ' && ch != '\t') o += ch;
  return o;
}

// The bound is tested inside the loop, so a string that ends too early gives false instead of a
// read past its end.
bool digits(const std::string& s, size_t from, size_t n) {
  for (size_t i = from; i < from + n; ++i)
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  return true;
}

// A calendar day, as YYYY-MM-DD or as the start of an ISO 8601 timestamp. Empty when it is neither.
std::string dayOf(const std::string& s) {
  // The length test must come first, because it makes the reads of s[4] and s[7] valid. Once this
  // line has passed, the stoi calls below see nothing but digits and cannot throw.
  if (s.size() < 10 || !digits(s, 0, 4) || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' || !digits(s, 8, 2))
    return "";
  // A longer string must go on with T: "2025-09-08T08:00" yields "2025-09-08", while "2025-09-081"
  // yields the empty string. What follows the T is not looked at.
  if (s.size() > 10 && s[10] != 'T') return "";
  int m = std::stoi(s.substr(5, 2)), d = std::stoi(s.substr(8, 2)), y = std::stoi(s.substr(0, 4));
  // February is listed with 29 days so that the table alone never refuses a leap day; the leap
  // year test below removes it from the other years.
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1 || d > days[m - 1]) return "";
  // The Gregorian rule: 2024-02-29 and 2000-02-29 pass, 2023-02-29 fails, and 2100-02-29 fails
  // because 2100 divides by 100 but not by 400.
  if (m == 2 && d == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))) return "";
  return s.substr(0, 10);
}

// Tests the shape alone: "2025/2026" passes, "2025-2026" and "25/26" do not. The length test comes
// first, so s[4] is always there to read.
bool sessionTitle(const std::string& s) { return s.size() == 9 && digits(s, 0, 4) && s[4] == '/' && digits(s, 5, 4); }

// Joins level and arm name as people read them: "JSS 1" and "A" give "JSS 1 A". An arm without a
// subclass is labelled by its code, with no trailing blank.
std::string classLabel(const json& cls) {
  std::string code = str(cls, "code"), sub = str(cls, "subclass");
  return sub.empty() ? code : code + " " + sub;
}

// A linear scan in the collection's order that returns the first match, or null when there is
// none. The pointer leads into the store itself, so handlers copy the record before changing it
// and copy out the texts they need after a write.
const json* findBy(Store& s, const std::string& coll, const std::function<bool(const json&)>& pred) {
  auto& c = s.coll(coll);
  for (auto& id : c.order)
    if (pred(c.byId.at(id))) return &c.byId.at(id);
  return nullptr;
}

const json* sectionNamed(Store& s, const std::string& name) {
  // Letter case and outer blanks of the wanted name do not matter, but inner blanks do. A blank
  // name returns null at once, so it can never match a section.
  std::string want = lower(trim(name));
  if (want.empty()) return nullptr;
  return findBy(s, "sections", [&](const json& d) { return lower(str(d, "name")) == want; });
}

// Another arm with the same level and arm name, `except` being the arm under edit.
const json* sameArm(Store& s, const std::string& code, const std::string& subclass, const std::string& except = "") {
  // Both parts are compared in squashed form, so "jss1" with "a" clashes with a stored "JSS 1"
  // with "A". Two arms of one level that both lack an arm name clash as well.
  std::string c = squash(code), a = squash(subclass);
  return findBy(s, "classes", [&](const json& d) {
    return str(d, "_id") != except && squash(str(d, "code")) == c && squash(str(d, "subclass")) == a;
  });
}

// Subject names are unique within a section (and among subjects tied to none).
const json* sameSubject(Store& s, const std::string& name, const std::string& sectionId,
                        const std::string& except = "") {
  // Only letter case is ignored here, unlike with class arms: "Basic Science" and "BasicScience"
  // are two subjects. The section is compared by id, so callers must resolve its name first.
  std::string n = lower(name);
  return findBy(s, "subjects", [&](const json& d) {
    return str(d, "_id") != except && lower(str(d, "subjectName")) == n && str(d, "section") == sectionId;
  });
}

// Completes a new record with what the caller must not choose: a fresh id, the account that made
// it, the school and the creation time, which is the value touch returns. It does not insert, so
// the caller still has to store the result.
json stamped(json doc, const Ctx& c, Api& api) {
  doc["_id"] = newObjectId();
  doc["createdBy"] = c.account;
  doc["school"] = api.schoolId();
  doc["createdAt"] = sbx::touch(doc);
  return doc;
}

// The document is taken by value, so what touch changes is stored but does not show in the
// caller's copy. Handlers therefore read the record back with get before they put it in a reply.
void save(Store& s, const std::string& coll, json doc) {
  sbx::touch(doc);
  s.update(coll, doc);
}

// Exactly one active record of a collection per school: `keep` becomes active, every other
// active one inactive.
void makeOnlyActive(Store& s, const std::string& coll, const std::string& keep) {
  // The loop runs over a copy of the ids, so it does not depend on what the updates inside it do
  // to the collection's own order.
  for (auto& id : std::vector<std::string>(s.coll(coll).order)) {
    const json& d = s.get(coll, id);
    bool want = id == keep;
    // Records already in the wanted state are skipped and keep their time stamps. A status other
    // than "active" counts as not active, so such a record is left as it is unless it is the one
    // to keep.
    if ((str(d, "status") == "active") == want) continue;
    json changed = d;
    changed["status"] = want ? "active" : "inactive";
    save(s, coll, changed);
  }
}

// The query string wins over the body, and the body is read only when the query has no status. The
// result is in lower case but not checked, so callers must still compare it with "active" and
// "inactive".
std::string statusOf(const Ctx& c) {
  std::string st = lower(c.q("status"));
  if (st.empty()) st = lower(str(c.body, "status"));
  return st;
}

// The checks of a subject body (one record or one import row); fills the section's id.
std::string checkSubject(Api& api, const json& b, std::string& sectionId) {
  // The messages carry no row number, so that the single routes can return them as they are and
  // the import can put "Row 3: " in front.
  if (!b.is_object()) return "Expected a subject record.";
  if (auto e = checkFields(b, {{"subjectName", FieldType::Text, kNameLength},
                               {"subjectCode", FieldType::Text, 20},
                               {"section", FieldType::Text, kNameLength}});
      !e.empty())
    return e;
  if (!hasText(b, "subjectName")) return "Subject name is required.";
  if (!hasText(b, "section")) return "Section is required.";
  // The body gives the section by name, while subjects store its id. The id is handed out only
  // when all checks have passed; after an error sectionId is unchanged.
  const json* sec = sectionNamed(api.store, str(b, "section"));
  if (!sec) return "Section \"" + str(b, "section") + "\" not found.";
  sectionId = str(*sec, "_id");
  return "";
}

// Expects a body that checkSubject has accepted and the section id it filled in. A blank subject
// code is left out altogether, which matches the update route, where the field is erased.
json subjectDoc(const json& b, const std::string& sectionId) {
  json d = {{"subjectName", str(b, "subjectName")}, {"section", sectionId}, {"status", "active"}};
  if (hasText(b, "subjectCode")) d["subjectCode"] = str(b, "subjectCode");
  return d;
}

// Builds an arm without id or time stamps, which stamped adds later. The name follows the same
// rule as classLabel and is stored under both name and className, so the two must change together.
// The form master is null until the assign route sets one.
json classDoc(const std::string& code, const std::string& subclass, const std::string& sectionId) {
  std::string name = subclass.empty() ? code : code + " " + subclass;
  return {{"code", code},         {"subclass", subclass}, {"name", name},         {"className", name},
          {"section", sectionId}, {"status", "active"},   {"formMaster", nullptr}};
}

// The count in the message is the number of refused rows, because the import loops add one message
// at most per row and then go on to the next.
Reply rowsRefused(const json& errors, const std::string& what) {
  return Reply{400,
               {{"message", std::to_string(errors.size()) + " " + what + " could not be saved."}, {"errors", errors}},
               nullptr};
}

// A list in the body under `field`, of 1..most entries; empty text when it is one.
std::string listIn(const json& body, const char* field, size_t most, const json*& list) {
  // The list may come wrapped, as {"classes": [...]}, or as the bare body. The pointer is set to a
  // part of the request body, so nothing is copied and it is good only as long as that body lives.
  list = body.is_object() && body.contains(field) ? &body[field] : &body;
  if (!list->is_array() || list->empty()) return std::string("Expected a non-empty list of ") + field + ".";
  if (list->size() > most) return "At most " + std::to_string(most) + " " + field + " at once.";
  return "";
}

}  // namespace

// The handlers keep a reference to api, so it must outlive the routes registered here. The form
// master history is the one route registered without the managers' role list.
void registerAcademicRoutes(Api& api) {
  Route managers;
  managers.roles = kManagers;

  // --- Sessions and terms ------------------------------------------------------------------------
  api.route(
      "POST", "/session/create",
      [&api](Ctx& c) {
        // Dates may be up to 40 characters long because a full timestamp is accepted as well as a
        // plain day.
        if (auto e = checkFields(c.body, {{"session", FieldType::Text, 9},
                                          {"openDate", FieldType::Text, 40},
                                          {"closeDate", FieldType::Text, 40}});
            !e.empty())
          return fail(400, e);
        std::string title = str(c.body, "session");
        if (!sessionTitle(title)) return fail(400, "Session title must look like 2025/2026.");
        // dayOf gives the empty string for a missing date as well as for a malformed one, so the
        // one message below answers both.
        std::string open = dayOf(str(c.body, "openDate")), close = dayOf(str(c.body, "closeDate"));
        if (open.empty() || close.empty()) return fail(400, "Start and end dates are required.");
        // Comparing text is enough, since YYYY-MM-DD has a fixed width and sorts in calendar
        // order. The time of day is already cut off, so a session that starts and ends on one day
        // is refused.
        if (close <= open) return fail(400, "The session must end after it starts.");
        // An exact comparison will do: the title has passed the shape test, so one session cannot
        // be spelled in two ways.
        if (findBy(api.store, "sessions", [&](const json& d) { return str(d, "session") == title; }))
          return fail(409, "Session " + title + " already exists.");
        // A new session starts inactive, so creating next year's session does not disturb the
        // running one. It becomes active through the PATCH route or when one of its terms is
        // activated.
        json d = stamped({{"session", title},
                          {"openDate", str(c.body, "openDate")},
                          {"closeDate", str(c.body, "closeDate")},
                          {"status", "inactive"}},
                         c, api);
        api.store.insert("sessions", d);
        api.log("session", "Session created", title, c);
        return ok({{"message", "Session created successfully"}, {"data", d}});
      },
      managers);

  api.route(
      "PATCH", "/session/deactivate/{id}",
      [&api](Ctx& c) {
        // In spite of its path the route works both ways: the status sent decides whether the
        // session is switched on or off.
        const json* cur = api.store.find("sessions", c.var("id"));
        if (!cur) return fail(404, "Session not found.");
        // The expanded record is passed as a function, so the work of building it is left to
        // staleRecord. A reply from it ends the request before anything is written.
        if (auto stale = staleRecord(c, *cur, [&] { return api.expand("sessions", *cur); })) return *stale;
        std::string status = statusOf(c);
        if (status != "active" && status != "inactive") return fail(400, "status must be active or inactive.");
        std::string title = str(*cur, "session");
        if (status == "active") {
          // Activating also switches off the session that was active before, so the caller need
          // not send a second request for it.
          makeOnlyActive(api.store, "sessions", c.var("id"));
        } else if (str(*cur, "status") != "inactive") {
          // Only the record itself changes here, and no other session takes over, so the school
          // may be left without an active one. A session that is already inactive is not written
          // again, though the request is still logged and answered as done.
          json d = *cur;
          d["status"] = "inactive";
          save(api.store, "sessions", d);
        }
        api.log("session", status == "active" ? "Session activated" : "Session deactivated", title, c);
        return ok({{"message", "Session " + title + " is now " + status},
                   {"data", api.expand("sessions", api.store.get("sessions", c.var("id")))}});
      },
      managers);

  api.route(
      "POST", "/term",
      [&api](Ctx& c) {
        if (auto e = checkFields(c.body, {{"term", FieldType::Text, 3},
                                          {"session", FieldType::Text, 9},
                                          {"openDate", FieldType::Text, 40},
                                          {"closeDate", FieldType::Text, 40}});
            !e.empty())
          return fail(400, e);
        std::string term = str(c.body, "term"), session = str(c.body, "session");
        if (term != "1st" && term != "2nd" && term != "3rd") return fail(400, "Term must be 1st, 2nd or 3rd.");
        // A term stores the title of its session, not the id. The routes that take both a session
        // and a term rely on this and compare titles to see whether the two belong together.
        if (!findBy(api.store, "sessions", [&](const json& d) { return str(d, "session") == session; }))
          return fail(400, "Session \"" + session + "\" not found.");
        std::string open = dayOf(str(c.body, "openDate")), close = dayOf(str(c.body, "closeDate"));
        if (open.empty() || close.empty()) return fail(400, "Resumption and vacation dates are required.");
        if (close <= open) return fail(400, "Vacation must come after resumption.");
        // Session and term are tested as a pair: "1st" may exist once in 2024/2025 and once again
        // in 2025/2026.
        if (findBy(api.store, "terms",
                   [&](const json& d) { return str(d, "session") == session && str(d, "term") == term; }))
          return fail(409, "The " + term + " term of " + session + " already exists.");
        // The days cut out by dayOf are stored, not the text that was sent:
        // "2025-09-08T08:00:00.000Z" is kept as "2025-09-08".
        json d = stamped(
            {{"term", term}, {"session", session}, {"openDate", open}, {"closeDate", close}, {"status", "inactive"}}, c,
            api);
        api.store.insert("terms", d);
        api.log("term", "Term created", term + " term of " + session, c);
        return ok({{"message", "Term created successfully"}, {"data", d}});
      },
      managers);

  api.route(
      "PATCH", "/term/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("terms", c.var("id"));
        if (!cur) return fail(404, "Term not found.");
        if (auto stale = staleRecord(c, *cur, [&] { return api.expand("terms", *cur); })) return *stale;
        std::string status = statusOf(c);
        if (status != "active" && status != "inactive") return fail(400, "status must be active or inactive.");
        std::string label = str(*cur, "term") + " term of " + str(*cur, "session");
        if (status == "active") {
          // The term's session becomes the active one too, so the school's period is one pair.
          std::string session = str(*cur, "session");
          // The term knows its session by title, but makeOnlyActive needs an id, so the session
          // record is looked up first. When none has that title, the term alone is activated.
          const json* owner =
              findBy(api.store, "sessions", [&](const json& d) { return str(d, "session") == session; });
          if (owner) makeOnlyActive(api.store, "sessions", str(*owner, "_id"));
          makeOnlyActive(api.store, "terms", c.var("id"));
        } else if (str(*cur, "status") != "inactive") {
          // Switching a term off leaves its session as it was; only activation is carried over to
          // the session.
          json d = *cur;
          d["status"] = "inactive";
          save(api.store, "terms", d);
        }
        api.log("term", status == "active" ? "Term activated" : "Term deactivated", label, c);
        return ok({{"message", "The " + label + " is now " + status},
                   {"data", api.expand("terms", api.store.get("terms", c.var("id")))}});
      },
      managers);

  api.route(
      "POST", "/section/create",
      [&api](Ctx& c) {
        if (auto e = checkFields(c.body, {{"name", FieldType::Text, kNameLength}}); !e.empty()) return fail(400, e);
        std::string name = str(c.body, "name");
        if (name.empty()) return fail(400, "Section name is required.");
        // The comparison ignores letter case because the other routes look sections up by name the
        // same way, and two names differing only in case could not be told apart there.
        if (sectionNamed(api.store, name)) return fail(409, "Section \"" + name + "\" already exists.");
        json d = stamped({{"name", name}, {"status", "active"}}, c, api);
        api.store.insert("sections", d);
        api.log("section", "Section created", name, c);
        return ok({{"message", "Section created successfully"}, {"data", d}});
      },
      managers);

  // --- Class arms --------------------------------------------------------------------------------
  api.route(
      "POST", "/class",
      [&api](Ctx& c) {
        if (auto e = checkFields(c.body, {{"sectionId", FieldType::Text, kIdLength},
                                          {"code", FieldType::Text, 40},
                                          {"subclass", FieldType::Text, 40}});
            !e.empty())
          return fail(400, e);
        // The arm name may be empty here, for a level that has no arms; the bulk route below
        // insists on one. The section comes as an id in this route, but as a name in the bulk and
        // update routes.
        std::string code = str(c.body, "code"), sub = str(c.body, "subclass");
        if (code.empty()) return fail(400, "Class code is required.");
        if (!api.store.find("sections", str(c.body, "sectionId"))) return fail(400, "Section not found.");
        // The message shows the stored label, not the typed one: sending "jss1" and "a" is
        // answered with "JSS 1 A already exists."
        if (const json* twin = sameArm(api.store, code, sub)) return fail(409, classLabel(*twin) + " already exists.");
        json d = stamped(classDoc(code, sub, str(c.body, "sectionId")), c, api);
        api.store.insert("classes", d);
        api.log("class", "Class created", classLabel(d), c);
        return ok({{"message", "Class created successfully"}, {"data", api.expand("classes", d)}});
      },
      managers);

  api.route(
      "POST", "/class/bulk",
      [&api](Ctx& c) {
        const json* rows = nullptr;
        // When this succeeds the list has between 1 and 200 rows. The log line at the end, which
        // reads ready[0], depends on the list not being empty.
        if (auto e = listIn(c.body, "classes", 200, rows); !e.empty()) return fail(400, e);
        json errors = json::array();
        // Rows that pass wait here and are stored only after the whole list has been checked. The
        // keys in seen catch repeats within the list, which the store cannot know about yet.
        std::vector<json> ready;
        std::set<std::string> seen;
        for (size_t i = 0; i < rows->size(); ++i) {
          const json& row = (*rows)[i];
          // Rows are counted from 1 in the messages, as a person would count them.
          std::string where = "Row " + std::to_string(i + 1) + ": ";
          if (!row.is_object()) {
            errors.push_back(where + "not a record");
            continue;
          }
          if (auto e = checkFields(row, {{"section", FieldType::Text, kNameLength},
                                         {"code", FieldType::Text, 40},
                                         {"subclass", FieldType::Text, 40}});
              !e.empty()) {
            errors.push_back(where + e);
            continue;
          }
          std::string code = str(row, "code"), sub = str(row, "subclass");
          const json* sec = sectionNamed(api.store, str(row, "section"));
          if (code.empty() || sub.empty()) {
            errors.push_back(where + "class code and arm name are required");
            continue;
          }
          if (!sec) {
            errors.push_back(where + "section \"" + str(row, "section") + "\" not found");
            continue;
          }
          // The line break keeps the two parts apart, so level "ab" with arm "c" and level "a"
          // with arm "bc" get different keys.
          std::string key = squash(code) + "\n" + squash(sub);
          // Tests the store first, then the rows before this one. If row 1 is "JSS 1" with "A" and
          // row 2 is "jss1" with "a", both give the same key and row 2 is refused, even though the
          // store holds neither.
          if (sameArm(api.store, code, sub) || !seen.insert(key).second) {
            errors.push_back(where + code + " " + sub + " already exists");
            continue;
          }
          ready.push_back(classDoc(code, sub, str(*sec, "_id")));
        }
        // All or nothing, so a corrected list can simply be sent again.
        if (!errors.empty()) return rowsRefused(errors, "class arm(s)");
        json made = json::array();
        for (auto& r : ready) {
          json d = stamped(r, c, api);
          api.store.insert("classes", d);
          made.push_back(api.expand("classes", d));
        }
        // With no errors every row has reached ready, so ready[0] exists. Its code stands for the
        // whole list in the log, even if the rows cover several levels.
        api.log("class", "Class arms generated", std::to_string(made.size()) + " arms of " + str(ready[0], "code"), c);
        return ok({{"message", std::to_string(made.size()) + " class arms created"},
                   {"createdCount", made.size()},
                   {"data", made}});
      },
      managers);

  api.route(
      "PUT", "/class/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("classes", c.var("id"));
        if (!cur) return fail(404, "Class not found.");
        if (!c.body.is_object()) return fail(400, "Expected a class record.");
        if (auto stale = staleRecord(c, *cur, [&] { return api.expand("classes", *cur); })) return *stale;
        if (auto e = checkFields(c.body, {{"section", FieldType::Text, kNameLength},
                                          {"code", FieldType::Text, 40},
                                          {"subclass", FieldType::Text, 40}});
            !e.empty())
          return fail(400, e);
        // Edits go to a copy, so a refusal further down leaves the stored arm untouched. Fields
        // missing from the body keep their old values.
        json d = *cur;
        if (c.body.contains("code")) {
          if (!hasText(c.body, "code")) return fail(400, "Class code is required.");
          d["code"] = str(c.body, "code");
        }
        // Unlike the code, the arm name may be sent empty, which turns "JSS 1 A" into plain "JSS
        // 1".
        if (c.body.contains("subclass")) d["subclass"] = str(c.body, "subclass");
        if (c.body.contains("section")) {
          const json* sec = sectionNamed(api.store, str(c.body, "section"));
          if (!sec) return fail(400, "Section \"" + str(c.body, "section") + "\" not found.");
          d["section"] = str(*sec, "_id");
        }
        // The merged copy is tested, not the body, because a change of the code alone can also
        // collide with another arm. The arm's own id is left out, or saving it unchanged would
        // find itself and be refused.
        if (const json* twin = sameArm(api.store, str(d, "code"), str(d, "subclass"), c.var("id")))
          return fail(409, classLabel(*twin) + " already exists.");
        // Both names are derived from code and subclass, so they must be set after the two have
        // been merged.
        d["name"] = d["className"] = classLabel(d);
        save(api.store, "classes", d);
        api.log("class", "Class updated", classLabel(d), c);
        return ok({{"message", "Class updated successfully"},
                   {"data", api.expand("classes", api.store.get("classes", c.var("id")))}});
      },
      managers);

  api.route(
      "DELETE", "/class/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("classes", c.var("id"));
        if (!cur) return fail(404, "Class not found.");
        // Copied now because cur points into the store, and both texts are still needed after the
        // record has been removed.
        std::string id = c.var("id"), label = classLabel(*cur);
        // Records that hang on the arm would be left pointing at nothing: refuse instead.
        size_t students = 0, allocations = 0;
        for (auto& sid : api.store.coll("students").order)
          if (str(api.store.get("students", sid), "class") == id) ++students;
        for (auto& aid : api.store.coll("allocations").order)
          if (str(api.store.get("allocations", aid), "class") == id) ++allocations;
        // Students are reported before allocations, so an arm that has both gets only this message
        // at first and the other one on the next try.
        if (students)
          return fail(409, label + " still has " + std::to_string(students) +
                               " student record(s); move them to another arm before deleting it.");
        if (allocations)
          return fail(409, label + " still has " + std::to_string(allocations) +
                               " subject allocation(s); they and their score sheets belong to it.");
        api.store.remove("classes", id);
        api.log("class", "Class deleted", label, c);
        return ok({{"message", "Class deleted successfully"}, {"data", nullptr}});
      },
      managers);

  // --- Form masters ------------------------------------------------------------------------------
  api.route(
      "POST", "/teacherClass/assign",
      [&api](Ctx& c) {
        if (auto e = checkFields(c.body, {{"classId", FieldType::Text, kIdLength},
                                          {"teacherId", FieldType::Text, kIdLength},
                                          {"termId", FieldType::Text, kIdLength},
                                          {"sessionId", FieldType::Text, kIdLength}});
            !e.empty())
          return fail(400, e);
        for (auto k : {"classId", "teacherId", "termId", "sessionId"})
          if (!hasText(c.body, k)) return fail(400, "classId, teacherId, termId and sessionId are required.");
        const json* cls = api.store.find("classes", str(c.body, "classId"));
        if (!cls) return fail(404, "Class not found.");
        // The form master is a field of the arm: the write names the arm's version it was based on.
        if (auto stale = staleRecord(c, *cls, [&] { return api.expand("classes", *cls); })) return *stale;
        // A staff member who exists but is not active gets the same answer as an unknown one.
        const json* teacher = api.store.find("staff", str(c.body, "teacherId"));
        if (!teacher || str(*teacher, "status") != "active") return fail(400, "Teacher not found.");
        const json* session = api.store.find("sessions", str(c.body, "sessionId"));
        const json* term = api.store.find("terms", str(c.body, "termId"));
        if (!session || !term) return fail(400, "Session or term not found.");
        // The request sends ids, but the term holds a session title, so the titles of the two
        // records are compared.
        if (str(*term, "session") != str(*session, "session"))
          return fail(
              400, "The " + str(*term, "term") + " term chosen does not belong to " + str(*session, "session") + ".");
        std::string classId = str(*cls, "_id"), teacherId = str(*teacher, "_id");
        // Read before the arm is rewritten, since the outgoing teacher's staff record has to be
        // marked further down.
        std::string previous = str(*cls, "formMaster");
        // Ends the arm's current record, whatever session or term it was for. This has to run
        // before the new record is inserted, or the new one would be ended too and the arm would
        // have no current record.
        for (auto& hid : std::vector<std::string>(api.store.coll("teacherClasses").order)) {
          const json& h = api.store.get("teacherClasses", hid);
          if (str(h, "class") == classId && h.value("isCurrent", false)) {
            json ended = h;
            ended["isCurrent"] = false;
            save(api.store, "teacherClasses", ended);
          }
        }
        json record = stamped({{"class", classId},
                               {"teacher", teacherId},
                               {"session", str(*session, "_id")},
                               {"term", str(*term, "_id")},
                               {"isCurrent", true}},
                              c, api);
        api.store.insert("teacherClasses", record);
        json updated = *cls;
        updated["formMaster"] = teacherId;
        save(api.store, "classes", updated);
        // The staff records say which arms each teacher keeps.
        auto mark = [&](const std::string& staffId, bool current) {
          const json* s = api.store.find("staff", staffId);
          if (!s) return;
          json t = *s;
          bool found = false;
          if (t.contains("classAssign") && t["classAssign"].is_array())
            for (auto& e : t["classAssign"])
              if (e.is_object() && str(e, "class") == classId) {
                e["isCurrent"] = current;
                found = true;
              }
          if (!found && current) t["classAssign"].push_back({{"class", classId}, {"isCurrent", true}});
          save(api.store, "staff", t);
        };
        // When the same teacher is assigned again, for instance for a new term, the old history
        // record is ended and a new one made, but the staff entry must not be switched off.
        if (!previous.empty() && previous != teacherId) mark(previous, false);
        mark(teacherId, true);
        api.log("class", "Form master assigned",
                str(*teacher, "firstName") + " " + str(*teacher, "surname") + " keeps " + classLabel(*cls), c);
        return ok({{"message", "Form master assigned successfully"}, {"data", api.expand("teacherClasses", record)}});
      },
      managers);

  api.route("GET", "/teacherClass/history", [&api](Ctx& c) {
    // The two pairs let the caller narrow the history to an arm, to a teacher or to both.
    auto items = api.select("teacherClasses", c, {{"class", "class"}, {"teacher", "teacher"}});
    json pg = api.page(items, c);
    return ok({{"message", "Form master history fetched"}, {"data", items}, {"pagination", pg}});
  });

  // --- Subjects ----------------------------------------------------------------------------------
  api.route(
      "POST", "/subject",
      [&api](Ctx& c) {
        std::string sectionId;
        if (auto e = checkSubject(api, c.body, sectionId); !e.empty()) return fail(400, e);
        // Runs after checkSubject because it needs the section id which that call fills in. The
        // same name in another section is no duplicate.
        if (sameSubject(api.store, str(c.body, "subjectName"), sectionId))
          return fail(409, str(c.body, "subjectName") + " already exists in " + str(c.body, "section") + ".");
        json d = stamped(subjectDoc(c.body, sectionId), c, api);
        api.store.insert("subjects", d);
        api.log("subject", "Subject created", str(d, "subjectName"), c);
        return ok({{"message", "Subject created successfully"}, {"data", api.expand("subjects", d)}});
      },
      managers);

  api.route(
      "PUT", "/subject/update/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("subjects", c.var("id"));
        if (!cur) return fail(404, "Subject not found.");
        std::string sectionId;
        if (auto stale = staleRecord(c, *cur, [&] { return api.expand("subjects", *cur); })) return *stale;
        if (auto e = checkSubject(api, c.body, sectionId); !e.empty()) return fail(400, e);
        if (sameSubject(api.store, str(c.body, "subjectName"), sectionId, c.var("id")))
          return fail(409, str(c.body, "subjectName") + " already exists in " + str(c.body, "section") + ".");
        // Starts from the stored record, so id, status and creation data survive the edit.
        json d = *cur;
        d["subjectName"] = str(c.body, "subjectName");
        d["section"] = sectionId;
        // The body replaces the subject's fields as a whole: leaving out the code removes it,
        // whereas the class update keeps what is not sent.
        if (hasText(c.body, "subjectCode"))
          d["subjectCode"] = str(c.body, "subjectCode");
        else
          d.erase("subjectCode");
        save(api.store, "subjects", d);
        api.log("subject", "Subject updated", str(d, "subjectName"), c);
        return ok({{"message", "Subject updated successfully"},
                   {"data", api.expand("subjects", api.store.get("subjects", c.var("id")))}});
      },
      managers);

  api.route(
      "PATCH", "/subject/{id}/deactivate",
      [&api](Ctx& c) {
        const json* cur = api.store.find("subjects", c.var("id"));
        if (!cur) return fail(404, "Subject not found.");
        if (auto stale = staleRecord(c, *cur, [&] { return api.expand("subjects", *cur); })) return *stale;
        std::string status = statusOf(c);
        if (status != "active" && status != "inactive") return fail(400, "status must be active or inactive.");
        json d = *cur;
        // The status is written even if it is the same as before. Any number of subjects may be
        // active at once, so makeOnlyActive has no part here.
        d["status"] = status;
        save(api.store, "subjects", d);
        api.log("subject", status == "active" ? "Subject activated" : "Subject deactivated", str(d, "subjectName"), c);
        return ok({{"message", status == "active" ? "Subject activated" : "Subject deactivated"},
                   {"data", api.expand("subjects", api.store.get("subjects", c.var("id")))}});
      },
      managers);

  api.route(
      "POST", "/subject/bulk",
      [&api](Ctx& c) {
        const json* rows = nullptr;
        if (auto e = listIn(c.body, "subjects", 1000, rows); !e.empty()) return fail(400, e);
        json errors = json::array();
        std::vector<json> ready;
        std::set<std::string> seen;
        for (size_t i = 0; i < rows->size(); ++i) {
          const json& row = (*rows)[i];
          std::string where = "Row " + std::to_string(i + 1) + ": ", sectionId;
          if (auto e = checkSubject(api, row, sectionId); !e.empty()) {
            errors.push_back(where + e);
            continue;
          }
          // Built by the same rule as sameSubject, section id and lower-case name, so a repeat
          // within the list is judged just like a repeat in the store.
          std::string key = sectionId + "\n" + lower(str(row, "subjectName"));
          if (sameSubject(api.store, str(row, "subjectName"), sectionId) || !seen.insert(key).second) {
            errors.push_back(where + str(row, "subjectName") + " already exists in " + str(row, "section"));
            continue;
          }
          ready.push_back(subjectDoc(row, sectionId));
        }
        // One bad row refuses the whole import, so nothing has been stored when the errors are
        // returned.
        if (!errors.empty()) return rowsRefused(errors, "subject(s)");
        for (auto& r : ready) api.store.insert("subjects", stamped(r, c, api));
        api.log("subject", "Subjects imported", std::to_string(ready.size()) + " subjects from a spreadsheet", c);
        return ok({{"message", std::to_string(ready.size()) + " subjects imported"},
                   {"createdCount", ready.size()},
                   {"data", {{"createdCount", ready.size()}}}});
      },
      managers);

  // --- Allocations -------------------------------------------------------------------------------
  api.route(
      "POST", "/subject-class/create",
      [&api](Ctx& c) {
        if (auto e = checkFields(c.body, {{"classId", FieldType::Text, kIdLength},
                                          {"subjectId", FieldType::Text, kIdLength},
                                          {"classCode", FieldType::Text, 40},
                                          {"subjectName", FieldType::Text, kNameLength},
                                          {"teacherEmail", FieldType::Text, kEmailLength},
                                          {"session", FieldType::Text, kIdLength},
                                          {"term", FieldType::Text, kIdLength}});
            !e.empty())
          return fail(400, e);
        // The arm and the subject by their ids; a bare code names an arm only when no other arm
        // shares it, so an allocation never lands on the first arm of a level by chance.
        const json* cls = nullptr;
        // An id takes precedence: if it is given but unknown, the request fails and the class code
        // is not tried instead.
        if (hasText(c.body, "classId")) {
          cls = api.store.find("classes", str(c.body, "classId"));
        } else if (hasText(c.body, "classCode")) {
          // The loop remembers the first arm with this code but keeps counting. With arms A and B
          // in "JSS 1", the code "jss1" ends with n = 2 and is refused; with a single arm it is
          // accepted.
          std::string code = squash(str(c.body, "classCode"));
          size_t n = 0;
          for (auto& id : api.store.coll("classes").order)
            if (squash(str(api.store.get("classes", id), "code")) == code && ++n == 1)
              cls = &api.store.get("classes", id);
          if (n > 1) return fail(400, "Several arms share the code " + str(c.body, "classCode") + "; choose the arm.");
        }
        if (!cls) return fail(400, "Class not found.");
        const json* subject = nullptr;
        if (hasText(c.body, "subjectId")) {
          subject = api.store.find("subjects", str(c.body, "subjectId"));
        } else if (hasText(c.body, "subjectName")) {
          // A name alone can occur in several sections, so the arm's section narrows the search.
          // This is why the arm must be found before the subject. Subjects without a section fit
          // any arm.
          std::string want = lower(str(c.body, "subjectName")), sec = str(*cls, "section");
          subject = findBy(api.store, "subjects", [&](const json& d) {
            return lower(str(d, "subjectName")) == want && (str(d, "section") == sec || str(d, "section").empty());
          });
        }
        if (!subject) return fail(400, "Subject not found.");
        // Needed for a subject given by id, which the search by name has not already limited to
        // the arm's section.
        if (!str(*subject, "section").empty() && str(*subject, "section") != str(*cls, "section"))
          return fail(400,
                      str(*subject, "subjectName") + " is not offered in the section of " + classLabel(*cls) + ".");
        std::string email = lower(str(c.body, "teacherEmail"));
        if (!looksLikeEmail(email)) return fail(400, "A valid teacher e-mail address is required.");
        // Both sides are put in lower case, so the address matches however its letters were typed
        // here or in the staff record.
        const json* teacher =
            findBy(api.store, "staff", [&](const json& d) { return lower(str(d, "email")) == email; });
        if (!teacher || str(*teacher, "status") != "active")
          return fail(404, "No active staff member has the e-mail address " + str(c.body, "teacherEmail") + ".");
        const json* session = api.store.find("sessions", str(c.body, "session"));
        const json* term = api.store.find("terms", str(c.body, "term"));
        if (!session || !term) return fail(400, "Session or term not found.");
        if (str(*term, "session") != str(*session, "session"))
          return fail(
              400, "The " + str(*term, "term") + " term chosen does not belong to " + str(*session, "session") + ".");
        std::string classId = str(*cls, "_id"), subjectId = str(*subject, "_id");
        // The teacher is not part of the test: one subject in one arm has one allocation per term,
        // so naming a second teacher for it is refused as well.
        if (findBy(api.store, "allocations", [&](const json& a) {
              return str(a, "class") == classId && str(a, "subject") == subjectId &&
                     str(a, "session") == str(*session, "_id") && str(a, "term") == str(*term, "_id");
            }))
          return fail(
              409, str(*subject, "subjectName") + " in " + classLabel(*cls) + " is already allocated for that term.");
        json d = stamped({{"subject", subjectId},
                          {"class", classId},
                          {"teacher", str(*teacher, "_id")},
                          {"session", str(*session, "_id")},
                          {"term", str(*term, "_id")},
                          {"status", "active"}},
                         c, api);
        // Takes out the field that stamped has just added; allocations are stored without it.
        d.erase("createdBy");
        api.store.insert("allocations", d);
        json t = *teacher;
        bool has = false;
        if (t.contains("subjectAssign") && t["subjectAssign"].is_array())
          for (auto& e : t["subjectAssign"])
            if (e.is_object() && str(e, "subject") == subjectId) has = true;
        // The list holds a subject once, however many arms the teacher has it in. Allocating
        // Mathematics in "JSS 1 A" and then in "JSS 1 B" adds one entry, and the second request
        // leaves the staff record unwritten.
        if (!has) {
          t["subjectAssign"].push_back({{"subject", subjectId}});
          save(api.store, "staff", t);
        }
        api.log("subject", "Subject allocated",
                str(*subject, "subjectName") + " in " + classLabel(*cls) + " to " + str(*teacher, "email"), c);
        return ok({{"message", "Subject assigned to class successfully"}, {"data", api.expand("allocations", d)}});
      },
      managers);
}

// Who kept each arm: the current form masters in the active term, and the ones they followed in
// the session before. Ids come from the class ids, so every seeded school holds the same records.
void seedFormMasterHistory(Store& store) {
  // Expects sessions, terms and arms with their form masters to be in the store already. Sessions
  // are read in stored order: earlier ends up as the last one that comes before the active one,
  // and those listed after it are ignored.
  auto& sessions = store.coll("sessions");
  const json *current = nullptr, *earlier = nullptr;
  for (auto& id : sessions.order) {
    const json& s = sessions.byId.at(id);
    if (str(s, "status") == "active")
      current = &s;
    else if (!current)
      earlier = &s;
  }
  // Without an active session there is no period to file the records under, so nothing is seeded.
  if (!current) return;
  // Finds a term's id by session title and term code. A missing session or term gives the empty
  // string, which the caller tests before it writes an earlier record.
  auto termOf = [&](const json* session, const std::string& code) -> std::string {
    if (!session) return "";
    for (auto& id : store.coll("terms").order) {
      const json& t = store.get("terms", id);
      if (str(t, "session") == str(*session, "session") && str(t, "term") == code) return id;
    }
    return "";
  };
  std::string nowTerm = termOf(current, "1st"), thenTerm = termOf(earlier, "3rd");
  const std::vector<std::string> classes = store.coll("classes").order;
  // The same class id and kind always give the same id, cut to 24 characters. The kind keeps the
  // two records of one arm apart.
  auto recordId = [](const std::string& classId, const char* kind) { return digestHex(classId + kind).substr(0, 24); };
  for (size_t i = 0; i < classes.size(); ++i) {
    const json& cls = store.get("classes", classes[i]);
    std::string master = str(cls, "formMaster");
    // An arm without a form master gets neither record, but it still counts as the neighbour of
    // the arm before it.
    if (master.empty()) continue;
    // Last session the arm was kept by the master of the arm after it.
    std::string before = str(store.get("classes", classes[(i + 1) % classes.size()]), "formMaster");
    // An earlier record needs a previous session with a 3rd term and a different teacher to hand
    // over from. Its updatedAt equals the createdAt of the current record, so the one ends at the
    // moment the other begins.
    if (earlier && !thenTerm.empty() && !before.empty() && before != master)
      store.insert("teacherClasses", {{"_id", recordId(classes[i], ":earlier")},
                                      {"class", classes[i]},
                                      {"teacher", before},
                                      {"session", str(*earlier, "_id")},
                                      {"term", thenTerm},
                                      {"isCurrent", false},
                                      {"school", str(cls, "school")},
                                      {"createdAt", "2024-09-09T08:00:00.000Z"},
                                      {"updatedAt", "2025-09-08T08:00:00.000Z"}});
    // The current record agrees with the arm's own formMaster field, which the assign route also
    // keeps in step. It is the record that route will end when the arm gets its next form master.
    store.insert("teacherClasses", {{"_id", recordId(classes[i], ":current")},
                                    {"class", classes[i]},
                                    {"teacher", master},
                                    {"session", str(*current, "_id")},
                                    {"term", nowTerm},
                                    {"isCurrent", true},
                                    {"school", str(cls, "school")},
                                    {"createdAt", "2025-09-08T08:00:00.000Z"},
                                    {"updatedAt", "2025-09-08T08:00:00.000Z"}});
  }
}

}  // namespace sbx
