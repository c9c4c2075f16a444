// Reads: every list the client's sync prefetches, the dashboard figures and the school records.
#include <algorithm>
#include <set>

#include "api.h"

namespace sbx {

namespace {

// Code "JSS1" with subclass "A" gives "JSS1 A"; without a subclass the code stands alone, with no
// trailing space.
std::string classLabel(const json& cls) {
  std::string code = str(cls, "code"), sub = str(cls, "subclass");
  return sub.empty() ? code : code + " " + sub;
}

// Returns the first record in store order, or a null value when the collection is empty. That null
// is static because a reference to it is handed out and must stay valid after the return. Callers
// can test it with is_null.
const json& first(Store& s, const std::string& coll) {
  static const json none;
  auto& c = s.coll(coll);
  return c.order.empty() ? none : c.byId.at(c.order.front());
}

// The active session and its active term (falling back to the newest ones).
std::pair<const json*, const json*> currentPeriod(Store& s) {
  // The first session in store order is held as a fallback until an active one replaces it. With
  // statuses inactive, active, inactive the second is chosen; if several are active, the last of
  // them wins.
  const json* session = nullptr;
  for (auto& id : s.coll("sessions").order) {
    auto& d = s.coll("sessions").byId.at(id);
    if (str(d, "status") == "active" || !session) session = &d;
  }
  const json* term = nullptr;
  if (session) {
    for (auto& id : s.coll("terms").order) {
      auto& d = s.coll("terms").byId.at(id);
      // A term names its session by the session's label, not its _id, so labels are compared here.
      // Fee schedules and expenses are matched by _id instead, in the dashboard below.
      if (str(d, "session") != str(*session, "session")) continue;
      if (str(d, "status") == "active" || !term) term = &d;
    }
  }
  // Either pointer may be null: both when there are no sessions, the term alone when the chosen
  // session has no terms. They point into the store, so use them before changing it.
  return {session, term};
}

// An unknown code is returned unchanged, so a new kind of term still shows something readable.
std::string termLabel(const std::string& code) {
  if (code == "1st") return "First Term";
  if (code == "2nd") return "Second Term";
  if (code == "3rd") return "Third Term";
  return code;
}

// A list answer: the page of records under its named field, paging figures beside it.
Reply named(Api& api, Ctx& c, const std::string& coll, const std::string& field, const std::string& message,
            const std::vector<std::pair<std::string, std::string>>& filters = {}) {
  return api.listAnswer(coll, c, filters, message, field);
}

// Works like named, with the records under the fixed field "data".
Reply dataList(Api& api, Ctx& c, const std::string& coll, const std::string& message,
               const std::vector<std::pair<std::string, std::string>>& filters = {}) {
  return api.listAnswer(coll, c, filters, message, "data");
}

// Groups records by the section of their class (or their own section), in section order.
json groupBySection(Api& api, const std::vector<json>& items,
                    const std::function<std::string(const json&)>& sectionOf) {
  json groups = json::array();
  // The empty id added last stands for records without a section, so their group closes the list.
  std::vector<std::string> order;
  for (auto& id : api.store.coll("sections").order) order.push_back(id);
  order.push_back("");
  for (auto& sid : order) {
    json list = json::array();
    // Each section scans all the items, which keeps their given order inside a group. sectionOf
    // must return a stored section's id or an empty string, since nothing else is matched.
    for (auto& it : items)
      if (sectionOf(it) == sid) list.push_back(it);
    // Sections with no records on this page are left out rather than sent as empty groups.
    if (list.empty()) continue;
    const json* sec = sid.empty() ? nullptr : api.store.find("sections", sid);
    // The group without a section has a null _id and a null section, and is named "General". Its
    // records still go under "classes", the key used for allocations too.
    json g = {{"_id", sid.empty() ? json(nullptr) : json(sid)},
              {"name", sec ? str(*sec, "name") : "General"},
              {"section", sec ? json{{"_id", sid}, {"name", str(*sec, "name")}} : json(nullptr)},
              {"classes", list}};
    groups.push_back(g);
  }
  return groups;
}

// A reference may be a plain id or an expanded record, and both give the same id. Anything else,
// null included, gives an empty string, which groupBySection files under "General".
std::string idOf(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_object()) return str(v, "_id");
  return "";
}

}  // namespace

