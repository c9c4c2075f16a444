// The /api/v1 surface: routing, authentication, role checks, idempotent writes, read caching.
#pragma once
#include <httplib.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "auth.h"
#include "faults.h"
#include "store.h"

namespace sbx {

struct Options {
  int port = 8787;
  int controlPort = -1;  // -1: port + 1 when --faults is given
  std::string db;        // empty: a temporary file removed at exit
  std::string seed;      // "demo" or empty
  int64_t tokenTtl = 3600;
  int64_t refreshTtl = 30 * 24 * 3600;
  bool faults = false;
  bool verbose = false;
  // Local demo accounts (loopback only). Documented in sandbox/README.md.
  std::string demoPassword = "Zenlora@2025";
  std::string directorEmail = "director@crestwood.sch.ng";
  std::string teacherEmail = "teacher@crestwood.sch.ng";
};

struct Reply {
  Reply() = default;
  Reply(int s, json b, std::shared_ptr<const std::string> r = nullptr)
      : status(s), body(std::move(b)), raw(std::move(r)) {}
  int status = 200;
  json body;
  std::shared_ptr<const std::string> raw;  // already serialised body (cached reads), or a file's bytes
  std::string contentType;                 // empty: JSON
  std::vector<std::pair<std::string, std::string>> headers;
};

Reply ok(json body);
Reply fail(int status, const std::string& message);

struct Ctx {
  const httplib::Request& req;
  std::vector<std::string> seg;  // path segments below /api/v1
  std::map<std::string, std::string> vars;
  const json* user = nullptr;  // the signed-in staff record
  std::string account;
  json body;
  std::string bearer;
  const std::string* raw = nullptr;   // the body as sent, on routes that read it themselves
  const std::string* sent = nullptr;  // the body as sent, on every write (nulls are dropped from `body`)

  std::string q(const char* name) const { return req.has_param(name) ? trim(req.get_param_value(name)) : ""; }
  const std::string& var(const char* name) const { return vars.at(name); }
};

using Handler = std::function<Reply(Ctx&)>;

struct Route {
  std::string method;
  std::vector<std::string> pattern;  // segments; "{name}" captures one segment
  Handler handler;
  bool isPublic = false;
  bool cacheable = false;  // answer depends only on path, query and data
  bool duringPasswordChange = false;
  bool locksItself = false;        // public routes that do slow work (password checks) outside the store lock
  bool mutates = false;            // a GET that changes state (token refresh): runs as a writer
  std::vector<std::string> roles;  // empty: any signed-in staff member
  bool multipart = false;          // takes a multipart/form-data body, read by the handler from `raw`
};

// Role sets used by the checks.
extern const std::vector<std::string> kHeadRoles;
extern const std::vector<std::string> kManagementRoles;
bool hasRole(const json& staff, const std::vector<std::string>& roles);

class Api {
 public:
  Api(Store& store, Auth& auth, Faults& faults, const Options& opt);

  void route(const std::string& method, const std::string& path, Handler h, Route extra = {});
  // `body` is the request's body as read (the library's, or one read by the caller within limits).
  void handle(const httplib::Request& req, httplib::Response& res, const std::string& body);
  void handle(const httplib::Request& req, httplib::Response& res) { handle(req, res, req.body); }
  // Runs before a request's body is read: refuses requests whose token is missing or unknown
  // (and bodies of a kind this API never reads), so such a body is never taken in.
  // True when it has answered.
  bool screen(const httplib::Request& req, httplib::Response& res);

  // Helpers for the route modules.
  Store& store;
  Auth& auth;
  const Options& opt;
  json expand(const std::string& coll, const json& doc, int depth = 3);
  // Equality filters: query parameter, record field.
  using Filters = std::vector<std::pair<std::string, std::string>>;
  std::vector<const json*> matching(const std::string& coll, const Ctx& c, const Filters& filters);
  std::vector<json> select(const std::string& coll, const Ctx& c, const Filters& filters);
  // Paging of a filtered list: `page` from 1, `limit` (all when absent).
  struct Window {
    size_t from, to;  // the records of the page asked for
    json figures;     // page, limit, totalItems, totalPages
  };
  Window window(size_t total, const Ctx& c);
  json page(std::vector<json>& items, const Ctx& c);
  // A whole list answer, {message, pagination, listField: records, data: figures unless the list
  // is itself `data`}, written straight to text: what `select`, `page` and serialising would give.
  Reply listAnswer(const std::string& coll, const Ctx& c, const Filters& filters, const std::string& message,
                   const std::string& listField);
  json staffPublic(const json& staff, bool withSchool);
  void log(const std::string& module, const std::string& action, const std::string& details, const Ctx& c,
           bool success = true);
  std::string schoolId();

 private:
  Faults& faults_;
  std::vector<Route> routes_;
  std::mutex cacheMu_;  // guards cache_
  std::map<std::string, std::pair<uint64_t, std::shared_ptr<const std::string>>> cache_;
  const Route* match(const std::string& method, const std::vector<std::string>& seg,
                     std::map<std::string, std::string>& vars, bool& pathKnown);
  Reply dispatch(const httplib::Request& req, const std::string& sub, const std::string& body);
};

void registerAuthRoutes(Api& api);
void registerReadRoutes(Api& api);
void registerStudentRoutes(Api& api);
void registerStaffRoutes(Api& api);
void registerFinanceRoutes(Api& api);
void registerResultRoutes(Api& api);
void registerAcademicRoutes(Api& api);
void registerAdmissionRoutes(Api& api);
void registerAttendanceRoutes(Api& api);
void registerUploadRoutes(Api& api);
void registerSettingsRoutes(Api& api);
void registerNotificationRoutes(Api& api);
void registerTimetableRoutes(Api& api);
void registerCalendarRoutes(Api& api);
void registerBranchRoutes(Api& api);
void registerComplaintRoutes(Api& api);
void registerActivityLogRoutes(Api& api);

}  // namespace sbx
