// Notices and circulars: school heads publish to the whole school, to students or to staff;
// teachers broadcast to one class. A notice is managed (edited, turned off or on, deleted) by the
// school heads, and a class broadcast also by teachers; nobody here manages a notice sent by the
// service's own administration. A notice's version is its `updatedAt`, changed by every edit and
// state change, so an offline edit based on an older copy is answered 412 with the notice as it is.
// An attachment's address is kept as given: which addresses may be opened is the client's concern.
#include <algorithm>

#include "api.h"
#include "seed.h"
#include "validate.h"
#include "versions.h"

namespace sbx {

namespace {

// These limits are passed to checkFields by readText, so a create and an edit are held to the same
// lengths.
constexpr size_t kHeaderLength = 200;
constexpr size_t kMessageLength = 5000;
constexpr size_t kFileUrlLength = 2000;
// POST does not accept this type, so no notice of this kind can be created through these routes;
// seedNotifications is where one is added. Its value also decides the refusal in manageRefusal.
const char* const kFromAdministration = "admin-to-schools";
const char* const kClassBroadcast = "teacher-to-students";
// The types that address the whole school. POST takes one of these, or the class broadcast, and
// lets only a head use one of these.
const std::vector<std::string> kSchoolAudiences = {"school-to-both", "school-to-students", "school-to-teachers"};

bool isHead(const json& user) { return hasRole(user, kHeadRoles); }
bool isTeacher(const json& user) { return hasRole(user, {"teacher"}); }

// Why the signed-in staff member may not manage the notice, or empty when they may.
std::string manageRefusal(const json& user, const json& notice) {
  // The tests run from the strictest down: the administration's notices first, so that even a head
  // is turned away from them, then heads for everything else, then teachers for class broadcasts.
  // Moving the head test up would open the administration's notices to heads.
  std::string type = str(notice, "notificationType");
  if (type == kFromAdministration) return "Notices from the Zenlora administration cannot be changed by the school.";
  if (isHead(user)) return "";
  if (isTeacher(user) && type == kClassBroadcast) return "";
  return "Only school heads can change this notice.";
}

// The headline and message of a create or edit body, trimmed; an error naming what is wrong.
std::string readText(const json& body, std::string& header, std::string& message) {
  if (!body.is_object()) return "Expected a notice.";
  // Types and lengths are checked before header and message are written, so the caller's strings
  // stay as they were on such an error. The type, target class and file are checked for an edit
  // too, though PUT does not use them.
  if (auto e = checkFields(body, {{"header", FieldType::Text, kHeaderLength},
                                  {"message", FieldType::Text, kMessageLength},
                                  {"notificationType", FieldType::Text, 40},
                                  {"targetClass", FieldType::Text, kIdLength},
                                  {"file", FieldType::Text, kFileUrlLength}});
      !e.empty())
    return e;
  header = str(body, "header");
  message = str(body, "message");
  // Both texts are required on an edit as well as on a create, so an edit sends the full notice
  // text and not just the part that changed.
  if (header.empty()) return "header is required.";
  if (message.empty()) return "message is required.";
  return "";
}

// Trimming the joined name removes the space left by a missing half: "Ada" with no surname gives
// "Ada". With both halves blank the result is empty and the email stands in.
std::string senderName(const json& user) {
  std::string name = trim(str(user, "firstName") + " " + str(user, "surname"));
  return name.empty() ? str(user, "email") : name;
}

}  // namespace

// The handlers hold api by reference, so it must outlive the routes registered here.
void registerNotificationRoutes(Api& api) {
  // This role list is the outer gate for all four routes and lets in heads and teachers. The
  // handlers then narrow it: POST with isHead for school-wide types, the others with
  // manageRefusal.
  Route publishers;
  publishers.roles = kHeadRoles;
  publishers.roles.push_back("teacher");

  api.route(
      "POST", "/notification",
      [&api](Ctx& c) {
        std::string header, message;
        if (auto e = readText(c.body, header, message); !e.empty()) return fail(400, e);
        std::string type = str(c.body, "notificationType");
        // The type is settled before the role is looked at, so an unknown type is answered 400 to
        // heads and teachers alike, and 403 is kept for a valid type the sender may not use.
        bool schoolWide = std::find(kSchoolAudiences.begin(), kSchoolAudiences.end(), type) != kSchoolAudiences.end();
        if (!schoolWide && type != kClassBroadcast)
          return fail(400,
                      "notificationType must be one of school-to-both, school-to-students, school-to-teachers, "
                      "teacher-to-students.");
        if (schoolWide && !isHead(*c.user)) return fail(403, "Only school heads can publish to the whole school.");
        // The sender's name, the account and the school come from the signed-in user and the api,
        // not from the body, so a client cannot set them. Every new notice starts out active.
        json notice = {{"_id", newObjectId()},           {"header", header},       {"message", message},
                       {"notificationType", type},       {"status", "active"},     {"from", senderName(*c.user)},
                       {"fileUrl", str(c.body, "file")}, {"createdBy", c.account}, {"school", api.schoolId()}};
        // A target class is read for a class broadcast alone; one sent along with a school-wide
        // type is ignored. Both refusals here come before the insert, so a failed request stores
        // nothing.
        if (type == kClassBroadcast) {
          std::string cls = str(c.body, "targetClass");
          if (cls.empty()) return fail(400, "A target class is required for class-specific broadcasts.");
          if (!api.store.find("classes", cls)) return fail(404, "Class not found.");
          notice["targetClass"] = cls;
        }
        // touch stamps the notice and its return value becomes createdAt, so creation time and
        // first version come from one call. Since C++17 the right side of an assignment is
        // evaluated first, so touch is done with notice before the createdAt entry is looked up.
        notice["createdAt"] = touch(notice);
        api.store.insert("notifications", notice);
        api.log("notification", "Notice published", header, c);
        // The notice was stored with its plain ids; expand shapes the copy that goes into the
        // answer.
        return ok({{"message", "Notification sent"}, {"data", api.expand("notifications", notice)}});
      },
      publishers);

  api.route(
      "PUT", "/notification/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("notifications", c.var("id"));
        if (!cur) return fail(404, "Notice not found.");
        // Permission is checked before the body, so someone who may not manage the notice gets 403
        // whatever they sent.
        if (auto why = manageRefusal(*c.user, *cur); !why.empty()) return fail(403, why);
        std::string header, message;
        if (auto e = readText(c.body, header, message); !e.empty()) return fail(400, e);
        // The staleness check must come before any change. The callback describes the notice as
        // stored, which the client needs to sort out its conflict.
        if (auto stale = staleRecord(c, *cur, [&] { return api.expand("notifications", *cur); })) return *stale;
        // The edit is made on a copy, and update puts it in the store once it is complete. Type,
        // status, target class, attachment and sender keep their stored values, even if the body
        // names others.
        json notice = *cur;
        notice["header"] = header;
        notice["message"] = message;
        touch(notice);
        api.store.update("notifications", notice);
        api.log("notification", "Notice edited", header, c);
        return ok({{"message", "Notification updated"}, {"data", api.expand("notifications", notice)}});
      },
      publishers);

