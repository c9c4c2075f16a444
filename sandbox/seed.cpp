// Crestwood Heritage Academy, Ikeja: the demo school. A fixed generator seed makes every run identical;
// no clock is read here.
#include "seed.h"

#include "results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace sbx {

namespace {

// The demo school's own file address, where its notices' attachments are said to be.
const char* const kDemoFileBase = "https://files.crestwood.sch.ng/notices/";

// Every random choice in seedDemo comes from one stream of this generator, so the order and the
// number of draws are part of the result. A draw added, removed or moved changes all later names,
// ids, dates and amounts.
struct Rng {
  uint64_t s;
  // The state moves by a fixed step and the mixed copy is returned, so two generators that start
  // from the same s give the same sequence.
  uint64_t next() {  // splitmix64
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Both ends are included: range(1, 100) has a span of 100, so the remainder runs from 0 to 99
  // and the result from 1 to 100. hi must not be below lo; with hi equal to lo - 1 the divisor
  // would be zero.
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
  // Takes one draw whatever the percentage, so changing a percentage does not by itself shift the
  // stream. With 0 it is never true and with 100 always.
  bool chance(int percent) { return range(1, 100) <= percent; }
  // The list must not be empty, since its size is the divisor. The result refers to the element
  // inside v, so it stays good only as long as v does; the name and place lists live for the whole
  // program.
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[next() % v.size()];
  }
};

// A pick is a draw modulo the list's length, so adding or removing a name changes who is chosen
// throughout the school. Each entry is a single word of plain letters because e-mail addresses are
// made by lowercasing the names and joining them with dots.
const std::vector<std::string> kMaleFirst = {
    "Adebayo",   "Chukwuemeka", "Oluwaseun", "Ibrahim",   "Emeka",   "Tunde",   "Obinna",      "Musa",
    "Segun",     "Chinedu",     "Kelechi",   "Abdullahi", "Femi",    "Ikenna",  "Babatunde",   "Uche",
    "Yusuf",     "Olamide",     "Nnamdi",    "Damilola",  "Ifeanyi", "Ayodele", "Sani",        "Osagie",
    "Efosa",     "Tobi",        "Kayode",    "Chidi",     "Aliyu",   "Gbenga",  "Somtochukwu", "Ebuka",
    "Oluwatobi", "Temitope",    "Umar",      "Eze",       "Akinola", "Ademola", "Chibuzor",    "Boma"};
// Kept apart from the male names so that a first name, a middle name and a guardian's name can
// each follow the gender drawn for that person.
const std::vector<std::string> kFemaleFirst = {
    "Ngozi",    "Folake",   "Aisha",    "Chioma",  "Funmilayo", "Amaka",    "Zainab",    "Yetunde",
    "Adaeze",   "Bisola",   "Nkechi",   "Hauwa",   "Titilayo",  "Ifeoma",   "Oluwakemi", "Ebere",
    "Fatima",   "Temitayo", "Chiamaka", "Omolara", "Ngozika",   "Halima",   "Adunni",    "Uju",
    "Damilare", "Osaro",    "Ronke",    "Chinwe",  "Khadija",   "Abimbola", "Ogechi",    "Modupe",
    "Precious", "Blessing", "Favour",   "Esther",  "Tolulope",  "Kemi",     "Ijeoma",    "Ebunoluwa"};
// Shared by staff, students and guardians. With 40 first names in each list and 50 surnames, full
// names can repeat among 600 students, so records are told apart by id and registration number.
const std::vector<std::string> kSurnames = {
    "Okafor",  "Adeyemi",  "Bello",     "Okonkwo",  "Ogunleye",  "Abubakar", "Eze",      "Olawale",  "Nwosu",
    "Balogun", "Adeleke",  "Chukwu",    "Ibekwe",   "Oyelaran",  "Danjuma",  "Okoro",    "Afolabi",  "Igwe",
    "Osagie",  "Lawal",    "Obi",       "Akinwale", "Nwachukwu", "Salami",   "Uzor",     "Ogundipe", "Aminu",
    "Ekwueme", "Babalola", "Onyekachi", "Ojo",      "Mohammed",  "Anyanwu",  "Oladipo",  "Edet",     "Iroegbu",
    "Fashola", "Usman",    "Ikwuemesi", "Ajayi",    "Omoregie",  "Nnadi",    "Olatunji", "Garba",    "Okeke",
    "Ayinde",  "Ezeh",     "Sule",      "Akpan",    "Oyewole"};

// Picked as a whole, so the street, area, city and state in one address belong together.
struct Place {
  std::string street, area, city, state;
};
const std::vector<Place> kPlaces = {{"Allen Avenue", "Ikeja", "Ikeja", "Lagos"},
                                    {"Oduduwa Crescent", "GRA Ikeja", "Ikeja", "Lagos"},
                                    {"Opebi Road", "Opebi", "Ikeja", "Lagos"},
                                    {"Ikorodu Road", "Maryland", "Lagos", "Lagos"},
                                    {"Ogba Road", "Ogba", "Ikeja", "Lagos"},
                                    {"CMD Road", "Magodo", "Lagos", "Lagos"},
                                    {"Isheri Road", "Ojodu", "Lagos", "Lagos"},
                                    {"Herbert Macaulay Way", "Yaba", "Lagos", "Lagos"},
                                    {"Adeniran Ogunsanya Street", "Surulere", "Lagos", "Lagos"},
                                    {"Diya Street", "Gbagada", "Lagos", "Lagos"},
                                    {"Admiralty Way", "Lekki Phase 1", "Lekki", "Lagos"},
                                    {"Lekki-Epe Expressway", "Ajah", "Lekki", "Lagos"},
                                    {"Awolowo Way", "Ikeja", "Ikeja", "Lagos"},
                                    {"Agege Motor Road", "Mushin", "Lagos", "Lagos"},
                                    {"Idiroko Road", "Sango Ota", "Ota", "Ogun"},
                                    {"Oke-Ilewo Road", "Ibara", "Abeokuta", "Ogun"},
                                    {"Akowonjo Road", "Egbeda", "Alimosho", "Lagos"},
                                    {"Bode Thomas Street", "Surulere", "Lagos", "Lagos"}};

// Holds references to the caller's store, auth and options, which must outlive it, and owns the
// two counters that all ids depend on: the random stream and idClock.
struct Seeder {
  Seeder(Store& s, Auth& a, const Options& o) : store(s), auth(a), opt(o) {}
  Store& store;
  Auth& auth;
  const Options& opt;
  // The fixed start value makes the data repeatable. seedScoreSheets has a separate generator with
  // another start value, so its draws do not disturb this stream.
  Rng rng{0x5A4E4C4F52414E31ULL};
  uint32_t idClock = 1756684800;  // 2025-09-01, only to shape the ids
  std::string school;
  std::string passwordHash;

