// The demo school's assessment book: this term's sheets filled, half-filled and empty, last
// session's third term complete for the junior secondary classes, and the results generated from
// them, so report cards can be read and printed at once. A generator of its own keeps the rest of
// the seed as it was.
#include <algorithm>
#include <cstdio>
#include <map>

#include "results.h"

namespace sbx {

namespace {

struct SeedRng {
  uint64_t s = 0x52455355'4c545331ULL;
  uint64_t next() {  // splitmix64
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
  bool chance(int percent) { return range(1, 100) <= percent; }
  // A score on a step of 0.5 between lo and hi.
  double half(int lo, int hi) { return range(lo * 2, hi * 2) / 2.0; }
};

enum class Fill { Complete, CaOnly, FirstCaOnly, Empty };

}  // namespace

void seedScoreSheets(Store& store) {
  SeedRng rng;
  uint32_t clock = 0x68d00000;
  auto id = [&] {
    char buf[32];
    snprintf(buf, sizeof buf, "%08x%016llx", clock++, static_cast<unsigned long long>(rng.next()));
    return std::string(buf, 24);
  };
  auto at = [](int day) { return isoTime(1756713600LL + day * 86400LL); };  // days from 2025-09-01 08:00

  // The current session's active term, and the third term of the session before it.
  std::string curSession, prevSession, curTerm, prevTerm, curName, prevName;
  for (auto& sid : store.coll("sessions").order) {
    const json& s = store.get("sessions", sid);
    if (str(s, "status") == "active") {
      curSession = sid;
      curName = str(s, "session");
    } else if (curSession.empty()) {
      prevSession = sid;
      prevName = str(s, "session");
    }
  }
  for (auto& tid : store.coll("terms").order) {
    const json& t = store.get("terms", tid);
    if (str(t, "session") == curName && str(t, "status") == "active") curTerm = tid;
    if (str(t, "session") == prevName && str(t, "term") == "3rd") prevTerm = tid;
  }
  if (curSession.empty() || curTerm.empty()) return;

  std::map<std::string, std::vector<std::string>> studentsOf;
  for (auto& sid : store.coll("students").order) {
    const json& st = store.get("students", sid);
    if (str(st, "status") == "active") studentsOf[str(st, "class")].push_back(sid);
  }
  auto codeOf = [&](const std::string& classId) { return str(store.get("classes", classId), "code"); };
  auto secondary = [](const std::string& code) { return startsWith(code, "JSS") || startsWith(code, "SSS"); };

  auto fillSheet = [&](const json& alloc, Fill fill, int day) {
    if (fill == Fill::Empty) return;
    std::string stamp = at(day);
    for (auto& sid : studentsOf[str(alloc, "class")]) {
      // A half-filled sheet still misses a few students' first test.
      if (fill == Fill::FirstCaOnly && rng.chance(25)) continue;
      const json& st = store.get("students", sid);
      double ca1 = rng.half(7, 20), ca2 = fill == Fill::FirstCaOnly ? 0 : rng.half(6, 20);
      double exam = fill == Fill::Complete ? rng.range(18, 60) : 0;
      store.insert("assessments", {{"_id", id()},
                                   {"subjectClass", alloc["_id"]},
                                   {"studentId", sid},
                                   {"registrationNumber", st["registrationNumber"]},
                                   {"subject", alloc["subject"]},
                                   {"class", alloc["class"]},
                                   {"session", alloc["session"]},
                                   {"term", alloc["term"]},
                                   {"firstCA", ca1},
                                   {"secondCA", ca2},
                                   {"thirdCA", 0},
                                   {"exam", exam},
                                   {"total", ca1 + ca2 + exam},
                                   {"school", alloc["school"]},
                                   {"createdAt", stamp},
                                   {"updatedAt", stamp}});
    }
    store.insert("scoreSheets",
                 {{"_id", alloc["_id"]}, {"subjectClass", alloc["_id"]}, {"version", stamp}, {"updatedBy", ""}});
  };

  // This term: JSS1 complete, the other secondary sheets at every stage of the term.
  std::vector<std::string> current;
  for (auto& aid : store.coll("allocations").order) {
    const json& a = store.get("allocations", aid);
    if (str(a, "session") == curSession && str(a, "term") == curTerm) current.push_back(aid);
  }
  std::vector<std::string> completeClasses;
  for (auto& aid : current) {
    json a = store.get("allocations", aid);
    std::string code = codeOf(str(a, "class"));
    if (!secondary(code)) continue;
    Fill fill = Fill::Complete;
    if (code != "JSS1") {
      int roll = rng.range(1, 100);
      fill = roll <= 45 ? Fill::CaOnly : roll <= 70 ? Fill::FirstCaOnly : Fill::Empty;
    } else if (std::find(completeClasses.begin(), completeClasses.end(), str(a, "class")) == completeClasses.end()) {
      completeClasses.push_back(str(a, "class"));
    }
    fillSheet(a, fill, rng.range(20, 70));
  }

  // Last session's third term: the junior secondary classes had the same teachers, all sheets complete.
  std::vector<std::string> lastTermClasses;
  if (!prevSession.empty() && !prevTerm.empty()) {
    for (auto& aid : current) {
      const json& a = store.get("allocations", aid);
      std::string cls = str(a, "class");
      if (!startsWith(codeOf(cls), "JSS")) continue;
      json old = a;
      old["_id"] = id();
      old["session"] = prevSession;
      old["term"] = prevTerm;
      old["status"] = "inactive";
      old["createdAt"] = at(-130);
      store.insert("allocations", old);
      fillSheet(old, Fill::Complete, -60);
      if (std::find(lastTermClasses.begin(), lastTermClasses.end(), cls) == lastTermClasses.end())
        lastTermClasses.push_back(cls);
    }
  }

  std::string error;
  auto generate = [&](const std::vector<std::string>& classes, const std::string& session, const std::string& term,
                      int day) {
    for (auto& cls : classes) generateResults(store, cls, session, term, at(day), id, error);
  };
  generate(lastTermClasses, prevSession, prevTerm, -55);
  generate(completeClasses, curSession, curTerm, 100);

  // Comments on the cards, as a class teacher and a head teacher would leave them.
  for (auto& rid : store.coll("results").order) {
    json r = store.get("results", rid);
    double avg = r["academicInfo"].value("average", 0.0);
    r["teacherFeedback"] = avg >= 60   ? "An excellent term. Keep it up."
                           : avg >= 50 ? "A good effort; aim higher next term."
                                       : "Needs to put in more effort.";
    if (str(r, "sessionId") == prevSession)
      r["headTeacherComment"] = avg >= 50 ? "Promoted to the next class." : "Promoted on trial.";
    store.update("results", r);
  }
}

}  // namespace sbx
