// The demo school's admissions: this session's open cycle with 240 applicants in every state, and
// last session's closed one, decided. Applicants come from a public form, so a few carry markup
// and letters outside ASCII, as real ones do. A generator of its own keeps the rest of the seed as
// it was; no clock is read.
#include <cstdio>
#include <tuple>

#include "seed.h"

namespace sbx {

namespace {

// The starting state is a constant, so each new generator begins the same sequence. Every draw
// moves that state on: adding, removing or reordering a draw changes the values that come after
// it, ids included.
struct AdmissionRng {
  uint64_t s = 0x41444D49'5353494FULL;
  uint64_t next() {  // splitmix64
    // Only this step changes the state; the lines below mix a copy of it. The arithmetic is
    // unsigned, so overflow wraps around as intended.
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Both ends are included: range(1, 100) takes a remainder from 0 to 99 and adds 1. hi must not
  // be below lo, since hi = lo - 1 would divide by zero.
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    // The list must not be empty, as its size is the divisor. An entry listed twice is twice as
    // likely to be drawn.
    return v[next() % v.size()];
  }
};

const std::vector<std::string> kFirst = {"Adebayo", "Chioma", "Ibrahim",  "Ngozi",    "Tunde",  "Aisha",
                                         "Emeka",   "Folake", "Musa",     "Zainab",   "Obinna", "Yetunde",
                                         "Kelechi", "Halima", "Segun",    "Adaeze",   "Femi",   "Blessing",
                                         "Yusuf",   "Ifeoma", "Damilola", "Precious", "Chidi",  "Modupe"};
const std::vector<std::string> kLast = {"Okafor", "Adeyemi", "Bello",  "Okonkwo",  "Abubakar", "Eze",
                                        "Nwosu",  "Balogun", "Igwe",   "Lawal",    "Afolabi",  "Danjuma",
                                        "Ojo",    "Akpan",   "Salami", "Ogundipe", "Usman",    "Anyanwu"};
// Names as parents type them into the portal: tone marks, other scripts' letters, and markup that a
// screen must show as text.
const std::vector<std::pair<std::string, std::string>> kAwkward = {
    {"<b>Chidinma</b> Okafor", "Mrs <i>Ngozi</i> Okafor"},
    {"Ọlámídé Adéwálé", "Adéwálé Ọ̀ṣúntókùn"},
    {"<img src=x onerror=alert(1)> Tobi Ajayi", "Kunle Ajayi"},
    {"Ìfẹ́olúwa Ṣóyínká", "Mr Ṣóyínká"},
    {"Zoë Müller-Eze", "Anke Müller-Eze"},
    {"Chẹ́kwụbé <script>alert('x')</script> Nnadi", "Chukwuma \"CJ\" Nnadi & Sons"},
    {"Nnamdi O'Brien-Obi", "<a href=\"javascript:alert(1)\">Grace</a> Obi"},
    {"Fátìmọ́ Àbúbàkàr", "Hauwa Àbúbàkàr"},
};
// JSS 1 appears twice, so it takes two of the ten chances.
const std::vector<std::string> kClasses = {"Nursery 1", "Nursery 2", "Primary 1", "Primary 2", "Primary 4",
                                           "JSS 1",     "JSS 1",     "JSS 2",     "SSS 1",     "SSS 2"};
const std::vector<std::string> kSchools = {"",
                                           "Little Stars Nursery, Ikeja",
                                           "Bright Future Primary School, Ogba",
                                           "Corona School, Gbagada",
                                           "Government Primary School, Maryland",
                                           "Redeemer's International School, Magodo"};
const std::vector<std::string> kStreets = {"Allen Avenue, Ikeja", "Opebi Road, Ikeja",    "Ogba Road, Ogba",
                                           "CMD Road, Magodo",    "Admiralty Way, Lekki", "Diya Street, Gbagada",
                                           "Isheri Road, Ojodu"};
const std::vector<std::string> kDeclineReasons = {"Did not sit the entrance assessment.",
                                                  "The class applied for is full for this session.",
                                                  "Incomplete documents after two reminders."};

}  // namespace

void seedAdmissions(Store& store) {
  AdmissionRng rng;
  // A counter, not a time: it goes up by one with each id.
  uint32_t clock = 0x68e00000;
  // Eight hex digits of the counter and sixteen of a random draw make the 24 characters of an id.
  // The counter alone keeps ids apart and makes them sort in the order they were made. Each call
  // also uses up one draw.
  auto id = [&] {
    char buf[32];
    snprintf(buf, sizeof buf, "%08x%016llx", clock++, static_cast<unsigned long long>(rng.next()));
    return std::string(buf, 24);
  };
  // Turns a day offset and a minute offset from a fixed base into a time. Days may be negative:
  // at(-480) lies 480 days before at(0). The LL factors keep the sum in 64 bits.
  auto at = [](int day, int minute = 0) { return isoTime(1756713600LL + day * 86400LL + minute * 60LL); };

  std::string current, previous, director, school;
  // Sessions are found by name because their ids are not known here. If a name occurred twice, the
  // later session would win, whereas the search for a director keeps the first one found.
  for (auto& sid : store.coll("sessions").order) {
    const std::string name = str(store.get("sessions", sid), "session");
    if (name == "2025/2026") current = sid;
    if (name == "2024/2025") previous = sid;
  }
  for (auto& sid : store.coll("staff").order)
    if (str(store.get("staff", sid), "staffType") == "director" && director.empty()) director = sid;
  if (auto& schools = store.coll("schools"); !schools.order.empty()) school = schools.order.front();
  // Both cycles need their session, so nothing at all is inserted when either is missing. A
  // missing director or school does not stop the seed; those fields are then left blank.
  if (current.empty() || previous.empty()) return;

  // The rows below fill these fields by position, so their order matters. createdDay is an offset
  // for at(), and prefixYear appears only in the tracking numbers.
  struct CycleSeed {
    std::string title, description, session, status, start, end;
    int64_t fee, cap;  // cap 0: no maximum
    int applicants, prefixYear, createdDay;
  };
  // Copies the session ids into its rows, so it has to come after the lookups above.
  const CycleSeed cycles[] = {
      {"2025/2026 Second-Term Admissions",
       "Entry into Nursery 1 to SSS 2 for the second term, with the entrance test on 10 January.", current, "open",
       "2025-11-03", "2026-01-16", 10000, 300, 240, 2026, 60},
      {"2024/2025 General Admissions", "Entry into every class for the 2024/2025 session.", previous, "closed",
       "2024-05-06", "2024-08-30", 7500, 0, 36, 2024, -480},
  };
  for (auto& cy : cycles) {
    const std::string cycleId = id();
    json doc = {{"_id", cycleId},
                {"title", cy.title},
                {"description", cy.description},
                {"sessionId", cy.session},
                {"applicationFee", cy.fee},
                {"startDate", cy.start + "T00:00:00.000Z"},
                {"endDate", cy.end + "T00:00:00.000Z"},
                {"status", cy.status},
                {"school", school},
                {"createdBy", director},
                {"createdAt", at(cy.createdDay)},
                {"updatedAt", at(cy.createdDay)}};
    // Leaves the key out when there is no maximum, the same form buildCycle gives a cycle.
    if (cy.cap > 0) doc["maxApplications"] = cy.cap;
    store.insert("admissionCycles", doc);

    const bool open = cy.status == "open";
    for (int i = 0; i < cy.applicants; ++i) {
      const std::string last = rng.pick(kLast);
      // Child and parent share the surname drawn above. These draws are also made for applicants
      // whose names are replaced just below, so the replacement does not shift the sequence. With
      // 240 applicants it happens at i = 0, 30, and so on up to 210, which uses each of the eight
      // awkward pairs once.
      std::string child = rng.pick(kFirst) + " " + last,
                  parent = (rng.range(0, 1) ? "Mr " : "Mrs ") + rng.pick(kFirst) + " " + last;
      // The open cycle's awkward names are spread over its pages, the first on page one.
      if (open && i % 30 == 0) std::tie(child, parent) = kAwkward[static_cast<size_t>(i / 30) % kAwkward.size()];
      // An open cycle is mostly still being reviewed; a closed one is decided.
      int roll = rng.range(1, 100);
      // The limits are cumulative, so the shares are the gaps between them: 45, 25, 15, 8 and 7
      // percent when open, 60, 30 and 10 when closed. A roll of 72 is approved in the open cycle
      // but rejected in the closed one.
      std::string status = open ? (roll <= 45   ? "submitted"
                                   : roll <= 70 ? "under_review"
                                   : roll <= 85 ? "approved"
                                   : roll <= 93 ? "rejected"
                                                : "waitlisted")
                                : (roll <= 60   ? "approved"
                                   : roll <= 90 ? "rejected"
                                                : "waitlisted");
      char tracking[40];
      // Numbered by position, so the open cycle runs from CHA-ADM-2026-0001 to CHA-ADM-2026-0240.
      // The differing year keeps the two cycles' numbers apart.
      snprintf(tracking, sizeof tracking, "CHA-ADM-%d-%04d", cy.prefixYear, i + 1);
      char birth[32];
      // Days stop at 28 so that the date exists in every month, February included.
      snprintf(birth, sizeof birth, "%04d-%02d-%02dT00:00:00.000Z", rng.range(2008, 2022), rng.range(1, 12),
               rng.range(1, 28));
      // Eight applicants arrive per day, starting the day after the cycle was created. In the open
      // cycle i = 0 falls on day 61 and i = 239 on day 90. The minute is random within ten hours,
      // so applicants of one day are not in time order.
      const std::string applied = at(cy.createdDay + 1 + i / 8, rng.range(0, 600));
      // Built ahead of the applicant because its phone number is repeated at the top level there.
      json parentDoc = {{"fullName", parent},
                        {"phoneNumber", "+234 803 " + std::to_string(rng.range(100, 999)) + " " +
                                            std::to_string(rng.range(1000, 9999))},
                        {"relationship", rng.range(0, 1) ? "Father" : "Mother"}};
      // About three in ten parents have no email key at all. The position in the address keeps
      // parents with the same surname apart within a cycle.
      if (rng.range(1, 100) <= 70) parentDoc["email"] = lower(last) + std::to_string(i + 1) + "@example.ng";
      json a = {{"_id", id()},
                {"applicationId", cycleId},
                {"trackingId", tracking},
                {"childFullName", child},
                {"child",
                 {{"gender", rng.range(0, 1) ? "Male" : "Female"},
                  {"classToBeEnrolled", rng.pick(kClasses)},
                  {"dateOfBirth", birth},
                  {"previousSchool", rng.pick(kSchools)},
                  {"address", std::to_string(rng.range(1, 120)) + " " + rng.pick(kStreets)}}},
                {"parentFullName", parent},
                {"parentFullPhoneNumber", parentDoc["phoneNumber"]},
                {"parent", parentDoc},
                {"paymentStatus", rng.range(1, 100) <= 80 ? "paid" : "pending"},
                {"applicationStatus", status},
                {"school", school},
                {"createdAt", applied},
                {"updatedAt", applied}};
      if (status == "approved") a["reviewNotes"] = "Application approved after review";
      // Matches the status route, which refuses a decline without a reason. This draw happens only
      // for rejected applicants, so moving the status limits changes the data of everyone after
      // them.
      if (status == "rejected") a["reviewNotes"] = rng.pick(kDeclineReasons);
      // Only approved and rejected applicants have a reviewer; waitlisted ones get neither notes
      // nor a reviewer.
      if (status == "approved" || status == "rejected") a["reviewedBy"] = director;
      store.insert("applicants", a);
    }
  }
}

}  // namespace sbx