  api.route(
      "PATCH", "/notification/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("notifications", c.var("id"));
        if (!cur) return fail(404, "Notice not found.");
        if (auto why = manageRefusal(*c.user, *cur); !why.empty()) return fail(403, why);
        // The new status comes from the query string, not the body, and must be one of the two
        // exact words.
        std::string status = c.q("status");
        if (status != "active" && status != "inactive") return fail(400, "status must be active or inactive.");
        if (auto stale = staleRecord(c, *cur, [&] { return api.expand("notifications", *cur); })) return *stale;
        json notice = *cur;
        // Asking for the status the notice already has succeeds without a write: no new version
        // and no log entry. An unneeded touch would make other clients' offline copies stale for
        // nothing.
        if (str(notice, "status") != status) {
          notice["status"] = status;
          touch(notice);
          api.store.update("notifications", notice);
          api.log("notification", status == "active" ? "Notice turned on" : "Notice turned off", str(notice, "header"),
                  c);
        }
        return ok({{"message", "Notification status updated"}, {"data", api.expand("notifications", notice)}});
      },
      publishers);

  api.route(
      "DELETE", "/notification/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("notifications", c.var("id"));
        if (!cur) return fail(404, "Notice not found.");
        if (auto why = manageRefusal(*c.user, *cur); !why.empty()) return fail(403, why);
        // The headline is copied while the record still exists, because the log entry is written
        // after the removal and cur must not be read by then.
        std::string header = str(*cur, "header");
        api.store.remove("notifications", c.var("id"));
        api.log("notification", "Notice deleted", header, c);
        return ok({{"message", "Notification deleted"}, {"data", nullptr}});
      },
      publishers);
}

