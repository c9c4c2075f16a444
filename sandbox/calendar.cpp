// The school calendar: dated events (holidays and breaks, exam days, meetings, school events). The
// school's heads and admin officers add, edit and delete them; every signed-in member reads them.
// A day is kept as the calendar day sent (YYYY-MM-DD), never as a time, so no time zone moves it.
// An event's version is its `updatedAt`: an edit based on an older one is refused with 412.
#include <algorithm>

#include "api.h"
#include "seed.h"
#include "validate.h"
#include "versions.h"

namespace sbx {

namespace {

// The error text in readEvent spells these names out again, so a change here means changing that
// sentence too.
const std::vector<std::string> kCategories = {"holiday", "exam", "meeting", "event", "other"};
constexpr size_t kTitleLength = 120;
constexpr size_t kDescriptionLength = 500;

// The fields of an event body, checked, into `into`; an error text, or empty.
std::string readEvent(const json& b, json& into) {
  // The first failed check returns its own text, and nothing goes into `into` until all have
  // passed. A caller that gets an error still holds the record as it was.
  if (!b.is_object()) return "Expected a calendar event.";
  if (auto e = checkFields(b, {{"title", FieldType::Text, kTitleLength},
                               {"description", FieldType::Text, kDescriptionLength},
                               {"category", FieldType::Text, 20},
                               {"startDate", FieldType::Text, 10},
                               {"endDate", FieldType::Text, 10}});
      !e.empty())
    return e;
  std::string title = str(b, "title");
  if (title.empty()) return "title is required.";
  // A missing category counts as "event". On an edit too: leaving it out does not keep the stored
  // one.
  std::string category = hasText(b, "category") ? str(b, "category") : "event";
  if (std::find(kCategories.begin(), kCategories.end(), category) == kCategories.end())
    return "category must be one of holiday, exam, meeting, event, other.";
  std::string start = str(b, "startDate");
  if (start.empty()) return "startDate is required.";
  if (!isDay(start)) return "startDate must be a day as YYYY-MM-DD.";
  // Null stands for no end day and is written like any other value, so an edit without endDate
  // removes the end day the event had.
  json end = nullptr;
  if (hasText(b, "endDate")) {
    std::string e = str(b, "endDate");
    if (!isDay(e)) return "endDate must be a day as YYYY-MM-DD.";
    // Comparing text gives date order because both values have passed isDay and put year, month
    // and day at fixed width. With a start of 2025-10-06, an end of 2025-10-05 is refused, while
    // 2025-10-06 itself passes.
    if (e < start) return "endDate must be on or after startDate.";
    end = e;
  }
  // Only these five keys are copied. Others in the body, such as `_id` or `createdBy`, never reach
  // the record.
  into["title"] = title;
  into["description"] = str(b, "description");
  into["category"] = category;
  into["startDate"] = start;
  into["endDate"] = end;
  return "";
}

}  // namespace

void registerCalendarRoutes(Api& api) {
  Route cached;
  cached.cacheable = true;
  api.route(
      "GET", "/calendar",
      [&api](Ctx& c) {
        auto items = api.select("calendar", c, {{"category", "category"}});
        // Sorting comes before page, so paging works on the list in date order. The sort is
        // stable: events starting on the same day keep the order select gave them.
        std::stable_sort(items.begin(), items.end(),
                         [](const json& a, const json& b) { return str(a, "startDate") < str(b, "startDate"); });
        json pg = api.page(items, c);
        return ok({{"message", "Calendar fetched"}, {"data", items}, {"pagination", pg}});
      },
      cached);

  Route keepers;
  keepers.roles = kManagementRoles;
  api.route(
      "POST", "/calendar",
      [&api](Ctx& c) {
        json ev = json::object();
        if (auto err = readEvent(c.body, ev); !err.empty()) return fail(400, err);
        std::string now = newVersion();
        ev["_id"] = newObjectId();
        ev["createdBy"] = c.account;
        ev["school"] = api.schoolId();
        ev["createdAt"] = now;
        ev["updatedAt"] = now;
        api.store.insert("calendar", ev);
        api.log("calendar", "Event added", str(ev, "title") + " on " + str(ev, "startDate"), c);
        return ok({{"message", "Event saved"}, {"data", ev}});
      },
      keepers);

  api.route(
      "PUT", "/calendar/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("calendar", c.var("id"));
        if (!cur) return fail(404, "Event not found.");
        // The edit is made on a copy, so a refusal further down leaves the stored event alone.
        // What readEvent does not set, such as `_id` and `createdAt`, carries over.
        json ev = *cur;
        if (auto err = readEvent(c.body, ev); !err.empty()) return fail(400, err);
        // Coming after the body check, this lets a malformed body get 400 even when the edit is
        // also out of date. It must precede update, which replaces the record it compares with.
        if (auto stale = staleRecord(c, *cur, [&] { return *cur; })) return *stale;
        touch(ev);
        api.store.update("calendar", ev);
        api.log("calendar", "Event updated", str(ev, "title") + " on " + str(ev, "startDate"), c);
        return ok({{"message", "Event saved"}, {"data", ev}});
      },
      keepers);