  // Eight hex digits of the counter and sixteen of a random number make exactly 24 characters. The
  // first id begins with 68b4e200, the next with 68b4e201, so ids sort in the order they were
  // made. seedScoreSheets starts its own counter at 68d00000, more than 1.7 million steps higher,
  // which keeps the two ranges apart.
  std::string id() {
    char buf[32];
    snprintf(buf, sizeof buf, "%08x%016llx", idClock++, static_cast<unsigned long long>(rng.next()));
    return std::string(buf, 24);
  }
  // A fixed moment: day offset from 2025-09-01 08:00 UTC plus minutes.
  std::string at(int day, int minute = 0) { return isoTime(1756713600LL + day * 86400LL + minute * 60LL); }
  // An id already in the document is kept, which lets records such as the school be given an id
  // before they are written. Otherwise one is drawn here, after any draws made while building the
  // document. The id is copied out before the document is moved into the store, because the moved
  // document can no longer be read.
  std::string put(const std::string& coll, json doc) {
    if (!doc.contains("_id")) doc["_id"] = id();
    std::string i = doc["_id"];
    store.insert(coll, std::move(doc));
    return i;
  }
  // The number is padded with zeros so that its groups keep their width: a last draw of 45 is
  // written as 0045.
  std::string phone() {
    static const std::vector<std::string> pre = {"803", "806", "813", "816", "703", "706", "805",
                                                 "807", "815", "809", "818", "909", "802", "808"};
    char buf[32];
    snprintf(buf, sizeof buf, "+234 %s %03d %04d", rng.pick(pre).c_str(), rng.range(100, 999), rng.range(0, 9999));
    return buf;
  }
};

// The default for mustChange lets most rows of the staff plan give only a role and an address; a
// row that sets it true is stored with passwordUpdateRequired true.
struct StaffSeed {
  std::string role, email;  // empty email: built from the name
  bool mustChange = false;
};

}  // namespace

