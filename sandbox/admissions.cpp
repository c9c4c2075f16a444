// Admissions: the school's application windows (cycles) and the decisions on their applicants.
// Parents apply through the public portal, so applicants are never created here; the school opens,
// closes and reopens cycles and approves or declines applicants.
#include <algorithm>
#include <map>

#include "api.h"
#include "validate.h"
#include "versions.h"

namespace sbx {

namespace {

// Readers and writers both take this list, so a role added here gains viewing and deciding
// together.
const std::vector<std::string> kAdmissionRoles = {"director",      "principal",     "head-master",
                                                  "head-mistress", "admin-officer", "exam-officer"};
// The refusal text in the applicant status route spells these values out again, so the two must be
// changed together.
const std::vector<std::string> kApplicantStatuses = {"submitted", "under_review", "approved", "rejected", "waitlisted"};

// Both limits are whole numbers far below 2^53, so a double holds them exactly and an accepted
// value fits int64_t.
constexpr double kMaxFee = 1e12;
constexpr double kMaxApplications = 1e6;

// Applicants per cycle, counted from the applicants themselves so a cycle's figure never drifts.
std::map<std::string, int64_t> applicationCounts(Store& store) {
  // A cycle without applicants gets no entry here, so callers must read a missing key as 0.
  std::map<std::string, int64_t> n;
  auto& col = store.coll("applicants");
  for (auto& id : col.order) ++n[str(col.byId.at(id), "applicationId")];
  return n;
}

// The count goes into the answer only and is not written to the store. The caller supplies it, so
// a list can count all applicants once instead of once per cycle.
json shownCycle(Api& api, const json& cycle, int64_t applications) {
  json out = api.expand("admissionCycles", cycle);
  out["currentApplications"] = applications;
  return out;
}

int64_t applicationsOf(Api& api, const std::string& cycleId) {
  auto n = applicationCounts(api.store);
  auto it = n.find(cycleId);
  return it == n.end() ? 0 : it->second;
}

// Checks an opening body and builds the cycle; an error text when it is refused.
std::string buildCycle(Api& api, const json& b, json& out) {
  if (!b.is_object()) return "Expected an admission cycle.";
  // Types and lengths are settled before any value is read. The two numeric fields are not listed
  // because wholeNumber checks them further down.
  if (auto e = checkFields(b, {{"title", FieldType::Text, 200},
                               {"description", FieldType::Text, 2000},
                               {"sessionId", FieldType::Text, kIdLength},
                               {"startDate", FieldType::Text, 40},
                               {"endDate", FieldType::Text, 40},
                               {"status", FieldType::Text, 20}});
      !e.empty())
    return e;
  std::string title = str(b, "title"), description = str(b, "description");
  if (title.empty()) return "title is required.";
  if (description.empty()) return "description is required.";
  if (!hasText(b, "sessionId")) return "sessionId is required.";
  // The words "not found" carry meaning: the POST route searches the error text for them and
  // answers 404 instead of 400. Another message containing them would turn into a 404 too.
  if (!api.store.find("sessions", str(b, "sessionId"))) return "sessionId not found.";
  int64_t fee = 0, cap = 0;
  // The lower bounds differ on purpose: a fee of 0 is allowed, while a maximum must be at least 1.
  if (auto e = wholeNumber(b, "applicationFee", 0, kMaxFee, false, fee); !e.empty()) return e;
  if (auto e = wholeNumber(b, "maxApplications", 1, kMaxApplications, false, cap); !e.empty()) return e;
  std::string start = str(b, "startDate"), end = str(b, "endDate");
  if (!isDate(start)) return "startDate must be a date (YYYY-MM-DD).";
  if (!isDate(end)) return "endDate must be a date (YYYY-MM-DD).";
  // Only the day is kept: "2025-11-03T09:30" would become "2025-11-03" and be stored as midnight
  // UTC. Cutting both values also gives them the same shape for the comparison below, which lets a
  // cycle open and close on the same day.
  start = start.substr(0, 10);
  end = end.substr(0, 10);
  // Dates of one fixed shape compare as text.
  if (end < start) return "The closing date cannot be before the opening date.";
  // A cycle starts as open unless the body asks for draft. It cannot be created closed; that state
  // is reached through the close route.
  std::string status = hasText(b, "status") ? lower(str(b, "status")) : "open";
  if (status != "open" && status != "draft") return "status must be open or draft.";
  // Built from named values and not by copying the body, so extra keys sent by a client are not
  // stored. The caller adds the timestamps and the creator.
  out = {{"_id", newObjectId()},
         {"title", title},
         {"description", description},
         {"sessionId", str(b, "sessionId")},
         {"applicationFee", fee},
         {"startDate", start + "T00:00:00.000Z"},
         {"endDate", end + "T00:00:00.000Z"},
         {"status", status},
         {"school", api.schoolId()}};
  // The key is stored only when the body gave a value, so a cycle without maxApplications is one
  // without a maximum, not one with a maximum of 0.
  if (b.contains("maxApplications") && !b["maxApplications"].is_null()) out["maxApplications"] = cap;
  return "";
}

// Close and reopen: the same change of state with a different target.
Reply setCycleStatus(Api& api, Ctx& c, const std::string& status) {
  const json* cur = api.store.find("admissionCycles", c.var("id"));
  if (!cur) return fail(404, "Admission cycle not found.");
  const std::string id = c.var("id");
  // Comes before any change, so a stale request leaves the cycle as it is. The lambda puts off
  // counting the applicants until the current state is asked for.
  if (auto stale = staleRecord(c, *cur, [&] { return shownCycle(api, *cur, applicationsOf(api, id)); })) return *stale;
  json cycle = *cur;
  // The two callers pass "closed" and "open"; any other target would be logged and answered as a
  // reopening. The current state is not restricted, so reopening a draft makes it open.
  const bool closing = status == "closed";
  // Closing a closed cycle (or reopening an open one) changes nothing: a replayed or repeated
  // action answers as the first did.
  if (str(cycle, "status") != status) {
    cycle["status"] = status;
    touch(cycle);
    api.store.update("admissionCycles", cycle);
    api.log("admission", closing ? "Admission cycle closed" : "Admission cycle reopened", str(cycle, "title"), c);
  }
  return ok({{"message", closing ? "Admission cycle closed" : "Admission cycle reopened"},
             {"data", shownCycle(api, cycle, applicationsOf(api, id))}});
}

}  // namespace

void registerAdmissionRoutes(Api& api) {
  Route readers;
  readers.roles = kAdmissionRoles;
  readers.cacheable = true;
  Route writers;
  writers.roles = kAdmissionRoles;

  api.route(
      "GET", "/application",
      [&api](Ctx& c) {
        auto items = api.select("admissionCycles", c, {{"status", "status"}, {"sessionId", "sessionId"}});
        auto counts = applicationCounts(api.store);
        // Indexing the map adds a 0 for a cycle that has no applicants, which is the figure
        // wanted.
        for (auto& cy : items) cy["currentApplications"] = counts[str(cy, "_id")];
        // Has to run before the return statement, where items is moved into the answer.
        json pg = api.page(items, c);
        return ok({{"message", "Admission cycles fetched"}, {"pagination", pg}, {"data", std::move(items)}});
      },
      readers);

  api.route(
      "POST", "/application",
      [&api](Ctx& c) {
        json cycle;
        if (auto e = buildCycle(api, c.body, cycle); !e.empty())
          return fail(e.find("not found") != std::string::npos ? 404 : 400, e);
        // touch() sets updatedAt, so it must run before createdAt is copied from it; a new cycle
        // then carries the same time in both.
        touch(cycle);
        cycle["createdAt"] = cycle["updatedAt"];
        cycle["createdBy"] = c.account;
        api.store.insert("admissionCycles", cycle);
        api.log("admission", "Admission cycle opened", str(cycle, "title"), c);
        // The id was generated in this request, so no applicant can refer to it yet and 0 needs no
        // counting.
        return ok({{"message", "Admission cycle created"}, {"data", shownCycle(api, cycle, 0)}});
      },
      writers);

  api.route(
      "PATCH", "/application/{id}/close", [&api](Ctx& c) { return setCycleStatus(api, c, "closed"); }, writers);
  api.route(
      "PATCH", "/application/{id}/reopen", [&api](Ctx& c) { return setCycleStatus(api, c, "open"); }, writers);

  api.route(
      "GET", "/admission",
      [&api](Ctx& c) {
        // A cycle that does not exist is an error, not an empty cycle: a client must not take an
        // answer for a missing cycle as "no applicants".
        if (std::string cycle = c.q("applicationId"); !cycle.empty() && !api.store.find("admissionCycles", cycle))
          return fail(404, "Admission cycle not found.");
        return api.listAnswer("applicants", c,
                              {{"applicationId", "applicationId"},
                               {"applicationStatus", "applicationStatus"},
                               {"paymentStatus", "paymentStatus"}},
                              "Applicants fetched", "data");
      },
      readers);

  api.route(
      "PATCH", "/admission/{id}/status",
      [&api](Ctx& c) {
        const json* cur = api.store.find("applicants", c.var("id"));
        if (!cur) return fail(404, "Applicant not found.");
        if (auto stale = staleRecord(c, *cur, [&] { return *cur; })) return *stale;
        if (!c.body.is_object()) return fail(400, "Expected an application status.");
        if (auto e = checkFields(c.body,
                                 {{"applicationStatus", FieldType::Text, 20}, {"reviewNotes", FieldType::Text, 1000}});
            !e.empty())
          return fail(400, e);
        // Lower-casing accepts "Approved" as "approved", and the lower-case form is what gets
        // stored. The applicant's present status is not consulted: any of the five may follow any
        // other, and repeating one is written and logged again.
        std::string status = lower(str(c.body, "applicationStatus"));
        if (std::find(kApplicantStatuses.begin(), kApplicantStatuses.end(), status) == kApplicantStatuses.end())
          return fail(400, "applicationStatus must be one of submitted, under_review, approved, rejected, waitlisted.");
        std::string notes = str(c.body, "reviewNotes");
        // A decline tells the parent why.
        if (status == "rejected" && notes.empty()) return fail(400, "A reason is required to decline an application.");
        json a = *cur;
        a["applicationStatus"] = status;
        // Depends on the key being sent, not on its text: an empty reviewNotes replaces the old
        // notes, while leaving the key out keeps them.
        if (c.body.contains("reviewNotes")) a["reviewNotes"] = notes;
        a["reviewedBy"] = c.account;
        touch(a);
        // Copied after touch() so the review and the update carry the same time.
        a["reviewedAt"] = a["updatedAt"];
        api.store.update("applicants", a);
        api.log("admission", "Application " + status, str(a, "childFullName") + " (" + str(a, "trackingId") + ")", c);
        return ok({{"message", "Application status updated"}, {"data", a}});
      },
      writers);
}

}  // namespace sbx
