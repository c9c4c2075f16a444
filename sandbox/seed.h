// The demo school: deterministic, so two sandboxes started with it hold the same records.
#pragma once
#include "api.h"

namespace sbx {
void seedDemo(Store& store, Auth& auth, const Options& opt);
// The money and stock records' finishing touches: versions, the school's crest, demo references.
void finishFinanceDemo(Store& store);
// The form masters' history of the demo school's arms (in academics.cpp).
void seedFormMasterHistory(Store& store);
// The admission cycles and their applicants (in admissions_seed.cpp).
void seedAdmissions(Store& store);
// A month of class registers (in attendance.cpp).
void seedAttendance(Store& store);
// The notices of the term, some with attachments (in notifications.cpp).
struct NoticeSeed {
  std::string school, director, teacher, targetClass;
  std::string fileBase;  // where the demo school's attached files are addressed
};
void seedNotifications(Store& store, const NoticeSeed& who);
// A week of timetables for every class this term (in timetable.cpp).
void seedTimetables(Store& store);
// Versions of the settings records and the demo's settlement account (in settings.cpp).
void seedSettings(Store& store, const std::string& school);
// A school year's calendar of events (in calendar.cpp).
void seedCalendar(Store& store);
// The campuses' first versions (in branches.cpp).
void finishBranchDemo(Store& store);
// Tickets in both directions (in complaints.cpp).
void seedComplaints(Store& store);
// A year of activity logs (in logs.cpp).
void seedActivityLogs(Store& store);
}  // namespace sbx
