// The school's profile and settings: the staff member's own picture, the school's details and logo,
// the score-entry windows per term (exam settings) and their switches, the school settings (number
// of CAs, branches, ranking, grading scale) and the settlement bank accounts. Edits of existing
// records carry a version (`updatedAt`): with If-Match on an older one they answer 412 and the
// record as it now stands. A switch names the state it was pressed on the same way, so a switch
// pressed on a stale row is refused rather than flipping the window back.
#include <cmath>
#include <set>

#include "api.h"
#include "seed.h"
#include "validate.h"
#include "versions.h"

namespace sbx {

namespace {

// Roles let in to the exam settings routes: create, edit, both switches and delete.
const std::vector<std::string> kExamManagers = {"director", "principal", "head-master", "head-mistress",
                                                "exam-officer"};
// Guards the adding of a bank account; reading the accounts carries no role list here.
const std::vector<std::string> kDirectorOnly = {"director"};
// Lengths are compared with std::string::size(), which counts bytes, so an accented letter in
// UTF-8 uses two or more. The error texts in checkBands spell these numbers out, so a changed
// limit needs its message changed too.
constexpr size_t kMaxBands = 12, kMinBands = 2, kGradeLength = 3, kRemarkLength = 40;

// The first record in the collection's order, or null when there is none. The routes on the school
// and its settings use it because their paths carry no id. The pointer leads into the store
// itself, so callers copy the record before editing it.
const json* firstOf(Store& s, const std::string& coll) {
  auto& c = s.coll(coll);
  return c.order.empty() ? nullptr : &c.byId.at(c.order.front());
}

// A test of length and scheme, with the scheme in any letter case; the address is not fetched.
bool isUrl(const std::string& s) {
  return s.size() <= 2048 && (startsWith(lower(s), "http://") || startsWith(lower(s), "https://"));
}

// A picture address from a write body: an http(s) address, or an error text.
std::string pictureUrl(const json& body, const char* field, std::string& out) {
  // The body's shape and the field's presence are settled before the value is read, because
  // nlohmann's const operator[] needs an existing key and get<std::string>() throws on another
  // type.
  if (!body.is_object() || !body.contains(field) || !body[field].is_string())
    return std::string(field) + " is required.";
  out = trim(body[field].get<std::string>());
  if (!isUrl(out)) return std::string(field) + " must be an http or https address.";
  return "";
}

// A window {openDate, closeDate} of an exam setting, merged over `into`: ISO times, open not after close.
std::string readWindow(const json& body, const char* name, json& into) {
  // A window that was not sent is no error and leaves `into` as it was, so an edit can carry `ca`
  // alone and keep the stored `exam` dates.
  if (!body.contains(name)) return "";
  const json& w = body[name];
  if (!w.is_object()) return std::string(name) + " must be an object with openDate and closeDate.";
  // Each date is merged by itself: one left out keeps its stored value. `into` may already be
  // changed when an error is returned, so callers pass a copy and drop it on error.
  for (auto k : {"openDate", "closeDate"}) {
    if (!w.contains(k)) continue;
    if (!w[k].is_string() || !isDate(w[k].get<std::string>()))
      return std::string(name) + "." + k + " must be an ISO 8601 time.";
    into[k] = w[k];
  }
  // The check runs on the merged pair, so sending just a closeDate is still held against the
  // stored openDate. The times are compared as text, which puts ISO times in order when both are
  // written in the same form and zone. Equal times pass, and a window with one date missing is
  // accepted.
  std::string open = str(into, "openDate"), close = str(into, "closeDate");
  if (!open.empty() && !close.empty() && open > close)
    return std::string(name) + ": the window cannot close before it opens.";
  // isOpen is not taken from the body: a new window starts closed, and one already switched keeps
  // its state when its dates are edited. Switching is left to togglePortal.
  if (!into.contains("isOpen")) into["isOpen"] = false;
  return "";
}

// The grading scale's rules: 2 to 12 bands, each grade 1 to 3 characters and its remark at most 40,
// every minimum a number from 0 to 100, minimums distinct, one band starting at 0. The error names
// the row (from 1) that breaks a rule.
std::string checkBands(const json& bands, json& out) {
  // Rows are checked in order and the first broken rule ends the check. `out` is rebuilt from the
  // checked parts, so keys other than grade, minScore and remark are dropped; on error it may hold
  // some of the rows and must not be used.
  if (!bands.is_array()) return "gradeBands must be a list or null.";
  if (bands.size() < kMinBands || bands.size() > kMaxBands) return "A grading scale has 2 to 12 grades.";
  // Minimums are held as doubles, so 40 and 40.0 count as the same score and the second is
  // refused.
  std::set<double> mins;
  bool zero = false;
  out = json::array();
  for (size_t i = 0; i < bands.size(); ++i) {
    const json& b = bands[i];
    std::string row = "Grade row " + std::to_string(i + 1) + ": ";
    if (!b.is_object()) return row + "must be an object with grade, minScore and remark.";
    if (!b.contains("grade") || !b["grade"].is_string()) return row + "grade is required.";
    std::string grade = trim(b["grade"].get<std::string>());
    if (grade.empty() || grade.size() > kGradeLength) return row + "grade must be 1 to 3 characters.";
    if (!b.contains("minScore") || !b["minScore"].is_number()) return row + "minScore must be a number.";
    double min = b["minScore"].get<double>();
    // isfinite is needed beside the range test because NaN compares false with both bounds and
    // would slip through.
    if (!std::isfinite(min) || min < 0 || min > 100) return row + "minScore must be from 0 to 100.";
    if (!mins.insert(min).second) return row + "another grade starts at the same score.";
    // Remembers whether some row starts at 0; the row may stand anywhere in the list.
    zero = zero || min == 0;
    // The type is tested before the text is read, so a remark of another type becomes "" here and
    // is refused on the next line instead of throwing. A missing remark is stored as "".
    std::string remark = b.contains("remark") && b["remark"].is_string() ? trim(b["remark"].get<std::string>()) : "";
    if (b.contains("remark") && !b["remark"].is_string()) return row + "remark must be text.";
    if (remark.size() > kRemarkLength) return row + "remark must be at most 40 characters.";
    // Bands keep the order they were sent in; nothing here sorts them by score.
    out.push_back({{"grade", grade}, {"minScore", min}, {"remark", remark}});
  }
  // Minimums 70, 50 and 0 pass. Minimums 70 and 40 are refused here, since a score of 39 would
  // fall in no band.
  if (!zero) return "The lowest grade must start at 0.";
  return "";
}

// The form in which exam settings are answered. The 412 replies use it as well, so a client can
// put the returned record in place of its stale one.
json shownExam(Api& api, const json& e) { return api.expand("examSettings", e); }

// Shared by both portal routes: `window` is the key in the record, `label` the word used in the
// log and the message. The new state is the opposite of the stored one and nothing in the body is
// read, which is why the stale check has to come before the flip.
Reply togglePortal(Api& api, Ctx& c, const char* window, const std::string& label) {
  const json* cur = api.store.find("examSettings", c.var("id"));
  if (!cur) return fail(404, "Exam settings not found.");
  if (auto stale = staleRecord(c, *cur, [&] { return shownExam(api, *cur); })) return *stale;
  // Works on a copy, so the stored record changes in a single update at the end.
  json e = *cur;
  // value() throws on anything but an object, so a missing or null window is first made an empty
  // one. With no isOpen in it the window counts as closed, and the first press opens it.
  if (!e[window].is_object()) e[window] = json::object();
  bool open = !e[window].value("isOpen", false);
  e[window]["isOpen"] = open;
  touch(e);
  api.store.update("examSettings", e);
  std::string state = open ? "Open" : "Closed";
  api.log("exam-settings", label + " portal " + (open ? "opened" : "closed"), label + " portal is now " + state, c);
  return ok({{"message", label + " Portal is now " + state}, {"data", shownExam(api, e)}});
}

}  // namespace

// Registers the routes with one of three role lists, or with none for the staff member's own
// picture and the list of bank accounts. The handlers hold `api` by reference, so it must outlive
// the routes.
void registerSettingsRoutes(Api& api) {
  Route heads;
  heads.roles = kHeadRoles;
  Route examStaff;
  examStaff.roles = kExamManagers;
  Route director;
  director.roles = kDirectorOnly;

  api.route("PUT", "/staff/upload-profile", [&api](Ctx& c) {
    std::string url;
    if (auto e = pictureUrl(c.body, "image", url); !e.empty()) return fail(400, e);
    // The record to change comes from the signed-in user and not from the body or path, so a
    // caller can change no picture but their own.
    json me = *c.user;
    me["image"] = url;
    touch(me);
    api.store.update("staff", me);
    return ok({{"message", "Profile picture updated"}, {"data", api.staffPublic(me, false)}});
  });

  api.route(
      "PUT", "/schools/update-by-director",
      [&api](Ctx& c) {
        const json* cur = firstOf(api.store, "schools");
        if (!cur) return fail(404, "School not found.");
        // The version is compared before the body is checked, so a client with an old copy gets
        // the current record rather than a complaint about its fields.
        if (auto stale = staleRecord(c, *cur, [&] { return *cur; })) return *stale;
        if (!c.body.is_object()) return fail(400, "Send the school's details as an object.");
        if (auto e = checkFields(c.body, {{"schoolName", FieldType::Text, kNameLength * 2},
                                          {"address", FieldType::Text, kAddressLength},
                                          {"phoneNumber", FieldType::Text, kPhoneLength},
                                          {"email", FieldType::Text, kEmailLength},
                                          {"motto", FieldType::Text, 200},
                                          {"state", FieldType::Text, kNameLength},
                                          {"lga", FieldType::Text, kNameLength}});
            !e.empty())
          return fail(400, e);
        // A name left out keeps the stored one, but a name sent empty is refused, so the school
        // cannot lose its name. The other fields may be sent empty to clear them.
        if (c.body.contains("schoolName") && str(c.body, "schoolName").empty())
          return fail(400, "schoolName is required.");
        std::string email = str(c.body, "email");
        if (!email.empty() && !looksLikeEmail(email)) return fail(400, "email is not a valid e-mail address.");
        json school = *cur;
        // Just these keys are copied from the body, so _id, logo and the version cannot be set
        // through this route.
        for (auto k : {"schoolName", "address", "phoneNumber", "email", "motto", "state", "lga"})
          if (c.body.contains(k)) school[k] = str(c.body, k);
        touch(school);
        api.store.update("schools", school);
        api.log("school", "School updated", "The school's details were updated", c);
        return ok({{"message", "School information updated successfully"}, {"data", school}});
      },
      heads);

  api.route(
      "PUT", "/schools/update-logo",
      [&api](Ctx& c) {
        const json* cur = firstOf(api.store, "schools");
        if (!cur) return fail(404, "School not found.");
        if (auto stale = staleRecord(c, *cur, [&] { return *cur; })) return *stale;
        std::string url;
        if (auto e = pictureUrl(c.body, "logo", url); !e.empty()) return fail(400, e);
        json school = *cur;
        school["logo"] = url;
        touch(school);
        api.store.update("schools", school);
        api.log("school", "Logo updated", "The school's logo was changed", c);
        return ok({{"message", "School logo updated successfully"}, {"data", school}});
      },
      heads);

  api.route(
      "POST", "/exam-settings",
      [&api](Ctx& c) {
        if (!c.body.is_object()) return fail(400, "Send the exam settings as an object.");
        std::string term = str(c.body, "term"), session = str(c.body, "session");
        if (term.empty() || session.empty()) return fail(400, "term and session are required.");
        // Both ids are looked up first, so a record is not stored for a term or session that does
        // not exist.
        const json* t = api.store.find("terms", term);
        if (!t) return fail(400, "term names no term of this school.");
        const json* sess = api.store.find("sessions", session);
        if (!sess) return fail(400, "session names no session of this school.");
        // A term names its session by id or by name.
        const json& ts = (*t)["session"];
        // Reduces the term's session to one text: a string as it stands, an object's _id, or ""
        // for anything else. An empty result skips the match below, since there is nothing to
        // compare.
        std::string termSession = ts.is_string() ? ts.get<std::string>() : ts.is_object() ? str(ts, "_id") : "";
        if (!termSession.empty() && termSession != session && termSession != str(*sess, "session"))
          return fail(400, "The term does not belong to the session.");
        // Keeps one record per term. The scan covers all exam settings, and a second one for the
        // same term answers 409.
        for (auto& id : api.store.coll("examSettings").order)
          if (str(api.store.get("examSettings", id), "term") == term)
            return fail(409, "This term already has exam settings: edit their dates instead.");
        // Both windows start as empty objects for readWindow to merge into. One that is not sent
        // stays empty, with no dates and no isOpen, which togglePortal reads as closed.
        json e = {{"_id", newObjectId()}, {"term", term},           {"session", session},
                  {"ca", json::object()}, {"exam", json::object()}, {"school", api.schoolId()},
                  {"createdAt", isoNow()}};
        // Both windows are read before the insert, so an error in either stores nothing.
        for (auto w : {"ca", "exam"})
          if (auto err = readWindow(c.body, w, e[w]); !err.empty()) return fail(400, err);
        touch(e);
        api.store.insert("examSettings", e);
        api.log("exam-settings", "Exam settings created", "Score-entry windows were set for a term", c);
        return ok({{"message", "Exam settings created successfully"}, {"data", shownExam(api, e)}});
      },
      examStaff);

  api.route(
      "PUT", "/exam-settings/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("examSettings", c.var("id"));
        if (!cur) return fail(404, "Exam settings not found.");
        if (auto stale = staleRecord(c, *cur, [&] { return shownExam(api, *cur); })) return *stale;
        if (!c.body.is_object()) return fail(400, "Send the windows as an object.");
        json e = *cur;
        // Merging goes into the copy, so when `ca` is fine and `exam` is wrong, neither reaches
        // the store.
        for (auto w : {"ca", "exam"}) {
          if (!e[w].is_object()) e[w] = json::object();
          if (auto err = readWindow(c.body, w, e[w]); !err.empty()) return fail(400, err);
        }
        touch(e);
        api.store.update("examSettings", e);
        api.log("exam-settings", "Exam dates updated", "Score-entry windows were changed", c);
        return ok({{"message", "Exam dates updated"}, {"data", shownExam(api, e)}});
      },
      examStaff);