// Builds the school from the top down, because each step stores ids made by an earlier one: staff,
// then sessions, terms and sections, then classes, allocations, students and money. The plans are
// linked by position as well as by id, so the order of their rows matters. The separate seeders
// run last over the finished data, and everything is written between one begin and one commit.
void seedDemo(Store& store, Auth& auth, const Options& opt) {
  // R is a reference to the seeder's generator, not a copy. With a copy, S.id() and the direct
  // draws below would each walk through the same numbers.
  Seeder S(store, auth, opt);
  Rng& R = S.rng;
  store.begin();
  // One hash for every account that shares the demo password keeps seeding fast.
  S.passwordHash = Auth::hashPassword(opt.demoPassword);
  const std::string domain = "crestwood.sch.ng";

  // --- School, settings, branches --------------------------------------------------------------
  S.school = S.id();
  // The school names its director and the director's staff record names the school, so both ids
  // are needed before either record is written. The staff loop uses this id for the director's
  // row.
  std::string directorId = S.id();
  S.put("schools", {{"_id", S.school},
                    {"schoolName", "Crestwood Heritage Academy"},
                    {"address", "12 Oduduwa Crescent, GRA Ikeja, Lagos"},
                    {"phoneNumber", "+234 803 555 0142"},
                    {"email", "info@" + domain},
                    {"motto", "Knowledge, Character and Service"},
                    {"state", "Lagos"},
                    {"lga", "Ikeja"},
                    {"logo", ""},
                    {"director", directorId},
                    {"status", "active"},
                    {"createdAt", S.at(-400)}});

  // --- Staff -----------------------------------------------------------------------------------
  std::vector<StaffSeed> plan = {{"director", opt.directorEmail},
                                 {"principal", "principal@" + domain},
                                 {"head-master", "headmaster@" + domain},
                                 {"head-mistress", "headmistress@" + domain},
                                 {"admin-officer", "admin@" + domain},
                                 {"admin-officer", ""},
                                 {"exam-officer", "exams@" + domain},
                                 {"finance-officer", "bursar@" + domain},
                                 {"finance-officer", ""},
                                 {"teacher", opt.teacherEmail},
                                 {"librarian", "library@" + domain},
                                 {"counselor", "counselor@" + domain},
                                 {"proprietor", "proprietor@" + domain},
                                 {"chairman", "chairman@" + domain},
                                 {"non-academic", ""},
                                 {"non-academic", ""},
                                 {"non-academic", ""},
                                 {"teacher", "newteacher@" + domain, true}};
  // These 24 bring the plan to 42 people, 26 of them teachers. They go at the end because code
  // below relies on fixed places in the plan: staffIds[2] is the head master, staffIds[4] the
  // first admin officer, and two staff numbers are given special treatment.
  for (int i = 0; i < 24; ++i) plan.push_back({"teacher", ""});
  // Filled in plan order as the staff are written. teachers starts with the demo teacher, and
  // heads holds the director and then the principal.
  std::vector<std::string> staffIds, teachers, finance, heads;
  std::string demoTeacher;
  // Holds the addresses already given out, so that two staff with the same drawn name do not end
  // up with the same generated address.
  std::set<std::string> emails;
  int staffNo = 0;
  for (auto& p : plan) {
    bool male = R.chance(50);
    std::string first = male ? R.pick(kMaleFirst) : R.pick(kFemaleFirst);
    // The gender drawn above decides the list again. A second name equal to the first is dropped
    // rather than drawn again, which keeps the number of draws independent of the clash.
    std::string other = R.chance(50) ? (male ? R.pick(kMaleFirst) : R.pick(kFemaleFirst)) : "";
    if (other == first) other = "";
    std::string surname = R.pick(kSurnames);
    std::string email = p.email;
    if (email.empty()) {
      email = lower(first + "." + surname + "@" + domain);
      // Numbering starts at 2: a second Ngozi Okafor gets ngozi.okafor2 before the @ and a third
      // gets ngozi.okafor3. The loop ends at the first address that is not in the set.
      for (int n = 2; emails.count(email); ++n) email = lower(first + "." + surname + std::to_string(n) + "@" + domain);
    }
    emails.insert(email);
    // The director's id was already stored in the school record. A new id here would leave the
    // school pointing at nobody.
    std::string sid = p.role == "director" ? directorId : S.id();
    char staffId[32];
    // The counter is raised before it is printed, so numbers run from CHA/STF/001 to CHA/STF/042
    // in plan order, and the checks on staffNo below count from 1.
    snprintf(staffId, sizeof staffId, "CHA/STF/%03d", ++staffNo);
    const Place& pl = R.pick(kPlaces);
    json doc = {{"_id", sid},
                {"firstName", first},
                {"otherName", other},
                {"surname", surname},
                {"email", email},
                {"staffId", staffId},
                {"phoneNumber", S.phone()},
                {"gender", male ? "Male" : "Female"},
                {"staffType", p.role},
                {"permissions", json::array()},
                {"status", "active"},
                {"school", S.school},
                {"isUniversalDirector", false},
                {"passwordUpdateRequired", p.mustChange},
                {"address", std::to_string(R.range(1, 120)) + " " + pl.street + ", " + pl.area},
                {"city", pl.city},
                {"state", pl.state},
                {"image", ""},
                {"classAssign", json::array()},
                {"subjectAssign", json::array()},
                {"createdAt", S.at(-R.range(30, 900))}};
    // A member's version, so an edit made on this copy is sent with it.
    doc["updatedAt"] = doc["createdAt"];
    // Number 22 is the fourth of the 24 generated teachers, a teacher who also holds the exam
    // officer's permission. Both the role and the number must match, so if the plan's rows move,
    // the extra permission may silently go to nobody.
    if (p.role == "teacher" && staffNo == 22) doc["permissions"] = json::array({"exam-officer"});
    // Number 17 is the last of the three non-academic rows, giving the staff list one inactive
    // member.
    if (p.role == "non-academic" && staffNo == 17) doc["status"] = "inactive";
    store.insert("staff", doc);
    // The password hash is handed to auth under the staff id and is not part of the staff
    // document.
    auth.setPasswordHash(sid, S.passwordHash);
    staffIds.push_back(sid);
    if (p.role == "teacher") teachers.push_back(sid);
    if (p.role == "finance-officer") finance.push_back(sid);
    if (p.role == "director" || p.role == "principal") heads.push_back(sid);
    // The demo teacher is recognised by address, so this depends on the plan row that carries
    // opt.teacherEmail. The id then decides the form master of JSS1 A and who teaches its
    // mathematics.
    if (email == opt.teacherEmail) demoTeacher = sid;
  }
  // Returns a copy, because the lambda's return type is deduced without a reference. A change to
  // the result is lost unless it is written back with store.update.
  auto staffDoc = [&](const std::string& sid) { return store.get("staff", sid); };

  S.put("schoolSettings", {{"school", S.school},
                           {"noOfCa", 2},
                           {"hasBranches", true},
                           {"numberOfBranches", 3},
                           {"rankingMethod", "position"},
                           {"gradeBands", nullptr},
                           {"createdAt", S.at(-400)}});

  // The counts are typed in, not worked out: 600 matches the total used for students below and 42
  // the length of the staff plan. Whoever changes either should change them here too. heads[1] is
  // the principal.
  S.put("branches", {{"branchName", "Crestwood Heritage Academy, Ikeja"},
                     {"branchCode", "CHA-IKJ"},
                     {"address", "12 Oduduwa Crescent, GRA Ikeja"},
                     {"city", "Ikeja"},
                     {"state", "Lagos"},
                     {"lga", "Ikeja"},
                     {"phoneNumber", "+234 803 555 0142"},
                     {"email", "info@" + domain},
                     {"description", "Main campus: nursery, primary and secondary school"},
                     {"status", "active"},
                     {"isMainBranch", true},
                     {"branchManager", heads[1]},
                     {"studentCount", 600},
                     {"staffCount", 42},
                     {"school", S.school},
                     {"createdAt", S.at(-400)}});
  // staffIds[2] is the head master, the third row of the staff plan.
  S.put("branches", {{"branchName", "Crestwood Heritage Academy, Lekki"},
                     {"branchCode", "CHA-LKK"},
                     {"address", "7 Admiralty Way, Lekki Phase 1"},
                     {"city", "Lekki"},
                     {"state", "Lagos"},
                     {"lga", "Eti-Osa"},
                     {"phoneNumber", "+234 809 555 0177"},
                     {"email", "lekki@" + domain},
                     {"description", "Nursery and primary campus opened in 2024"},
                     {"status", "active"},
                     {"isMainBranch", false},
                     {"branchManager", staffIds[2]},
                     {"studentCount", 214},
                     {"staffCount", 19},
                     {"school", S.school},
                     {"createdAt", S.at(-300)}});
  // The one branch that is still pending: it has no manager, stored as null, and no students.
  S.put("branches", {{"branchName", "Crestwood Heritage Academy, Abeokuta"},
                     {"branchCode", "CHA-ABK"},
                     {"address", "22 Oke-Ilewo Road, Ibara GRA"},
                     {"city", "Abeokuta"},
                     {"state", "Ogun"},
                     {"lga", "Abeokuta South"},
                     {"phoneNumber", "+234 816 555 0133"},
                     {"email", "abeokuta@" + domain},
                     {"description", "Secondary campus awaiting its ministry inspection"},
                     {"status", "pending_verification"},
                     {"isMainBranch", false},
                     {"branchManager", nullptr},
                     {"studentCount", 0},
                     {"staffCount", 4},
                     {"school", S.school},
                     {"createdAt", S.at(-20)}});

  // --- Sessions, terms, sections ----------------------------------------------------------------
  std::string sPrev = S.put("sessions", {{"session", "2024/2025"},
                                         {"openDate", "2024-09-09T00:00:00.000Z"},
                                         {"closeDate", "2025-07-25T00:00:00.000Z"},
                                         {"status", "inactive"},
                                         {"createdBy", directorId},
                                         {"school", S.school},
                                         {"createdAt", S.at(-370)}});
  // Written after the previous session, and that order matters. The fees below take the first
  // session in the store as the previous one, and seedScoreSheets accepts an inactive session as
  // the previous one only while it has not yet met the active one.
  std::string sCur = S.put("sessions", {{"session", "2025/2026"},
                                        {"openDate", "2025-09-08T00:00:00.000Z"},
                                        {"closeDate", "2026-07-24T00:00:00.000Z"},
                                        {"status", "active"},
                                        {"createdBy", directorId},
                                        {"school", S.school},
                                        {"createdAt", S.at(-10)}});
  (void)sPrev;
  // Here session is the name, such as 2025/2026, and not an id. Terms are stored with that name
  // and seedScoreSheets matches them by it, whereas allocations, fees and exam settings store the
  // session's id.
  struct T {
    std::string session, term, open, close, status;
  };
  // Positions 0 to 2 are last session's terms and 3 to 5 this session's. termIds is filled in the
  // same order, so one index serves both lists in the exam settings and the fees.
  std::vector<T> termPlan = {{"2024/2025", "1st", "2024-09-09", "2024-12-13", "inactive"},
                             {"2024/2025", "2nd", "2025-01-06", "2025-04-04", "inactive"},
                             {"2024/2025", "3rd", "2025-04-28", "2025-07-25", "inactive"},
                             {"2025/2026", "1st", "2025-09-08", "2025-12-12", "active"},
                             {"2025/2026", "2nd", "2026-01-05", "2026-04-02", "inactive"},
                             {"2025/2026", "3rd", "2026-04-27", "2026-07-24", "inactive"}};
  std::vector<std::string> termIds;
  for (auto& t : termPlan)
    termIds.push_back(S.put("terms", {{"term", t.term},
                                      {"session", t.session},
                                      {"openDate", t.open},
                                      {"closeDate", t.close},
                                      {"status", t.status},
                                      {"createdBy", directorId},
                                      {"school", S.school},
                                      {"createdAt", S.at(t.session == "2025/2026" ? -10 : -370)}}));
  // Index 3 is this session's active first term, and index 2 is the third term of the session
  // before, which the earlier fee schedules refer to.
  std::string tFirst = termIds[3], tPrevThird = termIds[2];

  std::vector<std::string> sectionNames = {"Nursery", "Primary", "Junior Secondary School", "Senior Secondary School"};
  // The position here, 0 for nursery to 3 for senior secondary, is the section number used by the
  // class plan, the subject lists, perSection and the fee amounts. A new section would need an
  // entry in each.
  std::vector<std::string> sections;
  for (auto& n : sectionNames)
    sections.push_back(S.put("sections", {{"name", n},
                                          {"status", "active"},
                                          {"createdBy", directorId},
                                          {"school", S.school},
                                          {"createdAt", S.at(-400)}}));

  // --- Classes ----------------------------------------------------------------------------------
  struct ClassSeed {
    // The beginning of the code has meaning: seedScoreSheets fills sheets only for codes that
    // start with JSS or SSS, and treats JSS1 as the complete classes.
    std::string code, arm;
    int section;
    // The school year counted through all sections, 1 for NUR1 up to 14 for SSS3. Ages and
    // admission years are worked out from it.
    int level;
  };
  // Gives 31 classes: 4 nursery, 12 primary, 6 junior and 9 senior. classIds follows the same
  // order, so JSS1 A is at index 16, which the call to seedNotifications at the end relies on.
  std::vector<ClassSeed> classPlan;
  for (int l = 1; l <= 2; ++l)
    for (auto a : {"A", "B"}) classPlan.push_back({"NUR" + std::to_string(l), a, 0, l});
  // Two nursery years come first, so PRY1 is level 3 and PRY6 level 8.
  for (int l = 1; l <= 6; ++l)
    for (auto a : {"A", "B"}) classPlan.push_back({"PRY" + std::to_string(l), a, 1, l + 2});
  // Continues after primary: JSS1 is level 9 and JSS3 level 11.
  for (int l = 1; l <= 3; ++l)
    for (auto a : {"A", "B"}) classPlan.push_back({"JSS" + std::to_string(l), a, 2, l + 8});
  // Continues at level 12 for SSS1, here with three arms.
  for (int l = 1; l <= 3; ++l)
    for (auto a : {"A", "B", "C"}) classPlan.push_back({"SSS" + std::to_string(l), a, 3, l + 11});
  std::vector<std::string> classIds;
  // Form masters: the demo teacher keeps JSS1 A; the rest go round the teaching staff.
  std::vector<std::string> formPool;
  for (auto& t : teachers)
    if (t != demoTeacher) formPool.push_back(t);
  // Counts only the classes given to the pool, since the demo teacher's class does not reach the
  // increment. The other 30 classes go round 25 teachers, so the first five in the pool take a
  // second class.
  size_t fm = 0;
  for (auto& c : classPlan) {
    std::string name = c.code + " " + c.arm;
    std::string master = (name == "JSS1 A") ? demoTeacher : formPool[fm++ % formPool.size()];
    std::string cid = S.put("classes", {{"code", c.code},
                                        {"subclass", c.arm},
                                        {"name", name},
                                        {"className", name},
                                        {"section", sections[c.section]},
                                        {"status", "active"},
                                        {"capacity", 30},
                                        {"formMaster", master},
                                        {"createdBy", directorId},
                                        {"school", S.school},
                                        {"createdAt", S.at(-400)}});
    classIds.push_back(cid);
    // The class is recorded on both sides, as formMaster in the class and as classAssign in the
    // staff record. The record is read again for every class, so a teacher's second class is added
    // to the first instead of replacing it.
    json t = staffDoc(master);
    t["classAssign"].push_back({{"class", cid}, {"isCurrent", true}});
    store.update("staff", t);
  }

  // --- Subjects and allocations -----------------------------------------------------------------
  std::vector<std::vector<std::pair<std::string, std::string>>> subjectPlan = {
      {{"Numeracy", "NUM"}, {"Literacy", "LIT"}, {"Rhymes and Phonics", "RHY"}, {"Creative Arts", "CRA"}},
      {{"Mathematics", "MTH"},
       {"English Language", "ENG"},
       {"Basic Science", "BSC"},
       {"Social Studies", "SOS"},
       {"Civic Education", "CVE"},
       {"Yoruba", "YOR"},
       {"Christian Religious Studies", "CRS"},
       {"Computer Studies", "CMP"}},
      {{"Mathematics", "MTH"},
       {"English Language", "ENG"},
       {"Basic Science", "BSC"},
       {"Basic Technology", "BTE"},
       {"Business Studies", "BUS"},
       {"Social Studies", "SOS"},
       {"Civic Education", "CVE"},
       {"Igbo Language", "IGB"},
       {"Agricultural Science", "AGR"},
       {"Computer Studies", "CMP"}},
      {{"Mathematics", "MTH"},
       {"English Language", "ENG"},
       {"Physics", "PHY"},
       {"Chemistry", "CHM"},
       {"Biology", "BIO"},
       {"Economics", "ECO"},
       {"Government", "GOV"},
       {"Literature in English", "LIT"},
       {"Further Mathematics", "FMT"},
       {"Geography", "GEO"},
       {"Financial Accounting", "ACC"},
       {"Commerce", "COM"}}};
  // subjects[s][k] is the id of row k of section s in the plan. A subject taught in several
  // sections, such as Mathematics, gets a separate record and id in each.
  std::vector<std::vector<std::string>> subjects(4);
  for (int s = 0; s < 4; ++s)
    for (auto& [n, code] : subjectPlan[s])
      subjects[s].push_back(S.put("subjects", {{"subjectName", n},
                                               {"subjectCode", code},
                                               {"section", sections[s]},
                                               {"status", "active"},
                                               {"createdBy", directorId},
                                               {"school", S.school},
                                               {"createdAt", S.at(-390)}}));
  // Nursery and primary: the form master teaches the core subjects; secondary: subject teachers.
  std::vector<int> perSection = {2, 3, 6, 7};
  // Includes the demo teacher at index 0, so the rotation can also give that account subjects
  // other than mathematics.
  std::vector<std::string> specialists(teachers.begin(), teachers.end());
  for (size_t ci = 0; ci < classPlan.size(); ++ci) {
    auto& c = classPlan[ci];
    // Only the first few subjects of a section are allocated: 2, 3, 6 or 7 per class, which makes
    // 143 allocations in all. These counts must not exceed the length of the section's subject
    // list.
    for (int k = 0; k < perSection[c.section]; ++k) {
      std::string teacher;
      // The class was stored with its form master above, so the teacher is read back from there;
      // in these sections one person takes all the allocated subjects of the class.
      if (c.section < 2)
        teacher = store.get("classes", classIds[ci])["formMaster"];
      else if (k == 0 && c.code == "JSS1")
        teacher = demoTeacher;  // the demo teacher takes JSS1 mathematics
      else if (k == 0 && c.code == "JSS2" && c.arm == "A")
        teacher = demoTeacher;
      else
        teacher = specialists[(c.section * 7 + k * 3 + ci) % specialists.size()];
      S.put("allocations", {{"subject", subjects[c.section][k]},
                            {"class", classIds[ci]},
                            {"teacher", teacher},
                            {"session", sCur},
                            {"term", tFirst},
                            {"status", "active"},
                            {"school", S.school},
                            {"createdAt", S.at(2)}});
      json t = staffDoc(teacher);
      // A teacher may take the same subject in several classes. Each class gets its own
      // allocation, but the subject is listed once in the staff record, which is written back only
      // when it was added.
      bool has = false;
      for (auto& e : t["subjectAssign"])
        if (e["subject"] == subjects[c.section][k]) has = true;
      if (!has) {
        t["subjectAssign"].push_back({{"subject", subjects[c.section][k]}});
        store.update("staff", t);
      }
    }
  }

  // --- Students ---------------------------------------------------------------------------------
  std::vector<std::string> studentIds;
  // Runs through the whole school and does not start again for each class or year, so the last
  // part of a registration number is unique by itself.
  int serial = 0;
  const int total = 600;
  for (size_t ci = 0; ci < classPlan.size(); ++ci) {
    // Shares the students out without losing the remainder: 600 over 31 classes is 19 each with 11
    // left, so the first 11 classes get 20 and the other 20 get 19. That is 220 + 380 = 600.
    int n = total / static_cast<int>(classPlan.size()) +
            (static_cast<int>(ci) < total % static_cast<int>(classPlan.size()) ? 1 : 0);
    for (int k = 0; k < n; ++k) {
      bool male = R.chance(50);
      std::string first = male ? R.pick(kMaleFirst) : R.pick(kFemaleFirst);
      std::string middle = R.chance(60) ? (male ? R.pick(kMaleFirst) : R.pick(kFemaleFirst)) : "";
      if (middle == first) middle = "";
      std::string last = R.pick(kSurnames);
      // The remainder keeps the years between 2020 and 2025: NUR1 at level 1 gives 2025, and JSS1
      // at level 9 gives 8 modulo 6 = 2, so 2023. createdAt below goes back by the same remainder,
      // so it must change together with this line.
      int admitted = 2025 - (classPlan[ci].level - 1) % 6;
      char reg[32];
      snprintf(reg, sizeof reg, "CHA/%d/%04d", admitted, ++serial);
      const Place& pl = R.pick(kPlaces);
      // Decides the guardian's name list, title and relationship together, so that a Mrs. is a
      // mother or an aunt and not a father.
      bool father = R.chance(55);
      std::string guardianFirst = father ? R.pick(kMaleFirst) : R.pick(kFemaleFirst);
      std::string rel = R.chance(85) ? (father ? "Father" : "Mother") : (father ? "Uncle" : "Aunt");
      // A parent shares the student's surname, while an uncle or aunt gets a surname drawn afresh.
      std::string guardianLast = (rel == "Father" || rel == "Mother") ? last : R.pick(kSurnames);
      // Age follows the level: the birth date lies level + 2 years of 365.25 days, plus up to 364
      // days, before 1 September 2025. A JSS1 student at level 9 is therefore about 11 going on
      // 12. About three in a hundred are inactive, and seedScoreSheets gives those no scores.
      json st = {
          {"_id", S.id()},
          {"firstName", first},
          {"middleName", middle},
          {"lastName", last},
          {"registrationNumber", reg},
          {"gender", male ? "male" : "female"},
          {"class", classIds[ci]},
          {"section", sections[classPlan[ci].section]},
          {"status", R.chance(97) ? "active" : "inactive"},
          {"dateOfBirth",
           isoTime(1756713600LL - (classPlan[ci].level + 2) * 31557600LL - R.range(0, 364) * 86400LL).substr(0, 10)},
          {"address", std::to_string(R.range(1, 150)) + " " + pl.street + ", " + pl.area},
          {"city", pl.city},
          {"state", pl.state},
          {"nextOfKin",
           {{"fullName", std::string(father ? "Mr. " : "Mrs. ") + guardianFirst + " " + guardianLast},
            {"phoneNumber", S.phone()},
            {"relationship", rel},
            {"email", R.chance(40) ? lower(guardianFirst + "." + guardianLast + "@gmail.com") : ""}}},
          {"school", S.school},
          {"passwordUpdateRequired", true},
          {"createdAt", S.at(-R.range(0, 30) - 365 * ((classPlan[ci].level - 1) % 6))},
          {"updatedAt", S.at(5)}};
      // Only senior students can have an address of their own, and about half do; for the rest the
      // key is absent, not empty. The serial number keeps the addresses of namesakes apart.
      if (classPlan[ci].section == 3 && R.chance(50))
        st["email"] = lower(first + "." + last + std::to_string(serial) + "@gmail.com");
      std::string sid = st["_id"];
      store.insert("students", st);
      studentIds.push_back(sid);
    }
  }

  // --- Exam settings ------------------------------------------------------------------------------
  for (int i = 3; i < 6; ++i) {
    // Only the active term has its assessment window marked open. That window spans the term,
    // while the exam window is the closing day alone, from 08:00 to 17:00, and is marked closed
    // for all three terms.
    bool cur = i == 3;
    S.put("examSettings", {{"term", termIds[i]},
                           {"session", sCur},
                           {"ca",
                            {{"isOpen", cur},
                             {"openDate", termPlan[i].open + "T08:00:00.000Z"},
                             {"closeDate", termPlan[i].close + "T17:00:00.000Z"}}},
                           {"exam",
                            {{"isOpen", false},
                             {"openDate", termPlan[i].close + "T08:00:00.000Z"},
                             {"closeDate", termPlan[i].close + "T17:00:00.000Z"}}},
                           {"school", S.school},
                           {"createdAt", S.at(1)}});
  }

  // --- Fees and payments --------------------------------------------------------------------------
  std::vector<int> fee = {150000, 185000, 230000, 260000};
  // Schedule ids by section number, kept so that each payment can name the schedule it pays. The
  // third term's schedules are written but not kept, as no payment refers to them.
  std::map<int, std::string> scheduleOfSection, secondTermOfSection;
  std::vector<std::string> prevSchedules;
  for (int s = 0; s < 4; ++s) {
    // Last session cost 15000 less in every section, for example 215000 against 230000 in junior
    // secondary. The payments below repeat that subtraction, so the two must change together. The
    // session is the first one in the store, which is why the previous session is written first.
    prevSchedules.push_back(
        S.put("schoolFees",
              {{"session", termIds.empty() ? "" : store.get("sessions", store.coll("sessions").order[0])["_id"]},
               {"term", tPrevThird},
               {"section", sections[s]},
               {"amount", fee[s] - 15000},
               {"lateFees", 5000},
               {"openDate", "2025-04-21T00:00:00.000Z"},
               {"closeDate", "2025-05-16T00:00:00.000Z"},
               {"status", "inactive"},
               {"school", S.school},
               {"createdAt", S.at(-140)}}));
    // The first term closes on a fixed date. For the others the year and month of the opening date
    // are kept and the day becomes 28, so 2026-01-05 gives 2026-01-28.
    for (int t = 3; t < 6; ++t) {
      std::string sch = S.put(
          "schoolFees", {{"session", sCur},
                         {"term", termIds[t]},
                         {"section", sections[s]},
                         {"amount", fee[s]},
                         {"lateFees", s < 2 ? 5000 : 10000},
                         {"openDate", termPlan[t].open + "T00:00:00.000Z"},
                         {"closeDate", (t == 3 ? std::string("2025-10-17") : termPlan[t].open.substr(0, 8) + "28") +
                                           "T00:00:00.000Z"},
                         {"status", t == 3 ? "active" : "inactive"},
                         {"school", S.school},
                         {"createdAt", S.at(t == 3 ? -5 : 60)}});
      if (t == 3) scheduleOfSection[s] = sch;
      if (t == 4) secondTermOfSection[s] = sch;
    }
  }
  std::vector<std::string> payers = studentIds;
  // A Fisher-Yates shuffle of a copy, leaving studentIds in class order. It is written out because
  // std::shuffle may order the same numbers differently from one standard library to another. The
  // list must not be empty, as size() - 1 would wrap round.
  for (size_t i = payers.size() - 1; i > 0; --i) std::swap(payers[i], payers[R.next() % (i + 1)]);
  // Takes the first 300 of the shuffled list, so a student has at most one of these payments.
  for (int i = 0; i < 300; ++i) {
    auto& st = store.get("students", payers[i]);
    // The student holds the section's id, but the amounts and schedules are kept by section
    // number, so the number is looked up again here.
    int sec = 0;
    for (int s = 0; s < 4; ++s)
      if (str(st, "section") == sections[s]) sec = s;
    int method = R.range(0, 3);  // cash, bank transfer, POS, online
    int roll = R.range(1, 100);
    // The limits are cumulative: 1 to 86 is successful, 87 to 95 pending and 96 to 100 cancelled,
    // or 86, 9 and 5 in a hundred.
    std::string status = roll <= 86 ? "successful" : roll <= 95 ? "pending" : "cancelled";
    // Spread over three terms: last session's third, this first, and the second paid ahead.
    int termOf = i % 3;
    int base = termOf == 0 ? fee[sec] - 15000 : fee[sec];
    // A part payment is half the fee for that term. A nursery payment for last session has a base
    // of 135000 and a half of 67500; all the amounts halve without a remainder. The note further
    // down recognises a part payment by comparing it with base.
    int amount = R.chance(72) ? base : base / 2;
    char ref[40];
    // Online payments get 48 random bits as twelve hex digits. The others are numbered by their
    // place in the loop, so the receipt numbers have gaps where a payment was online.
    if (method == 3)
      snprintf(ref, sizeof ref, "PSK_%012llx", static_cast<unsigned long long>(R.next() & 0xffffffffffffULL));
    else
      snprintf(ref, sizeof ref, "CHA-RCT-2025-%04d", i + 1);
    // Must stay in the order of the drawn number: the code tests 3 for online and 1 for a bank
    // transfer.
    static const char* methods[] = {"Cash", "Bank transfer", "POS", "Paystack"};
    json tx = {{"reference", ref},
               {"studentId", payers[i]},
               {"schoolFeesId", termOf == 0   ? prevSchedules[sec]
                                : termOf == 1 ? scheduleOfSection[sec]
                                              : secondTermOfSection[sec]},
               {"amount", amount},
               {"status", status},
               {"method", methods[method]},
               {"source", method == 3 ? "online" : "offline"},
               {"note", amount < base ? "Part payment" : ""},
               {"school", S.school},
               {"createdAt", S.at(R.range(0, 75), R.range(0, 540))}};
    // An online payment has no recordedBy key, since no finance officer took it in.
    if (method != 3) tx["recordedBy"] = R.pick(finance);
    if (method == 1) {
      char teller[32];
      snprintf(teller, sizeof teller, "%s/%06d", R.chance(50) ? "GTB" : "FBN", R.range(0, 999999));
      tx["tellerReference"] = teller;
    }
    // Replaces the date drawn above, which falls in this session. Days run from -133 to -109, 21
    // April to 15 May 2025, inside the period of last session's fee. It is worked out from i and
    // takes no draw: i = 3 gives day -132 and minute 111, which is 22 April at 09:51.
    if (termOf == 0) tx["createdAt"] = S.at(-133 + (i / 3) % 25, (i * 37) % 540);
    S.put("transactions", tx);
  }

  // --- Expenses -----------------------------------------------------------------------------------
  std::vector<std::pair<std::string, std::pair<int, int>>> expensePlan = {
      {"Diesel for the school generator", {85000, 240000}},
      {"Purchase of chalk and markers", {15000, 45000}},
      {"Repair of the school bus air conditioning", {120000, 380000}},
      {"Laboratory reagents for SSS practicals", {90000, 260000}},
      {"PHCN electricity bill", {60000, 180000}},
      {"Printing of first-term examination papers", {70000, 150000}},
      {"Inter-house sports medals and trophies", {110000, 300000}},
      {"Plumbing work at the junior block", {40000, 120000}},
      {"Internet subscription for the computer room", {35000, 75000}},
      {"Cleaning supplies", {20000, 55000}},
      {"Staff training workshop refreshments", {30000, 90000}},
      {"Replacement of broken classroom louvres", {25000, 80000}},
      {"Textbooks for the library", {150000, 450000}},
      {"Security guards' overtime", {45000, 110000}},
      {"Waste disposal levy", {15000, 30000}},
      {"Fumigation of the premises", {60000, 140000}}};
  // Goes round the 16 reasons, so the first eight appear three times and the rest twice.
  for (int i = 0; i < 40; ++i) {
    // The limits are divided by 1000 for the draw and the result multiplied back, which gives
    // whole thousands. Diesel draws from 85 to 240 and so costs between 85000 and 240000. Limits
    // in the plan should be multiples of 1000, or the division cuts them down.
    auto& [reason, range] = expensePlan[i % expensePlan.size()];
    int roll = R.range(1, 100);
    // Cumulative limits again: 62 in a hundred approved, 24 pending and 14 rejected.
    std::string status = roll <= 62 ? "approved" : roll <= 86 ? "pending" : "rejected";
    json e = {{"reason", reason},
              {"amountSpent", R.range(range.first / 1000, range.second / 1000) * 1000},
              {"section", sections[R.range(0, 3)]},
              {"term", tFirst},
              {"session", sCur},
              {"status", status},
              {"createdBy", R.chance(60) ? R.pick(finance) : staffIds[4]},
              {"school", S.school},
              {"createdAt", S.at(R.range(0, 80), R.range(0, 500))}};
    // The decision's fields exist only once there is one: a pending expense has neither an
    // approver nor a rejecter, and no note.
    if (status == "approved") {
      e["approvedBy"] = R.pick(heads);
      e["note"] = R.chance(50) ? "Approved. Keep the receipts." : "";
    }
    if (status == "rejected") {
      e["rejectedBy"] = R.pick(heads);
      e["note"] = "Not budgeted for this term; resubmit in January.";
    }
    S.put("expenses", e);
  }

  // --- Inventory ----------------------------------------------------------------------------------
  struct Item {
    std::string name, category, unit;
    // The rows below are filled by position, so these three must keep their order: quantity,
    // threshold, unit cost.
    int qty, min, cost;
    std::string location, supplier;
  };
  // The quantities are chosen so that every status occurs: acid at 0 is out of stock, and
  // microscopes at 4 against a threshold of 5 are low.
  std::vector<Item> items = {
      {"New General Mathematics JSS1", "Textbooks", "copies", 64, 20, 4500, "Library store", "Learn Africa Plc"},
      {"Oxford English for Nigeria SSS2", "Textbooks", "copies", 12, 15, 5200, "Library store", "University Press Plc"},
      {"Pupil desks (double)", "Classroom Furniture", "units", 140, 10, 38000, "Primary block",
       "Ikeja Furniture Works"},
      {"Teacher's chairs", "Classroom Furniture", "units", 36, 5, 22000, "Staff room", "Ikeja Furniture Works"},
      {"Bunsen burners", "Laboratory & Science", "units", 18, 6, 9500, "Chemistry lab", "Scientific Supplies Nig. Ltd"},
      {"Microscopes", "Laboratory & Science", "units", 4, 5, 145000, "Biology lab", "Scientific Supplies Nig. Ltd"},
      {"Dilute hydrochloric acid", "Laboratory & Science", "litres", 0, 4, 6500, "Chemistry lab",
       "Scientific Supplies Nig. Ltd"},
      {"Desktop computers", "IT & Electronics", "units", 30, 4, 320000, "Computer room", "Computer Village, Ikeja"},
      {"Projector", "IT & Electronics", "units", 3, 1, 410000, "Assembly hall", "Slot Systems"},
      {"Footballs", "Sports Equipment", "units", 14, 6, 12000, "Sports store", "Lagos Sports Hub"},
      {"Relay batons", "Sports Equipment", "units", 8, 4, 3500, "Sports store", "Lagos Sports Hub"},
      {"School uniform (primary, size 8)", "Uniforms & Apparel", "sets", 25, 10, 9000, "Bursary store", "Aba Garments"},
      {"Sports wear (house colours)", "Uniforms & Apparel", "sets", 6, 10, 7500, "Bursary store", "Aba Garments"},
      {"A4 paper", "Office & Stationery", "reams", 48, 20, 5800, "Admin office", "Stationery World"},
      {"Exercise books (40 leaves)", "Office & Stationery", "cartons", 9, 5, 28000, "Admin office", "Stationery World"},
      {"Printer toner", "Office & Stationery", "units", 2, 3, 42000, "Admin office", "Slot Systems"},
      {"Generator engine oil", "Facility & Maintenance", "litres", 20, 8, 4800, "Generator house",
       "Mobil Filling Station"},
      {"Ceiling fans", "Facility & Maintenance", "units", 11, 4, 27000, "Maintenance store", "Alaba Electricals"},
      {"Fluorescent tubes", "Facility & Maintenance", "units", 40, 15, 1800, "Maintenance store", "Alaba Electricals"},
      {"Whiteboards", "Classroom Furniture", "units", 5, 2, 35000, "Maintenance store", "Ikeja Furniture Works"},
      {"Basic Science for Primary Schools 4", "Textbooks", "copies", 33, 15, 3800, "Library store",
       "Macmillan Nigeria"},
      {"Old typewriters", "Office & Stationery", "units", 3, 0, 0, "Admin office", ""}};
  for (size_t i = 0; i < items.size(); ++i) {
    auto& it = items[i];
    // Disposal cannot be told from the numbers, so it is tied to this exact name; renaming the row
    // in the list would make it ordinary stock.
    bool disposed = it.name == "Old typewriters";
    // The order of the tests matters. The typewriters, 3 with a threshold of 0, would otherwise
    // count as in stock, and a quantity of 0 would count as low stock. A quantity equal to the
    // threshold is already low.
    std::string status = disposed           ? "disposed"
                         : it.qty == 0      ? "out_of_stock"
                         : it.qty <= it.min ? "low_stock"
                                            : "in_stock";
    // Begins as an empty array so that an item without movements still stores a list and not null.
    // The movements are history only and do not alter the quantity typed in the plan.
    json moves = json::array();
    if (!disposed && R.chance(60))
      moves.push_back({{"date", S.at(R.range(-60, 10))},
                       {"type", "restock"},
                       {"quantity", R.range(5, 40)},
                       {"note", "Delivered by " + it.supplier}});
    // Restocks fall on days -60 to 10 and issues on days 11 to 70, so when an item has both, the
    // list is in date order.
    if (!disposed && R.chance(50))
      moves.push_back({{"date", S.at(R.range(11, 70))},
                       {"type", "issue"},
                       {"quantity", R.range(1, 6)},
                       {"issuedTo", staffDoc(R.pick(teachers))["firstName"].get<std::string>() + " " +
                                        staffDoc(R.pick(teachers))["surname"].get<std::string>()},
                       {"note", ""}});
    S.put("inventory", {{"itemName", it.name},
                        {"category", it.category},
                        {"quantity", it.qty},
                        {"minThreshold", it.min},
                        {"unit", it.unit},
                        {"unitCost", it.cost},
                        {"location", it.location},
                        {"supplier", it.supplier},
                        {"status", status},
                        {"movements", moves},
                        {"school", S.school},
                        {"createdAt", S.at(-R.range(10, 200))}});
  }

  finishFinanceDemo(store);
  seedFormMasterHistory(store);
  // Has to follow the sessions, terms, classes, allocations and students, all of which it reads.
  // It also adds allocations for last session's third term, so from here on the collection covers
  // two sessions.
  seedScoreSheets(store);
  seedAdmissions(store);
  seedAttendance(store);
  // Index 16 is JSS1 A, the demo teacher's own class. A class inserted before it in the plan would
  // shift this.
  seedNotifications(store, {S.school, directorId, demoTeacher, classIds[16], kDemoFileBase});
  seedTimetables(store);
  seedSettings(store, S.school);
  seedCalendar(store);
  finishBranchDemo(store);
  seedComplaints(store);
  seedActivityLogs(store);
  // Ends the transaction opened at the top, so the seeders called above must not open or close one
  // of their own around it.
  store.commit();
}

}  // namespace sbx