// The staff named in who must already be in the store, since their names are looked up while the
// notices are built.
void seedNotifications(Store& store, const NoticeSeed& who) {
  auto nameOf = [&](const std::string& sid) {
    const json& d = store.get("staff", sid);
    return str(d, "firstName") + " " + str(d, "surname");
  };
  // Ids of their own, so the rest of the demo keeps its ids whatever is added here.
  uint64_t n = 0;
  // Eight fixed characters and a counter padded to 16 hex digits make the 24 characters of an id.
  // The first is 6a0e0000 followed by fifteen zeros and a 1. The ids follow list order, so
  // inserting a notice in the middle shifts the ids after it.
  auto id = [&] {
    char buf[32];
    snprintf(buf, sizeof buf, "6a0e0000%016llx", static_cast<unsigned long long>(++n));
    return std::string(buf, 24);
  };
  // A fixed moment: day offset from 2025-09-01 08:00 UTC, at 08:00 + 7 h.
  auto at = [](int day) { return isoTime(1756713600LL + day * 86400LL + 420 * 60LL); };
  struct Notice {
    std::string header, message, type;
    int day;
    std::string file;  // the attachment's name under the demo school's file address, or none
  };
  // Sender, target class and creator are not listed here; the loop below derives them from the
  // type.
  const std::vector<Notice> notices = {
      {"Welcome back to the 2025/2026 session",
       "We welcome all pupils, students and staff to the new session. Lessons begin promptly at 7:45 am.",
       "school-to-both", 7, ""},
      {"PTA general meeting",
       "The first PTA meeting of the session holds on Saturday, 27 September 2025 at 10:00 am in the assembly hall.",
       "school-to-all", 16, "pta-meeting-agenda.pdf"},
      {"First-term CA scores due",
       "Teachers should enter all first CA scores on the portal before Friday, 17 October 2025.", "school-to-teachers",
       30, ""},
      {"Mid-term break",
       "Mid-term break runs from Thursday, 23 October to Monday, 27 October 2025. School resumes on Tuesday.",
       "school-to-students", 45, ""},
      {"Inter-house sports",
       "The inter-house sports competition holds on 14 November 2025 at the Ikeja campus field. Parents are welcome.",
       "school-to-both", 60, "inter-house-sports-programme.pdf"},
      {"JSS1 A: Mathematics assignment",
       "Complete exercise 4.3 (page 58) of New General Mathematics and submit on Monday.", "teacher-to-students", 52,
       "jss1-maths-exercise-4-3.pdf"},
      {"Fee payment reminder",
       "First-term fees were due on 17 October 2025. Please pay outstanding balances at the bursary.",
       "school-to-students", 50, ""},
      {"Portal maintenance",
       "The school portal will be unavailable on Sunday, 9 November 2025 from 1 am to 5 am for maintenance.",
       "admin-to-schools", 64, ""},
      {"Staff meeting",
       "All teaching staff should attend a short meeting in the staff room on Wednesday after dismissal.",
       "school-to-teachers", 70, ""},
      {"First-term examination timetable",
       "The first-term examinations begin on Monday, 1 December 2025. The timetable is on the notice board.",
       "school-to-both", 78, "first-term-examination-timetable.pdf"}};
  for (auto& nt : notices) {
    std::string when = at(nt.day);
    // Both timestamps get the same moment, so a seeded notice reads as not yet edited. The sender
    // follows the type: a support name for the administration, the teacher for a class broadcast,
    // the director for the rest.
    json d = {{"_id", id()},
              {"header", nt.header},
              {"message", nt.message},
              {"notificationType", nt.type},
              {"status", "active"},
              {"from", nt.type == kFromAdministration ? "Zenlora Support"
                       : nt.type == kClassBroadcast   ? nameOf(who.teacher)
                                                      : nameOf(who.director)},
              {"fileUrl", nt.file.empty() ? "" : who.fileBase + nt.file},
              {"school", who.school},
              {"createdAt", when},
              {"updatedAt", when}};
    // A class broadcast gets its class and its teacher, and other school notices get the director.
    // A notice from the administration has no createdBy, as no staff account wrote it.
    if (nt.type == kClassBroadcast) {
      d["targetClass"] = who.targetClass;
      d["createdBy"] = who.teacher;
    } else if (nt.type != kFromAdministration) {
      d["createdBy"] = who.director;
    }
    store.insert("notifications", d);
  }
}

}  // namespace sbx