  api.route(
      "PATCH", "/exam-settings/{id}/ca-portal", [&api](Ctx& c) { return togglePortal(api, c, "ca", "CA"); }, examStaff);
  api.route(
      "PATCH", "/exam-settings/{id}/exam-portal", [&api](Ctx& c) { return togglePortal(api, c, "exam", "Exam"); },
      examStaff);

  api.route(
      "DELETE", "/exam-settings/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("examSettings", c.var("id"));
        if (!cur) return fail(404, "Exam settings not found.");
        // Deleting obeys the version too, so settings changed by someone else since they were read
        // are not removed unseen. Once the record is gone, the term can be given new settings
        // through POST.
        if (auto stale = staleRecord(c, *cur, [&] { return shownExam(api, *cur); })) return *stale;
        api.store.remove("examSettings", c.var("id"));
        api.log("exam-settings", "Exam settings deleted", "Score-entry windows of a term were removed", c);
        return ok({{"message", "Exam settings deleted"}, {"data", nullptr}});
      },
      examStaff);

  // One record per school, made on the first save. Fields not sent keep their values: a save of
  // the general settings alone never touches the grading scale.
  api.route(
      "POST", "/school-settings",
      [&api](Ctx& c) {
        if (!c.body.is_object()) return fail(400, "Send the school settings as an object.");
        // `cur` decides three things below: whether a version is checked, which values the record
        // starts from, and whether the end is an update or an insert.
        const json* cur = firstOf(api.store, "schoolSettings");
        if (cur)
          if (auto stale = staleRecord(c, *cur, [&] { return *cur; })) return *stale;
        // The defaults apply to the first save alone; later saves start from the stored record,
        // and each block below replaces its field if it was sent.
        json s = cur ? *cur : json{{"_id", newObjectId()}, {"school", api.schoolId()}, {"noOfCa", 2},
                                   {"hasBranches", false}, {"numberOfBranches", 1},    {"rankingMethod", "position"},
                                   {"createdAt", isoNow()}};
        const json& b = c.body;
        if (b.contains("noOfCa")) {
          // The type is tested as well as the value, so 2.0, which parses as a floating-point
          // number, is refused although it equals 2.
          if (!b["noOfCa"].is_number_integer() || (b["noOfCa"] != 2 && b["noOfCa"] != 3))
            return fail(400, "noOfCa must be 2 or 3.");
          s["noOfCa"] = b["noOfCa"];
        }
        if (b.contains("hasBranches")) {
          if (!b["hasBranches"].is_boolean()) return fail(400, "hasBranches must be true or false.");
          s["hasBranches"] = b["hasBranches"];
        }
        if (b.contains("numberOfBranches")) {
          int64_t n = 0;
          if (auto e = wholeNumber(b, "numberOfBranches", 1, 100, true, n); !e.empty()) return fail(400, e);
          s["numberOfBranches"] = n;
        }
        if (b.contains("rankingMethod")) {
          // Stored in lower case, so "Average" is accepted and saved as "average".
          std::string m = lower(str(b, "rankingMethod"));
          if (m != "position" && m != "average") return fail(400, "rankingMethod must be position or average.");
          s["rankingMethod"] = m;
        }
        // The body's nulls are dropped as it is read: `gradeBands: null` (back to the standard scale) is
        // looked for in the body as sent.
        bool reset = false;
        // The third argument makes parse return a discarded value instead of throwing on bad JSON.
        // That value is not an object, so `reset` then stays false.
        if (c.sent) {
          json sent = json::parse(*c.sent, nullptr, false);
          reset = sent.is_object() && sent.contains("gradeBands") && sent["gradeBands"].is_null();
        }
        // Three cases: a list replaces the whole scale once it passes checkBands, an explicit null
        // stores null, and a missing key leaves the stored scale alone. Bands are not merged row
        // by row, so the client sends the full list each time.
        if (b.contains("gradeBands")) {
          json bands;
          if (auto e = checkBands(b["gradeBands"], bands); !e.empty()) return fail(400, e);
          s["gradeBands"] = bands;
        } else if (reset) {
          s["gradeBands"] = nullptr;
        }
        touch(s);
        if (cur)
          api.store.update("schoolSettings", s);
        else
          api.store.insert("schoolSettings", s);
        api.log("settings", "School settings updated", "The school settings were saved", c);
        return ok({{"message", "School settings updated successfully"}, {"data", s}});
      },
      heads);

  api.route("GET", "/school-bank-details", [&api](Ctx& c) {
    auto items = api.select("bankAccounts", c, {});
    return ok({{"message", "Bank details fetched"}, {"data", items}});
  });

  api.route(
      "POST", "/school-bank-details",
      [&api](Ctx& c) {
        if (!c.body.is_object()) return fail(400, "Send the bank details as an object.");
        // checkFields caps the lengths; the lines below add what it is not asked for here, such as
        // required values and the exact form of the number and code.
        if (auto e = checkFields(c.body, {{"bankName", FieldType::Text, kNameLength},
                                          {"accountNumber", FieldType::Text, 10},
                                          {"accountName", FieldType::Text, kNameLength},
                                          {"bankCode", FieldType::Text, 10}});
            !e.empty())
          return fail(400, e);
        std::string bank = str(c.body, "bankName"), number = str(c.body, "accountNumber"),
                    name = str(c.body, "accountName"), code = str(c.body, "bankCode");
        if (bank.empty() || code.empty()) return fail(400, "bankName and bankCode are required.");
        // The number is kept as text, so leading zeros survive: "0034567891" stays ten characters.
        if (number.size() != 10 || number.find_first_not_of("0123456789") != std::string::npos)
          return fail(400, "accountNumber must be exactly 10 digits.");
        if (name.empty()) return fail(400, "accountName is required.");
        // Lower-case letters are refused rather than converted, so one code is not stored in two
        // spellings and the duplicate check below can compare plain text.
        if (code.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
          return fail(400, "bankCode must be the bank's code.");
        // Checked before the record is built, because value() with a false default throws when the
        // key holds another type. Left out, the switch is stored as false.
        if (c.body.contains("autoSettlement") && !c.body["autoSettlement"].is_boolean())
          return fail(400, "autoSettlement must be true or false.");
        // An account is the pair of number and bank code: the same number at another bank is
        // accepted, the same pair answers 409.
        for (auto& id : api.store.coll("bankAccounts").order) {
          auto& a = api.store.get("bankAccounts", id);
          if (str(a, "accountNumber") == number && str(a, "bankCode") == code)
            return fail(409, "This account is already registered.");
        }
        json a = {{"_id", newObjectId()},     {"bankName", bank},
                  {"accountNumber", number},  {"accountName", name},
                  {"bankCode", code},         {"autoSettlement", c.body.value("autoSettlement", false)},
                  {"school", api.schoolId()}, {"createdAt", isoNow()}};
        touch(a);
        api.store.insert("bankAccounts", a);
        api.log("settings", "Bank details added", bank + " account added for settlements", c);
        return ok({{"message", "Bank details saved successfully"}, {"data", a}});
      },
      director);
}

