// The sandbox's write handlers with any body: a demo school in a temporary database, the
// director's token, and the input's first byte choosing the write. Whatever the body, the answer
// is a 2xx or a 4xx with a message: a 500 (a handler tripping over a value) is a fault.
#include <sodium.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "api.h"
#include "seed.h"

namespace {

// One seeded school with an Api over it, and the ids that let the target's paths name records that
// exist. Members are destroyed in reverse order, so api goes before the auth, store, faults and
// opt it was built with; keep it declared after them.
struct School {
  std::string dir;
  sbx::Options opt;
  std::unique_ptr<sbx::Store> store;
  std::unique_ptr<sbx::Auth> auth;
  sbx::Faults faults;
  std::unique_ptr<sbx::Api> api;
  std::string token, studentId, staffId, expenseId, itemId, allocationId, resultId;
  std::string sessionId, termId, classId, subjectId, cycleId, applicantId, eventId, noticeId;

  School() {
    // sodium_init gives 1 when the library is already initialised, so only a negative result is a
    // failure.
    if (sodium_init() < 0) abort();
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array, and dir is
    // taken from it only afterwards.
    char tmpl[] = "/tmp/zenlora-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    dir = tmpl;
    store = std::make_unique<sbx::Store>(dir + "/db.sqlite");
    auth = std::make_unique<sbx::Auth>(*store, 3600, 3600);
    {
      // The block lets go of the lock once seeding is done, before the same mutex is locked again
      // further down.
      std::lock_guard lk(store->mu);
      sbx::seedDemo(*store, *auth, opt);
    }
    api = std::make_unique<sbx::Api>(*store, *auth, faults, opt);
    sbx::registerAuthRoutes(*api);
    sbx::registerReadRoutes(*api);
    sbx::registerStudentRoutes(*api);
    sbx::registerStaffRoutes(*api);
    sbx::registerFinanceRoutes(*api);
    sbx::registerResultRoutes(*api);
    sbx::registerAcademicRoutes(*api);
    sbx::registerAttendanceRoutes(*api);
    sbx::registerAdmissionRoutes(*api);
    sbx::registerSettingsRoutes(*api);
    sbx::registerBranchRoutes(*api);
    sbx::registerComplaintRoutes(*api);
    sbx::registerTimetableRoutes(*api);
    sbx::registerCalendarRoutes(*api);
    sbx::registerNotificationRoutes(*api);
    // Held to the end of the constructor, over the token's transaction and every id read below.
    std::lock_guard lk(store->mu);
    // The loop runs through all staff without stopping: with several directors the last one's
    // token stays, while staffId keeps the first teacher found.
    for (auto& id : store->coll("staff").order) {
      const auto& s = store->get("staff", id);
      if (sbx::str(s, "staffType") == "director") {
        store->begin();
        token = auth->issue(id).access;
        store->commit();
      } else if (staffId.empty() && sbx::str(s, "staffType") == "teacher") {
        staffId = id;
      }
    }
    // front() needs a list that is not empty, so the demo seed must put at least one record in
    // each collection named here.
    studentId = store->coll("students").order.front();
    expenseId = store->coll("expenses").order.front();
    itemId = store->coll("inventory").order.front();
    allocationId = store->coll("allocations").order.front();
    resultId = store->coll("results").order.front();
    sessionId = store->coll("sessions").order.front();
    termId = store->coll("terms").order.front();
    classId = store->coll("classes").order.front();
    subjectId = store->coll("subjects").order.front();
    cycleId = store->coll("admissionCycles").order.front();
    applicantId = store->coll("applicants").order.front();
    eventId = store->coll("calendar").order.front();
    noticeId = store->coll("notifications").order.front();
  }
  // Runs at normal process exit, since the only School is a static. abort() skips static
  // destructors, so a run that ends in a finding leaves its folder in /tmp.
  ~School() { std::filesystem::remove_all(dir); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first call and shared by all later ones, so an input can meet records that
  // earlier inputs changed.
  static School school;
  // data[0] and size - 1 below both need at least one byte.
  if (size == 0) return 0;
  const std::pair<const char*, std::string> writes[] = {
      {"POST", "/student/create"},
      {"POST", "/student/bulk-create"},
      {"PUT", "/student/update/" + school.studentId},
      {"POST", "/student/promote"},
      {"POST", "/student/graduate"},
      {"POST", "/staff/create"},
      {"POST", "/staff/bulk-create"},
      {"PUT", "/staff/" + school.staffId},
      {"POST", "/schoolfees/create"},
      {"POST", "/expenses"},
      {"PUT", "/expenses/" + school.expenseId},
      {"PATCH", "/expenses/reject/" + school.expenseId},
      {"POST", "/inventory"},
      {"PUT", "/inventory/" + school.itemId},
      {"PATCH", "/inventory/" + school.itemId + "/restock"},
      {"PATCH", "/inventory/" + school.itemId + "/issue"},
      {"POST", "/result/add-assignment/" + school.allocationId},
      {"POST", "/result/generate-result"},
      {"PATCH", "/result/" + school.resultId + "/primary-details"},
      // Added after the seeds were made: new routes go at the end, so a seed's first byte keeps
      // choosing the write it was made for.
      {"POST", "/session/create"},
      {"PATCH", "/session/deactivate/" + school.sessionId},
      {"POST", "/term"},
      {"PATCH", "/term/" + school.termId},
      {"POST", "/class"},
      {"POST", "/class/bulk"},
      {"PUT", "/class/" + school.classId},
      {"POST", "/teacherClass/assign"},
      {"POST", "/subject"},
      {"PUT", "/subject/update/" + school.subjectId},
      {"POST", "/subject/bulk"},
      {"POST", "/subject-class/create"},
      {"PUT", "/attendance/register"},
      {"POST", "/application"},
      {"PATCH", "/application/" + school.cycleId + "/close"},
      {"PATCH", "/admission/" + school.applicantId + "/status"},
      {"POST", "/timetable/manage"},
      {"POST", "/calendar"},
      {"PUT", "/calendar/" + school.eventId},
      {"POST", "/notification"},
      {"PUT", "/notification/" + school.noticeId},
  };
  // The byte wraps around the 40 entries: 5 and 45 both choose POST /staff/create. Only a byte
  // below the entry count keeps its write when routes are appended; with 41 entries, 45 would
  // choose entry 4.
  const auto& [method, path] = writes[data[0] % (sizeof writes / sizeof writes[0])];
  httplib::Request req;
  req.method = method;
  req.path = "/api/v1" + path;
  req.target = req.path;
  req.headers.emplace("Authorization", "Bearer " + school.token);
  httplib::Response res;
  // The handler is called directly, with no socket between. The body is passed with its length, so
  // NUL bytes stay in it, and a one-byte input sends an empty body.
  school.api->handle(req, res, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  // Successful answers must hold "message" too, quotes included; the text is searched, not parsed,
  // so it may stand at any depth.
  if (res.status >= 500 || res.body.find("\"message\"") == std::string::npos) {
    // Printed before abort() so that the report names the route; at most 300 bytes of the answer
    // are shown.
    fprintf(stderr, "%s %s answered %d: %s\n", method, path.c_str(), res.status, res.body.substr(0, 300).c_str());
    abort();
  }
  return 0;
}