  api.route(
      "DELETE", "/calendar/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("calendar", c.var("id"));
        if (!cur) return fail(404, "Event not found.");
        // The title is copied out first: the log line needs it after remove, when `cur` no longer
        // points to a stored event.
        std::string title = str(*cur, "title");
        api.store.remove("calendar", c.var("id"));
        api.log("calendar", "Event deleted", title, c);
        return ok({{"message", "Event deleted"}, {"data", nullptr}});
      },
      keepers);
}

// The first two terms of the session: resumption, holidays, breaks, tests and examinations,
// meetings and school events. Deterministic: ids from a counter, no clock.
void seedCalendar(Store& store) {
  // Schools and staff have to be in the store already. Without a school or a director the events
  // are still inserted, with an empty text in `school` or `createdBy`.
  std::string school = store.coll("schools").order.empty() ? "" : store.coll("schools").order.front();
  std::string director;
  for (auto& id : store.coll("staff").order)
    if (str(store.get("staff", id), "staffType") == "director") {
      director = id;
      break;
    }
  struct Event {
    const char *title, *description, *category, *start, *end;
  };
  // These rows bypass readEvent and must keep its rules themselves: a category from kCategories,
  // real days as YYYY-MM-DD, no end before the start. An empty end is stored as null, as readEvent
  // does.
  const std::vector<Event> events = {
      {"First term resumes", "Resumption of pupils and students for the 2025/2026 session.", "event", "2025-09-08", ""},
      {"PTA general meeting", "First PTA meeting of the session in the assembly hall.", "meeting", "2025-09-27", ""},
      {"Independence Day", "Public holiday: Nigeria's Independence Day.", "holiday", "2025-10-01", ""},
      {"First CA tests", "First continuous-assessment tests for all classes.", "exam", "2025-10-06", "2025-10-10"},
      {"Mid-term break", "No lessons; school resumes on Tuesday, 28 October.", "holiday", "2025-10-23", "2025-10-27"},
      {"Staff development workshop", "Workshop on lesson planning and assessment for all teaching staff.", "meeting",
       "2025-11-01", ""},
      {"Inter-house sports", "Annual inter-house sports competition.", "event", "2025-11-14", ""},
      {"Second CA tests", "Second continuous-assessment tests.", "exam", "2025-11-17", "2025-11-21"},
      {"First-term examinations", "Examinations for all classes.", "exam", "2025-12-01", "2025-12-10"},
      {"Christmas carol service", "Carol service and end-of-term party.", "event", "2025-12-11", ""},
      {"First term ends", "Vacation begins; report cards are handed out.", "holiday", "2025-12-12", ""},
      {"Second term resumes", "Resumption for the second term.", "event", "2026-01-05", ""},
      {"Open day for prospective parents", "Tour of facilities and meeting with teachers.", "event", "2026-01-24", ""},
      {"Board meeting", "Quarterly meeting of the board of governors.", "meeting", "2026-01-31", ""},
      {"Cultural day", "Celebration of Nigeria's cultures in dress, food and dance.", "other", "2026-03-06", ""},
      {"Second term ends", "Vacation begins.", "holiday", "2026-04-02", ""}};
  // Printed as 24 hex digits padded with zeros: the first event gets 000000000000ca1e00000000, the
  // sixteenth ends in 0f. A row inserted in the middle of the list shifts the ids of those after
  // it.
  uint64_t counter = 0xca1e'0000'0000ULL;
  const std::string at = "2025-09-01T09:00:00.000Z";
  for (auto& e : events) {
    char id[32];
    snprintf(id, sizeof id, "%024llx", static_cast<unsigned long long>(counter++));
    store.insert("calendar", {{"_id", id},
                              {"title", e.title},
                              {"description", e.description},
                              {"category", e.category},
                              {"startDate", e.start},
                              {"endDate", *e.end ? json(e.end) : json(nullptr)},
                              {"createdBy", director},
                              {"school", school},
                              {"createdAt", at},
                              {"updatedAt", at}});
  }
}

}  // namespace sbx