// The schools and settings must already be in the store, since the loop gives versions to the
// records it finds. The bank account is inserted without a look for an earlier one, so this is
// meant to run once per store.
void seedSettings(Store& store, const std::string& school) {
  // Every settings record carries a version from the start.
  for (auto coll : {"schools", "schoolSettings", "examSettings"})
    for (auto& id : store.coll(coll).order) {
      // Edits a copy and writes it back. The loop is walking the collection's order meanwhile, so
      // update must not add to or reorder it.
      json r = store.get(coll, id);
      if (!r.contains("updatedAt")) {
        // The version is taken from createdAt, or from a fixed date where that is missing, and not
        // from the clock, so two seeded stores agree.
        r["updatedAt"] = r.value("createdAt", std::string("2025-01-01T00:00:00.000Z"));
        store.update(coll, r);
      }
    }
  // The id and times are fixed for the same reason. This collection is not in the loop above, so
  // the record brings its own updatedAt.
  store.insert("bankAccounts", {{"_id", "6a00000000000000000ba001"},
                                {"bankName", "First Bank of Nigeria"},
                                {"accountNumber", "2034567891"},
                                {"accountName", "CRESTWOOD HERITAGE ACADEMY"},
                                {"bankCode", "011"},
                                {"autoSettlement", true},
                                {"school", school},
                                {"createdAt", "2025-01-06T09:00:00.000Z"},
                                {"updatedAt", "2025-01-06T09:00:00.000Z"}});
}

}  // namespace sbx