void registerReadRoutes(Api& api) {
  // One set of options shared by the routes whose answer is the same for whoever asks.
  Route cached;
  cached.cacheable = true;

  api.route(
      "GET", "/session",
      [&api](Ctx& c) {
        return named(api, c, "sessions", "sessions", "Sessions fetched", {{"status", "status"}});
      },
      cached);
  api.route(
      "GET", "/term",
      [&api](Ctx& c) {
        return named(api, c, "terms", "terms", "Terms fetched", {{"session", "session"}, {"status", "status"}});
      },
      cached);
  api.route(
      "GET", "/section",
      [&api](Ctx& c) {
        return named(api, c, "sections", "sections", "Sections fetched", {{"status", "status"}});
      },
      cached);
  api.route(
      "GET", "/student",
      [&api](Ctx& c) {
        return named(api, c, "students", "students", "Students fetched",
                     {{"class", "class"}, {"section", "section"}, {"status", "status"}, {"gender", "gender"}});
      },
      cached);
  api.route(
      "GET", "/staff",
      [&api](Ctx& c) {
        auto items = api.select("staff", c, {{"staffType", "staffType"}, {"status", "status"}});
        // The items are this request's own copies, so dropping a field here leaves the stored
        // staff records as they are.
        for (auto& s : items) s.erase("school");
        json pg = api.page(items, c);
        // The paging figures are sent under both "data" and "pagination"; the staff themselves go
        // under "staffMembers".
        json body = {{"message", "Staff fetched"}, {"data", pg}, {"pagination", pg}};
        // The list is moved, not copied, so this has to stay after api.page, the last step that
        // needs items.
        body["staffMembers"] = std::move(items);
        return ok(std::move(body));
      },
      cached);
  api.route(
      "GET", "/schoolfees",
      [&api](Ctx& c) {
        return named(api, c, "schoolFees", "schoolFeess", "School fees fetched",
                     {{"session", "session"}, {"term", "term"}, {"section", "section"}, {"status", "status"}});
      },
      cached);
  api.route(
      "GET", "/expenses",
      [&api](Ctx& c) {
        return named(api, c, "expenses", "expenses", "Expenses fetched",
                     {{"status", "status"}, {"section", "section"}});
      },
      cached);

  api.route(
      "GET", "/class",
      [&api](Ctx& c) {
        auto items = api.select("classes", c, {{"section", "section"}});
        // Paging works on the flat list of classes, before grouping, so its figures count classes
        // and not sections.
        json pg = api.page(items, c);
        json groups = groupBySection(api, items, [](const json& cls) { return idOf(cls.value("section", json())); });
        return ok({{"message", "Classes fetched"}, {"data", groups}, {"pagination", pg}});
      },
      cached);
  api.route(
      "GET", "/subject",
      [&api](Ctx& c) {
        return dataList(api, c, "subjects", "Subjects fetched", {{"section", "section"}, {"status", "status"}});
      },
      cached);
  api.route(
      "GET", "/subject-class/get",
      [&api](Ctx& c) {
        auto items = api.select("allocations", c,
                                {{"teacher", "teacher"}, {"class", "class"}, {"session", "session"}, {"term", "term"}});
        json pg = api.page(items, c);
        // An allocation has no section of its own here; it is reached through its class. That
        // works when the class is an expanded object; a class given as a bare id puts the
        // allocation under "General".
        json groups = groupBySection(api, items, [](const json& a) {
          return a.contains("class") && a["class"].is_object() ? idOf(a["class"].value("section", json()))
                                                               : std::string();
        });
        return ok({{"message", "Subject allocations fetched"}, {"data", groups}, {"pagination", pg}});
      },
      cached);
  api.route(
      "GET", "/notification",
      [&api](Ctx& c) {
        auto items = api.select("notifications", c, {{"notificationType", "notificationType"}, {"status", "status"}});
        std::reverse(items.begin(), items.end());  // newest first
        // The list is turned round before paging, so pages follow the reversed order. Paging first
        // would reverse each page only within itself.
        json pg = api.page(items, c);
        // The total is repeated beside the list under its own name, taken from the paging figures
        // so the two cannot differ.
        return ok({{"message", "Notifications fetched"},
                   {"data", {{"notifications", items}, {"totalNotifications", pg["totalItems"]}, {"pagination", pg}}}});
      },
      cached);
  api.route(
      "GET", "/school-settings",
      [&api](Ctx&) {
        // With no settings stored, this is null and the answer is still a success with null data,
        // unlike the school route below, which answers 404.
        json s = first(api.store, "schoolSettings");
        return ok({{"message", "School settings fetched"}, {"data", s}});
      },
      cached);
  api.route(
      "GET", "/exam-settings",
      [&api](Ctx& c) {
        auto items = api.select("examSettings", c, {{"session", "session"}, {"term", "term"}});
        json pg = api.page(items, c);
        return ok({{"message", "Exam settings fetched"}, {"data", items}, {"pagination", pg}});
      },
      cached);
  api.route(
      "GET", "/payment/get-all-school-fees-transaction",
      [&api](Ctx& c) {
        auto items = api.select("transactions", c,
                                {{"status", "status"}, {"schoolFeesId", "schoolFeesId"}, {"studentId", "studentId"}});
        // Turned round before paging, as for notices, so the records stored last come first.
        std::reverse(items.begin(), items.end());
        json pg = api.page(items, c);
        return ok({{"message", "Transactions fetched"}, {"data", items}, {"pagination", pg}});
      },
      cached);
  api.route(
      "GET", "/inventory",
      [&api](Ctx& c) {
        auto items = api.select("inventory", c, {{"category", "category"}, {"status", "status"}});
        json pg = api.page(items, c);
        return ok({{"message", "Inventory fetched"}, {"data", {{"items", items}, {"pagination", pg}}}});
      },
      cached);
  // Answers that depend on who asks: not cached.
  api.route("GET", "/attendance/my-classes", [&api](Ctx& c) {
    std::set<std::string> ids;
    json out = json::array();
    // Adds a class once, however many ways the caller is tied to it. Empty ids and ids with no
    // stored class are skipped without an error.
    auto add = [&](const std::string& id) {
      if (id.empty() || ids.count(id)) return;
      if (const json* cls = api.store.find("classes", id)) {
        ids.insert(id);
        // createdBy is removed from the expanded copy, not from the stored class.
        json e = api.expand("classes", *cls);
        e.erase("createdBy");
        out.push_back(e);
      }
    };
    // Classes the caller is form master of come first, then those they teach. A form master of
    // class X with two allocations in X and one in Y gets X, Y.
    for (auto& id : api.store.coll("classes").order)
      if (str(api.store.get("classes", id), "formMaster") == c.account) add(id);
    for (auto& id : api.store.coll("allocations").order) {
      auto& a = api.store.get("allocations", id);
      if (str(a, "teacher") == c.account) add(str(a, "class"));
    }
    // api.page works on a vector of records, so the JSON array is unpacked into one before paging.
    std::vector<json> items(out.begin(), out.end());
    json pg = api.page(items, c);
    return ok({{"message", "Classes fetched"}, {"data", items}, {"pagination", pg}});
  });
  api.route("GET", "/staff/last-term-session", [&api](Ctx&) {
    auto [session, term] = currentPeriod(api.store);
    // A session without any term also ends here, because the answer needs fields from both
    // records.
    if (!session || !term) return fail(404, "No academic session has been set up yet.");
    return ok({{"message", "Current session and term"},
               {"data",
                {{"session", str(*session, "session")},
                 {"term", termLabel(str(*term, "term"))},
                 {"sessionId", str(*session, "_id")},
                 {"termId", str(*term, "_id")},
                 {"termCode", str(*term, "term")}}}});
  });
  api.route(
      "GET", "/schools/director/school",
      [&api](Ctx&) {
        const json& school = first(api.store, "schools");
        // first returns null for an empty collection, which is how a missing school shows up here.
        if (school.is_null()) return fail(404, "School not found.");
        return ok({{"message", "School fetched"}, {"data", school}, {"school", school}});
      },
      cached);

  api.route(
      "GET", "/schools/dashboard/overview",
      [&api](Ctx&) {
        Store& s = api.store;
        auto [session, term] = currentPeriod(s);
        // Left empty when there is no session, which switches off the session filters below, so
        // all successful payments and approved expenses are counted.
        std::string sessionId = session ? str(*session, "_id") : "";
        long totalStudents = 0, activeStudents = 0, totalStaffs = 0, activeStaffs = 0;
        std::map<std::string, long> perClass, perGender;
        for (auto& id : s.coll("students").order) {
          auto& st = s.get("students", id);
          ++totalStudents;
          // The class and gender counts cover active students alone, so they can add up to less
          // than totalStudents. With 10 students of whom 8 are active, the gender counts add up to
          // 8.
          if (str(st, "status") == "active") {
            ++activeStudents;
            perClass[str(st, "class")]++;
            // Lower case brings "Male" and "male" into one count.
            perGender[lower(str(st, "gender"))]++;
          }
        }
        for (auto& id : s.coll("staff").order) {
          ++totalStaffs;
          if (str(s.get("staff", id), "status") == "active") ++activeStaffs;
        }
        // Fees: successful payments of the current session; expenses: approved spending of it.
        std::map<std::string, long> feesByTerm, expensesByTerm;
        long fees = 0, expenses = 0;
        for (auto& id : s.coll("transactions").order) {
          auto& t = s.get("transactions", id);
          if (str(t, "status") != "successful") continue;
          // A payment is placed in a session and a term through its fee schedule, not through
          // fields of its own, so the schedule has to be looked up before the filter.
          auto& sched = s.get("schoolFees", str(t, "schoolFeesId"));
          if (!sessionId.empty() && str(sched, "session") != sessionId) continue;
          long amt = t.value("amount", 0L);
          fees += amt;
          feesByTerm[str(sched, "term")] += amt;
        }
        for (auto& id : s.coll("expenses").order) {
          auto& e = s.get("expenses", id);
          if (str(e, "status") != "approved") continue;
          if (!sessionId.empty() && str(e, "session") != sessionId) continue;
          // An expense without this field counts as 0. Unlike a payment, an expense carries its
          // own session and term.
          long amt = e.value("amountSpent", 0L);
          expenses += amt;
          expensesByTerm[str(e, "term")] += amt;
        }
        json classDistribution = json::array();
        for (auto& id : s.coll("classes").order) {
          auto& cls = s.get("classes", id);
          // Looking up a class that has no active students creates a zero, so every stored class
          // is listed, in store order.
          classDistribution.push_back(
              {{"classId", id}, {"classCode", classLabel(cls)}, {"totalStudents", perClass[id]}});
        }
        json genderDistribution = json::array();
        // The map is sorted by key, so the genders come out in alphabetical order.
        for (auto& [g, n] : perGender) genderDistribution.push_back({{"gender", g}, {"count", n}});
        const json* current = session;  // clang before 16 lets no lambda name a structured binding
        // Turns totals keyed by term id into a list of the current session's terms, or of all
        // terms when there is no session. With payments of 300 and 200 in one term and none in the
        // next, the totals are 500 and 0. The map is taken as non-const because m[id] adds the
        // missing zero.
        auto byTerm = [&](std::map<std::string, long>& m) {
          json out = json::array();
          for (auto& id : s.coll("terms").order) {
            auto& t = s.get("terms", id);
            if (current && str(t, "session") != str(*current, "session")) continue;
            out.push_back({{"termId", id}, {"term", str(t, "term")}, {"session", str(t, "session")}, {"total", m[id]}});
          }
          return out;
        };
        json top = json::array();
        {
          // Results are grouped by term across all sessions, with no filter on the current one.
          // The lists hold pointers into the store, which is fine as long as nothing in this block
          // changes it.
          std::map<std::string, std::vector<const json*>> byTermResults;
          for (auto& id : s.coll("results").order) {
            auto& r = s.get("results", id);
            byTermResults[str(r, "termId")].push_back(&r);
          }
          for (auto& [tid, list] : byTermResults) {
            // Highest average first, a missing average counting as 0. Each result must have its
            // academicInfo object, because operator[] on a const record cannot create it. The
            // order of students with equal averages is not fixed.
            std::sort(list.begin(), list.end(), [](const json* a, const json* b) {
              return (*a)["academicInfo"].value("average", 0.0) > (*b)["academicInfo"].value("average", 0.0);
            });
            json students = json::array();
            // At most five students per term; a term with three results lists three.
            for (size_t i = 0; i < list.size() && i < 5; ++i)
              students.push_back({{"name", (*list[i])["studentInfo"].value("name", "")},
                                  {"registrationNumber", (*list[i])["studentInfo"].value("registrationNumber", "")},
                                  {"classCode", (*list[i])["classInfo"].value("code", "")},
                                  {"average", (*list[i])["academicInfo"].value("average", 0.0)}});
            top.push_back({{"termId", tid}, {"term", str(s.get("terms", tid), "term")}, {"students", students}});
          }
        }
        return ok({{"message", "Dashboard overview"},
                   {"data",
                    {{"summary",
                      {{"totalStudents", totalStudents},
                       {"activeStudents", activeStudents},
                       {"totalStaffs", totalStaffs},
                       {"activeStaffs", activeStaffs},
                       {"totalFeesGenerated", fees},
                       {"totalExpenses", expenses}}},
                     {"analytics",
                      {{"classDistribution", classDistribution},
                       {"genderDistribution", genderDistribution},
                       {"feesByTerm", byTerm(feesByTerm)},
                       {"expensesByTerm", byTerm(expensesByTerm)},
                       {"topStudentsByTerm", top}}}}}});
      },
      cached);
}

}  // namespace sbx
