// The school's audit trail: every write the sandbox applies is logged (Api::log); the heads of the
// school and its administrative officers read it, newest first, filtered by module and status.
#include <algorithm>

#include "api.h"
#include "seed.h"

namespace sbx {

// Serves the activity log to the management roles and fills it for the demo school. The seeder
// inserts entries in time order, and the reader relies on that: it reverses the selected entries
// instead of sorting them by date. Filtering comes first, then the reversal, then paging, so
// newest first holds across pages and not just within one.
void registerActivityLogRoutes(Api& api) {
  Route readers;
  readers.cacheable = true;
  readers.roles = kManagementRoles;
  api.route(
      "GET", "/activity-logs/school",
      [&api](Ctx& c) {
        auto items = api.select("activityLogs", c, {{"module", "module"}, {"status", "status"}});
        std::reverse(items.begin(), items.end());  // newest first
        json pg = api.page(items, c);
        return ok({{"message", "Activity logs fetched"},
                   {"data", {{"activities", items}, {"totalActivities", pg["totalItems"]}, {"pagination", pg}}}});
      },
      readers);
}

// A year of the school's activity, from 2024-11-17 to 2025-11-16, a few entries each day (more on
// school days), oldest first. Deterministic: a generator of its own and fixed times, no clock.
void seedActivityLogs(Store& store) {
  // The fixed start makes each run produce the same entries. Adding, removing or moving a call to
  // next changes everything drawn after it.
  uint64_t state = 0x4143544956495459ULL;
  auto next = [&] {  // splitmix64
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  };
  // Pointers into the staff collection, usable only while that collection stays unchanged; the
  // inserts below go to activityLogs.
  std::vector<const json*> staff;
  auto& sc = store.coll("staff");
  for (auto& id : sc.order) staff.push_back(&sc.byId.at(id));
  // Without staff there is nobody to name, and next() % staff.size() would divide by zero.
  if (staff.empty()) return;
  std::string school = store.coll("schools").order.empty() ? "" : store.coll("schools").order.front();
  struct Act {
    const char *module, *action, *details;
  };
  static const Act acts[] = {{"auth", "Login", "signed in"},
                             {"auth", "Logout", "signed out"},
                             {"student", "Student admitted", "admitted a new student"},
                             {"student", "Student updated", "updated a student's record"},
                             {"fees", "Payment recorded", "recorded a school-fees payment"},
                             {"school_fees_payment", "Receipt issued", "issued a fee receipt"},
                             {"expense", "Expense requested", "requested a new expense"},
                             {"expense", "Expense approved", "approved an expense"},
                             {"result", "Scores saved", "saved a CA score sheet"},
                             {"result", "Results generated", "generated the term's results"},
                             {"class", "Class created", "created a class arm"},
                             {"subject", "Subject allocated", "allocated a subject to a teacher"},
                             {"staff", "Staff updated", "updated a staff record"},
                             {"session", "Session activated", "made a session the active one"},
                             {"term", "Term activated", "made a term the active one"},
                             {"school_settings", "Settings updated", "changed the grading settings"},
                             {"exam", "CA portal opened", "opened the CA portal"},
                             {"exam_settings", "Exam window closed", "closed the examination window"}};
  const size_t kActs = sizeof acts / sizeof acts[0];
  const int64_t first = 1731801600LL;  // 2024-11-17 00:00 UTC
  int n = 0;
  for (int day = 0; day < 365; ++day) {
    int64_t midnight = first + day * 86400LL;
    // Day 0 gives 6, a Sunday; day 1 gives 0, a Monday; day 6 gives 5, a Saturday. Values below 5
    // are therefore Monday to Friday.
    bool weekday = ((day + 6) % 7) < 5;  // 2024-11-17 was a Sunday
    // Three to five entries on a weekday, none or one on a weekend day.
    int count = weekday ? 3 + static_cast<int>(next() % 3) : static_cast<int>(next() % 2);
    std::vector<int64_t> times;
    // Seven hours plus 0 to 35999 seconds, so from 07:00:00 to 16:59:59 UTC.
    for (int i = 0; i < count; ++i) times.push_back(midnight + 7 * 3600 + static_cast<int64_t>(next() % (10 * 3600)));
    // The draws come in random order; sorting them makes insertion order equal time order within
    // the day.
    std::sort(times.begin(), times.end());
    for (int64_t t : times) {
      const Act& a = acts[next() % kActs];
      const json& who = *staff[next() % staff.size()];
      // Values 0 to 93 count as success, so about 6 in 100 entries are failures.
      bool okay = next() % 100 < 94;
      std::string name = str(who, "firstName") + " " + str(who, "surname");
      char id[32];
      // Eight fixed characters and the counter as sixteen hex digits make an id of 24 characters,
      // which fits the buffer with its end mark. The counter runs over all days, so no id repeats.
      snprintf(id, sizeof id, "a0c71e00%016x", ++n);
      store.insert("activityLogs", {{"_id", std::string(id)},
                                    {"module", a.module},
                                    {"action", a.action},
                                    {"details", name + " " + a.details + (okay ? "" : " (failed)")},
                                    {"status", okay ? "success" : "failed"},
                                    {"userId", who["_id"]},
                                    {"school", school},
                                    {"createdAt", isoTime(t)}});
    }
  }
}

}  // namespace sbx
