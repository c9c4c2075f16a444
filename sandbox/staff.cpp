// Staff accounts: creation, edits, status and password resets, with the limits on who may give
// which role.
#include <algorithm>
#include <set>

#include "api.h"
#include "validate.h"
#include "versions.h"

namespace sbx {

namespace {

// Serves the requests that add, import, edit, switch on or off and reset staff accounts. Both ways
// of adding staff go through buildMember, which checks one record and fills the JSON document to
// store. Requests about an existing member look it up first and then ask mayManage whether the
// caller may touch it. Edits are made on a copy that goes to the store after the checks, so a
// refusal leaves the stored record as it was. The handlers begin no transaction and the store
// throws on a change outside one, so they must run inside one.
const std::vector<std::string> kHeadGivable = {"principal",    "head-master",     "head-mistress", "admin-officer",
                                               "exam-officer", "finance-officer", "teacher",       "non-academic",
                                               "librarian",    "counselor",       "proprietor",    "chairman"};
// The role director is in neither this list nor the one above, so no request here can give it.
// This list also decides whose accounts a manager without a head role may manage (see mayManage),
// so a name added here widens both rights.
const std::vector<std::string> kAnyManagerGivable = {"teacher", "non-academic", "librarian", "counselor"};
const std::set<std::string> kDelegable = {"exam-officer", "finance-officer", "admin-officer"};

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The choice depends on the caller's own role, not on the member being edited. A caller outside
// kHeadRoles can make someone a librarian but not a principal.
const std::vector<std::string>& givable(const json& user) {
  return hasRole(user, kHeadRoles) ? kHeadGivable : kAnyManagerGivable;
}

bool isDirector(const json& staff) { return hasRole(staff, {"director"}); }

// A director's account is changed, reset or switched off by a director alone; otherwise heads
// manage everyone and other staff managers only the roles they may give.
bool mayManage(const json& user, const json& member) {
  // This has to come before the head test below: a head who is not a director would pass that one
  // and could then change a director's account.
  if (isDirector(member)) return isDirector(user);
  return hasRole(user, kHeadRoles) || contains(kAnyManagerGivable, lower(str(member, "staffType")));
}

std::string fullName(const json& s) {
  std::string out;
  for (auto k : {"firstName", "otherName", "surname"}) {
    std::string p = str(s, k);
    if (p.empty()) continue;
    if (!out.empty()) out += " ";
    out += p;
  }
  return out;
}

// Gives the id of the first member whose field equals value, ignoring case, or an empty string
// when nobody has it. An empty value counts as free, so members without an e-mail address do not
// clash with each other. exceptId leaves out the member being edited, so a form may send back that
// member's own value unchanged.
std::string takenBy(Store& store, const char* field, const std::string& value, const std::string& exceptId = "") {
  if (value.empty()) return "";
  std::string l = lower(value);
  auto& c = store.coll("staff");
  for (auto& id : c.order)
    if (id != exceptId && lower(str(c.byId.at(id), field)) == l) return id;
  return "";
}

// A sign-in name (e-mail or staff ID) must lead to one member only, whichever field holds it.
bool loginTaken(Store& store, const std::string& value, const std::string& exceptId = "") {
  return !takenBy(store, "email", value, exceptId).empty() || !takenBy(store, "staffId", value, exceptId).empty();
}

json person(const json& s) {
  return {{"_id", s["_id"]},         {"firstName", s["firstName"]}, {"otherName", s["otherName"]},
          {"surname", s["surname"]}, {"email", s["email"]},         {"staffId", s["staffId"]}};
}

// Checks and builds a new member from an add body or an import row.
std::string buildMember(Api& api, const json& user, const json& b, json& out) {
  // Returns an error text, or an empty string once out is filled; out is left alone on a refusal.
  // The create request derives its HTTP status from the wording of these texts, so rewording one
  // can change the status a client gets.
  if (auto e = checkMemberFields(b); !e.empty()) return e;
  std::string first = str(b, "firstName"), surname = str(b, "surname"), staffId = str(b, "staffId");
  if (first.empty() || surname.empty()) return "First name and surname are required.";
  if (staffId.empty()) return "Staff ID is required.";
  std::string email = lower(str(b, "email"));
  if (!email.empty() && !looksLikeEmail(email)) return "The e-mail address is not valid.";
  std::string role = lower(str(b, "staffType"));
  // The default goes through the givable test like a named role and passes it, as teacher is in
  // both lists.
  if (role.empty()) role = "teacher";
  if (!contains(givable(user), role)) return "You may not give the role " + role + ".";
  json perms = json::array();
  if (b.contains("permissions") && b["permissions"].is_array()) {
    for (auto& p : b["permissions"]) {
      std::string k = p.is_string() ? lower(p.get<std::string>()) : "";
      if (!kDelegable.count(k)) return "Only exam-officer, finance-officer and admin-officer can be delegated.";
      perms.push_back(k);
    }
    // Delegating an office hands out its access: kept to the school's heads.
    if (!perms.empty() && !hasRole(user, kHeadRoles)) return "Only school heads may delegate permissions.";
  }
  // Only stored members are searched here. Rows of one import are not stored until all have been
  // checked, so bulk-create compares them with each other itself.
  if (loginTaken(api.store, staffId)) return "Staff ID " + staffId + " is already in use.";
  if (loginTaken(api.store, email)) return "The e-mail address " + email + " is already in use.";
  std::string gender = str(b, "gender");
  std::string now = isoNow();
  // Status, school, isUniversalDirector and passwordUpdateRequired are set here and not taken from
  // the body, so a sender cannot choose them.
  out = {{"_id", newObjectId()},
         {"firstName", first},
         {"otherName", str(b, "otherName")},
         {"surname", surname},
         {"email", email},
         {"staffId", staffId},
         {"phoneNumber", str(b, "phoneNumber")},
         {"gender", gender.empty() ? "Male" : gender},
         {"staffType", role},
         {"permissions", perms},
         {"status", "active"},
         {"school", api.schoolId()},
         {"isUniversalDirector", false},
         {"passwordUpdateRequired", true},
         {"image", ""},
         {"classAssign", json::array()},
         {"subjectAssign", json::array()},
         {"createdAt", now},
         {"updatedAt", now}};
  return "";
}

}  // namespace

void registerStaffRoutes(Api& api) {
  Route managers;
  managers.roles = kManagementRoles;

  api.route(
      "POST", "/staff/create",
      [&api](Ctx& c) {
        if (!c.body.is_object()) return fail(400, "Expected a staff record.");
        json m;
        // The status is read off the start or content of the text: a role or delegation the caller
        // may not give is 403, a sign-in name already in use is 409, the rest are 400. An unknown
        // permission is a 400, because its text begins with "Only exam-officer" and not with "Only
        // school heads".
        if (auto e = buildMember(api, *c.user, c.body, m); !e.empty())
          return fail(e.rfind("You may not", 0) == 0 || e.rfind("Only school heads", 0) == 0 ? 403
                      : e.find("in use") != std::string::npos                                ? 409
                                                                                             : 400,
                      e);
        std::string pw = api.auth.issueTemporaryPassword(m["_id"]);
        api.store.insert("staff", m);
        api.log("staff", "Staff added", fullName(m) + " was added as " + m["staffType"].get<std::string>(), c);
        return ok({{"message", "Staff member created successfully"},
                   {"temporaryPassword", pw},
                   {"emailSent", false},
                   {"staff", person(m)},
                   {"data", api.expand("staff", m)}});
      },
      managers);

  api.route(
      "POST", "/staff/bulk-create",
      [&api](Ctx& c) {
        // A body that is an object without staffArray is taken as the rows themselves and then
        // fails the array test, so it gets the same 400 as an empty list.
        const json& rows = c.body.is_object() && c.body.contains("staffArray") ? c.body["staffArray"] : c.body;
        if (!rows.is_array() || rows.empty()) return fail(400, "Expected staffArray, a non-empty list.");
        if (rows.size() > 500) return fail(413, "At most 500 staff per import.");
        json errors = json::array();
        std::vector<json> ready;
        // Lower-case staff IDs and e-mail addresses of the rows accepted so far. A row is looked
        // up in both sets, since either value can be a sign-in name: if row 1 has a staff ID equal
        // to the e-mail address in row 4, row 4 is refused.
        std::set<std::string> ids, emails;
        for (size_t i = 0; i < rows.size(); ++i) {
          std::string where = "Row " + std::to_string(i + 1) + ": ";
          json m;
          if (!rows[i].is_object()) {
            errors.push_back(where + "not a record");
            continue;
          }
          if (auto e = buildMember(api, *c.user, rows[i], m); !e.empty()) {
            errors.push_back(where + e);
            continue;
          }
          std::string id = lower(m["staffId"].get<std::string>()), em = m["email"];
          if (ids.count(id) || emails.count(id) || (!em.empty() && (emails.count(em) || ids.count(em)))) {
            errors.push_back(where + "repeats an earlier row");
            continue;
          }
          ids.insert(id);
          if (!em.empty()) emails.insert(em);
          ready.push_back(m);
        }
        // One bad row refuses the whole import, before a password is issued or a record stored.
        // The loop goes on after an error, so the reply names each bad row with its first problem.
        if (!errors.empty())
          return Reply{
              400,
              {{"message", std::to_string(errors.size()) + " row(s) could not be imported."}, {"errors", errors}},
              nullptr};
        json creds = json::array();
        for (auto& m : ready) {
          std::string pw = api.auth.issueTemporaryPassword(m["_id"]);
          api.store.insert("staff", m);
          creds.push_back({{"name", fullName(m)},
                           {"staffId", m["staffId"]},
                           {"email", m["email"]},
                           {"temporaryPassword", pw},
                           {"emailSent", false}});
        }
        api.log("staff", "Bulk staff import", std::to_string(ready.size()) + " staff imported", c);
        return ok({{"message", std::to_string(ready.size()) + " staff imported"},
                   {"createdCount", ready.size()},
                   {"credentials", creds},
                   {"data", {{"createdCount", ready.size()}}}});
      },
      managers);

  api.route(
      "PUT", "/staff/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("staff", c.var("id"));
        if (!cur) return fail(404, "Staff member not found.");
        // The right to edit is checked before staleness, so a caller who may not manage this
        // member is turned away before the record is expanded for a reply.
        if (!mayManage(*c.user, *cur)) return fail(403, "You may not edit this staff member.");
        if (auto stale = staleRecord(c, *cur, [&] { return api.expand("staff", *cur); })) return *stale;
        if (!c.body.is_object()) return fail(400, "Expected a staff record.");
        if (auto e = checkMemberFields(c.body); !e.empty()) return fail(400, e);
        json m = *cur;
        for (auto k : {"firstName", "surname"})
          if (c.body.contains(k)) {
            if (!hasText(c.body, k)) return fail(400, "First name and surname are required.");
            m[k] = str(c.body, k);
          }
        for (auto k : {"otherName", "phoneNumber", "gender"})
          if (c.body.contains(k)) m[k] = str(c.body, k);
        // A blank staffId is ignored and the old one kept. The member's own id is passed as the
        // exception, otherwise saving an unchanged form would report a clash with itself.
        if (hasText(c.body, "staffId")) {
          if (loginTaken(api.store, str(c.body, "staffId"), m["_id"]))
            return fail(409, "That staff ID is already in use.");
          m["staffId"] = str(c.body, "staffId");
        }
        if (c.body.contains("email") && !c.body["email"].is_null()) {
          std::string email = lower(str(c.body, "email"));
          // The form sends the field even when it is blank: blank keeps a member without an address
          // as they are, but does not wipe the address a member signs in with.
          if (email.empty() && !str(m, "email").empty()) return fail(400, "email must not be empty.");
          if (!email.empty() && !looksLikeEmail(email)) return fail(400, "The e-mail address is not valid.");
          if (loginTaken(api.store, email, m["_id"])) return fail(409, "That e-mail address is already in use.");
          m["email"] = email;
        }
        if (hasText(c.body, "staffType")) {
          std::string role = lower(str(c.body, "staffType"));
          // An unchanged role skips both tests below, so a form that sends the whole record back
          // still works. A principal can save a new phone number with staffType principal, but
          // sending teacher for their own account is refused.
          if (role != lower(str(*cur, "staffType"))) {
            if (m["_id"] == c.account) return fail(400, "You cannot change your own role.");
            if (!contains(givable(*c.user), role)) return fail(403, "You may not give the role " + role + ".");
            m["staffType"] = role;
          }
        }
        touch(m);
        api.store.update("staff", m);
        api.log("staff", "Staff updated", fullName(m) + "'s record was updated", c);
        return ok({{"message", "Staff member updated"}, {"data", api.expand("staff", m)}});
      },
      managers);

