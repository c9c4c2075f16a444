// The complaints desk: tickets filed to the platform's support or to the school's administration,
// their replies and their resolution. Everyone who works the desk may file, reply and resolve.
#include <algorithm>
#include <cstdio>

#include "api.h"
#include "seed.h"
#include "validate.h"
#include "versions.h"

namespace sbx {

namespace {

const std::vector<std::string> kDeskRoles = {"director",      "principal",    "head-master", "head-mistress",
                                             "admin-officer", "exam-officer", "teacher",     "non-academic"};

constexpr size_t kSubjectLength = 200;
constexpr size_t kMessageLength = 5000;

// Both filing routes end here, and the type comes from the path taken, not from the body. All
// checks run before the insert, so a refused ticket leaves neither a record nor a log line.
Reply file(Api& api, Ctx& c, const std::string& type) {
  const json& b = c.body;
  if (!b.is_object()) return fail(400, "Expected a ticket.");
  if (auto e = checkFields(b, {{"subject", FieldType::Text, kSubjectLength},
                               {"message", FieldType::Text, kMessageLength},
                               {"complainType", FieldType::Text, 40}});
      !e.empty())
    return fail(400, e);
  if (!hasText(b, "subject")) return fail(400, "subject is required.");
  if (!hasText(b, "message")) return fail(400, "message is required.");
  // The body may leave the type out or repeat it, but not contradict the path: "staff-to-school"
  // sent to the school-to-admin path gets 400.
  if (hasText(b, "complainType") && str(b, "complainType") != type)
    return fail(400, "complainType must be " + type + " on this path.");
  std::string now = newVersion();
  // A ticket starts as pending with an empty list; the reply route appends to the list, the
  // resolve route moves the status.
  json t = {{"_id", newObjectId()},     {"subject", str(b, "subject")}, {"message", str(b, "message")},
            {"complainType", type},     {"senderId", c.account},        {"status", "pending"},
            {"replies", json::array()}, {"school", api.schoolId()},     {"createdAt", now},
            {"updatedAt", now}};
  api.store.insert("complaints", t);
  api.log("complaint", "Ticket filed", "filed the ticket \"" + str(t, "subject") + "\"", c);
  // The stored ticket keeps the plain account id in senderId. The expanded form is made after the
  // insert and goes only into the answer, under both `data` and `complaint`.
  json shown = api.expand("complaints", t);
  return ok({{"message", "Complaint submitted successfully"}, {"data", shown}, {"complaint", shown}});
}

}  // namespace

void registerComplaintRoutes(Api& api) {
  Route cached;
  cached.cacheable = true;
  Route desk;
  desk.roles = kDeskRoles;

  api.route(
      "GET", "/complain/school",
      [&api](Ctx& c) {
        auto items = api.select("complaints", c, {{"status", "status"}, {"complainType", "complainType"}});
        std::reverse(items.begin(), items.end());  // newest first
        // Paging comes after the reversal, so the first page starts at the newest ticket. That
        // rests on select returning tickets in the order they were filed.
        json pg = api.page(items, c);
        return ok({{"message", "Complaints fetched"}, {"data", items}, {"pagination", pg}});
      },
      cached);

  api.route(
      "POST", "/complain/school-to-admin", [&api](Ctx& c) { return file(api, c, "school-to-admin"); }, desk);
  api.route(
      "POST", "/complain/staff-to-school", [&api](Ctx& c) { return file(api, c, "staff-to-school"); }, desk);

  // A reply is appended: it carries no precondition (its idempotency key keeps it single).
  api.route(
      "POST", "/complain/school/{id}/reply",
      [&api](Ctx& c) {
        const json* cur = api.store.find("complaints", c.var("id"));
        if (!cur) return fail(404, "Complaint not found.");
        const json& b = c.body;
        if (!b.is_object()) return fail(400, "Expected a reply.");
        if (auto e = checkFields(b, {{"message", FieldType::Text, kMessageLength}}); !e.empty()) return fail(400, e);
        if (!hasText(b, "message")) return fail(400, "message is required.");
        json t = *cur;
        // A record whose replies are missing or of another type gets an empty list first, since
        // push_back would throw on a text or a number.
        if (!t["replies"].is_array()) t["replies"] = json::array();
        // The sender is the signed-in account, not a name from the body. The status is left alone,
        // so a resolved ticket that gets a reply stays resolved.
        t["replies"].push_back(
            {{"message", str(b, "message")}, {"senderModel", "Staff"}, {"sender", c.account}, {"createdAt", isoNow()}});
        // The reply counts as a change of the ticket, so a resolve based on the version before it
        // can be told as stale.
        touch(t);
        api.store.update("complaints", t);
        api.log("complaint", "Reply posted", "replied to the ticket \"" + str(t, "subject") + "\"", c);
        json shown = api.expand("complaints", t);
        return ok({{"message", "Reply posted"}, {"complaint", shown}, {"data", shown}});
      },
      desk);

  // Resolving is the ticket's one change of state. Resolving a resolved ticket changes nothing.
  api.route(
      "PATCH", "/complain/school/{id}/resolve",
      [&api](Ctx& c) {
        const json* cur = api.store.find("complaints", c.var("id"));
        if (!cur) return fail(404, "Complaint not found.");
        // This runs before the status test, so it also applies to a ticket already resolved. The
        // callback builds the ticket in the expanded form that the answers carry.
        if (auto stale = staleRecord(c, *cur, [&] { return api.expand("complaints", *cur); })) return *stale;
        json t = *cur;
        // A ticket already resolved skips the touch, the update and the log, so its version stays;
        // the caller gets the same success answer.
        if (str(t, "status") != "resolved") {
          t["status"] = "resolved";
          touch(t);
          api.store.update("complaints", t);
          api.log("complaint", "Ticket resolved", "resolved the ticket \"" + str(t, "subject") + "\"", c);
        }
        return ok({{"message", "Complaint resolved"}, {"data", api.expand("complaints", t)}});
      },
      desk);
}

// Tickets in both directions, some answered, some resolved. Deterministic: no clock, no random.
void seedComplaints(Store& store) {
  std::vector<std::string> teachers;
  auto& staff = store.coll("staff");
  for (auto& id : staff.order)
    if (str(staff.byId.at(id), "staffType") == "teacher") teachers.push_back(id);
  // Without a teacher there is no sender to give a ticket, and the modulo by teachers.size()
  // further down would divide by zero. Staff must therefore be seeded before this runs.
  if (teachers.empty()) return;
  std::string school = store.coll("schools").order.empty() ? "" : store.coll("schools").order.front();
  struct Ticket {
    std::string subject, message, type, status;
    int day;
    std::vector<std::string> replies;
  };
  const std::vector<Ticket> tickets = {
      {"Score sheet will not save",
       "The CA score sheet for SSS2 B Chemistry shows an error when I press Save.",
       "school-to-admin",
       "resolved",
       35,
       {"Thanks for reporting. This was fixed in today's update; please try again."}},
      {"Broken ceiling fan in PRY4 A",
       "The ceiling fan in Primary 4A has stopped working and the room is very hot in the afternoon.",
       "staff-to-school",
       "pending",
       48,
       {}},
      {"Request for more lab reagents",
       "We are running out of reagents for SSS3 practicals ahead of the mock examination.",
       "staff-to-school",
       "pending",
       55,
       {"Noted. The bursar will raise a purchase this week."}},
      {"Receipts not showing for bank payments",
       "Some bank transfer payments recorded yesterday do not show a receipt.",
       "school-to-admin",
       "pending",
       66,
       {}},
      {"Staff room printer",
       "The staff room printer has been out of toner for a week.",
       "staff-to-school",
       "resolved",
       40,
       {"A new toner cartridge has been installed."}},
      {"Noise from the generator house",
       "The generator is very loud during the JSS3 lessons next to it.",
       "staff-to-school",
       "pending",
       72,
       {}},
      {"Timetable clash for SSS1 C",
       "SSS1 C has Physics and Geography at the same time on Tuesdays.",
       "staff-to-school",
       "resolved",
       20,
       {"The timetable has been corrected.", "Thank you."}},
      {"Cannot export the student list",
       "Export to spreadsheet gives a blank file on one of the office computers.",
       "school-to-admin",
       "pending",
       75,
       {}}};
  // 2025-09-01 08:00 UTC plus days and minutes, as the rest of the demo counts.
  auto at = [](int day, int minute) { return isoTime(1756713600LL + day * 86400LL + minute * 60LL); };
  int n = 0;
  for (auto& t : tickets) {
    json replies = json::array();
    int k = 0;
    for (auto& r : t.replies) {
      // Only the first reply to a school-to-admin ticket comes from "Admin". Replies follow one a
      // day, starting the day after the ticket: for the ticket of day 20 they fall on days 21 and
      // 22.
      replies.push_back({{"message", r},
                         {"senderModel", t.type == "school-to-admin" && k == 0 ? "Admin" : "Staff"},
                         {"createdAt", at(t.day + 1 + k, 300)}});
      ++k;
    }
    char id[32];
    // Raised before use, n gives ids starting at 1. Eight fixed digits and sixteen counted ones
    // make the 24 of an id.
    snprintf(id, sizeof id, "c0a1b2c3%016x", ++n);
    std::string created = at(t.day, 200);
    // Equals the time of the last reply. The ticket of day 20 is created on 21 September at 11:20
    // UTC and, having two replies, updated on 23 September at 13:00; one without replies keeps its
    // creation time.
    std::string updated = t.replies.empty() ? created : at(t.day + static_cast<int>(t.replies.size()), 300);
    // Stepping by seven varies the sender without randomness: with five teachers, the first three
    // tickets go to indexes 2, 4 and 1.
    store.insert("complaints", {{"_id", std::string(id)},
                                {"subject", t.subject},
                                {"message", t.message},
                                {"complainType", t.type},
                                {"senderId", teachers[(n * 7) % teachers.size()]},
                                {"status", t.status},
                                {"replies", replies},
                                {"school", school},
                                {"createdAt", created},
                                {"updatedAt", updated}});
  }
}

}  // namespace sbx