  api.route(
      "PATCH", "/staff/deactivate/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("staff", c.var("id"));
        if (!cur) return fail(404, "Staff member not found.");
        if (!mayManage(*c.user, *cur)) return fail(403, "You may not change this staff member's status.");
        if (auto stale = staleRecord(c, *cur, [&] { return api.expand("staff", *cur); })) return *stale;
        std::string status = lower(c.q("status"));
        if (status != "active" && status != "inactive") return fail(400, "status must be active or inactive.");
        if ((*cur)["_id"] == c.account && status == "inactive")
          return fail(400, "You cannot deactivate your own account.");
        json m = *cur;
        m["status"] = status;
        touch(m);
        api.store.update("staff", m);
        // Status alone changes the record; ending the member's access is a separate call, made
        // only when switching off.
        if (status == "inactive") api.auth.revokeAccount(m["_id"]);
        api.log("staff", status == "active" ? "Staff activated" : "Staff deactivated", fullName(m), c);
        return ok({{"message", status == "active" ? "Staff member activated" : "Staff member deactivated"},
                   {"data", api.expand("staff", m)}});
      },
      managers);

  api.route(
      "POST", "/staff/{id}/reset-password",
      [&api](Ctx& c) {
        const json* cur = api.store.find("staff", c.var("id"));
        if (!cur) return fail(404, "Staff member not found.");
        if (!mayManage(*c.user, *cur)) return fail(403, "You may not reset this staff member's password.");
        json m = *cur;
        std::string pw = api.auth.issueTemporaryPassword(m["_id"]);
        api.auth.revokeAccount(m["_id"]);  // the old password's sessions end with it
        // Set again as for a new account, because the password is once more a temporary one that
        // other people have seen.
        m["passwordUpdateRequired"] = true;
        touch(m);
        api.store.update("staff", m);
        api.log("staff", "Password reset", fullName(m) + "'s password was reset", c);
        return ok({{"message", "Password reset successfully"},
                   {"temporaryPassword", pw},
                   {"emailSent", false},
                   {"staff", person(m)},
                   {"data", nullptr}});
      },
      managers);
}

}  // namespace sbx
