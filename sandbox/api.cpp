/*
 * Takes an HTTP request from address to answer and gives route handlers their tools for lists and
 * references. `handle` deals with paths outside the API and with injected faults, then `dispatch`
 * finds the route, takes the writer lock or a reading, checks token and role, reads the body,
 * looks for a kept answer and runs the handler. For lists, `matching` filters, `window` pages and
 * `expand` puts records in place of identifiers. Routes must all be registered before serving
 * starts, because `match` walks the table without a lock and hands out pointers into it.
 */
#include "api.h"

#include "body.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace sbx {

// Entries must be lower case: `hasRole` lowers the staff member's side of the comparison and takes
// these as written.
const std::vector<std::string> kHeadRoles = {"director", "principal", "head-master", "head-mistress"};
const std::vector<std::string> kManagementRoles = {"director", "principal", "head-master", "head-mistress",
                                                   "admin-officer"};

// Gathers the names a staff record answers to, then looks for one in `roles`. A staffType of
// "Teacher" with the permission "Admin-Officer" gives {"teacher", "admin-officer"}, which passes
// kManagementRoles but not kHeadRoles. An empty `roles` gives false, so a caller for whom empty
// means "anyone" must test for that first, as `dispatch` does.
bool hasRole(const json& staff, const std::vector<std::string>& roles) {
  if (!staff.is_object()) return false;
  std::vector<std::string> mine = {lower(str(staff, "staffType"))};
  if (staff.value("isUniversalDirector", false)) mine.push_back("director");
  // Permissions widen the staffType and never replace it; entries that are not strings are passed
  // over.
  if (auto p = staff.find("permissions"); p != staff.end() && p->is_array())
    for (auto& r : *p)
      if (r.is_string()) mine.push_back(lower(r.get<std::string>()));
  for (auto& m : mine)
    for (auto& r : roles)
      if (m == r) return true;
  return false;
}

Reply ok(json body) { return Reply{200, std::move(body), nullptr}; }
Reply fail(int status, const std::string& message) { return Reply{status, {{"message", message}}, nullptr}; }

namespace {

struct Ref {
  std::string path;                 // field, or "list[].field"
  std::string target;               // collection
  std::vector<std::string> fields;  // projection; empty keeps the whole record
  bool topOnly = false;             // not expanded inside an expanded record
};

const std::vector<std::string> kStaffRef = {"_id",     "firstName", "otherName",   "surname", "email",
                                            "staffId", "staffType", "phoneNumber", "gender"};

// Built on the first call and unchanged afterwards, so pointers to its entries stay good;
// `listAnswer` uses them as map keys. A collection with no entry here is returned by `expand` as
// it stands.
const std::map<std::string, std::vector<Ref>>& refs() {
  static const std::map<std::string, std::vector<Ref>> r = {
      {"students",
       {{"class", "classes", {"_id", "code", "subclass", "name", "section"}},
        {"section", "sections", {"_id", "name"}}}},
      {"classes",
       {{"section", "sections", {"_id", "name"}},
        {"createdBy", "staff", kStaffRef, true},
        {"formMaster", "staff", kStaffRef, true}}},
      {"subjects", {{"section", "sections", {"_id", "name"}}, {"createdBy", "staff", kStaffRef, true}}},
      {"allocations",
       {{"subject", "subjects", {"_id", "subjectName", "subjectCode"}},
        {"class", "classes", {"_id", "code", "subclass", "name", "section"}},
        {"teacher", "staff", kStaffRef},
        {"session", "sessions", {"_id", "session"}},
        {"term", "terms", {"_id", "term"}}}},
      {"staff",
       {{"classAssign[].class", "classes", {"_id", "code", "subclass", "name"}},
        {"subjectAssign[].subject", "subjects", {"_id", "subjectName", "subjectCode"}}}},
      {"teacherClasses",
       {{"class", "classes", {"_id", "code", "subclass", "name", "section"}},
        {"teacher", "staff", kStaffRef},
        {"session", "sessions", {"_id", "session"}},
        {"term", "terms", {"_id", "term", "session"}}}},
      {"sessions", {{"createdBy", "staff", kStaffRef, true}}},
      {"terms", {{"createdBy", "staff", kStaffRef, true}}},
      {"sections", {{"createdBy", "staff", kStaffRef, true}}},
      {"complaints", {{"senderId", "staff", kStaffRef}}},
      {"notifications", {{"targetClass", "classes", {"_id", "code", "subclass", "name", "className"}}}},
      {"schoolFees",
       {{"session", "sessions", {"_id", "session"}},
        {"term", "terms", {"_id", "term", "session"}},
        {"section", "sections", {"_id", "name"}}}},
      {"transactions",
       {{"studentId", "students", {"_id", "firstName", "middleName", "lastName", "registrationNumber", "class"}},
        {"schoolFeesId", "schoolFees", {}},
        {"recordedBy", "staff", kStaffRef, true}}},
      {"expenses",
       {{"section", "sections", {"_id", "name"}},
        {"term", "terms", {"_id", "term"}},
        {"session", "sessions", {"_id", "session"}},
        {"createdBy", "staff", kStaffRef},
        {"approvedBy", "staff", kStaffRef},
        {"rejectedBy", "staff", kStaffRef}}},
      {"examSettings", {{"term", "terms", {"_id", "term"}}, {"session", "sessions", {"_id", "session"}}}},
      {"activityLogs", {{"userId", "staff", {"_id", "firstName", "otherName", "surname", "staffType"}}}},
      {"branches", {{"branchManager", "staff", kStaffRef}}},
      {"admissionCycles", {{"sessionId", "sessions", {"_id", "session"}}, {"createdBy", "staff", kStaffRef, true}}},
  };
  return r;
}

}  // namespace

// Store, Auth, Faults and Options are held by reference, so all four must outlive the Api.
Api::Api(Store& s, Auth& a, Faults& f, const Options& o) : store(s), auth(a), opt(o), faults_(f) {}

namespace {

// What a reference slot becomes in an expanded record: the target's projection, itself expanded
// one level less deep; the slot unchanged when it names no record.
json resolveRef(Api& api, const Ref& r, const json& slot, int depth) {
  // A null, or a slot that already holds an object, passes through untouched.
  if (!slot.is_string()) return slot;
  const json* target = api.store.find(r.target, slot.get<std::string>());
  if (!target) return slot;  // a dangling reference stays an identifier
  json t;
  if (r.fields.empty()) {
    t = *target;
  } else {
    // Set to an object first, so that a target with none of the wanted fields still gives {} and
    // not null.
    t = json::object();
    // Fields the target lacks are left out, not sent as null.
    for (auto& f : r.fields)
      if (target->contains(f)) t[f] = (*target)[f];
  }
  // Added after the projection, so people carry `lastName` beside `surname` although no projection
  // names it.
  if (r.target == "staff") t["lastName"] = t.value("surname", "");
  // Inner records expand their own references, but not back-references to people.
  json inner = api.expand(r.target, t, depth - 1);
  // `expand` does not look at `topOnly`, so its work on such slots is undone here by taking the
  // identifier back from `t`, which was not changed.
  if (auto sub = refs().find(r.target); sub != refs().end())
    for (auto& sr : sub->second)
      if (sr.topOnly && inner.contains(sr.path) && t.contains(sr.path)) inner[sr.path] = t[sr.path];
  return inner;
}

using Serializer = nlohmann::detail::serializer<json>;

// Appends JSON text to one string; the serializer keeps no state between values.
struct TextOut {
  // Held by reference: the string must outlive this object, and the `+=` calls made outside it
  // land in the same text in order.
  std::string& text;
  Serializer ser;
  explicit TextOut(std::string& t)
      : text(t), ser(nlohmann::detail::output_adapter<char>(t), ' ', json::error_handler_t::replace) {}
  // Compact and without ASCII escaping, the same settings `handle` uses for a body, so both ways
  // of answering give the same form of text. Bytes that are not valid UTF-8 are replaced where the
  // default handler would throw.
  void value(const json& v) { ser.dump(v, false, false, 0); }
  void key(const std::string& k) {
    // Goes through the serializer so that quotes and control characters in a key are escaped.
    value(json(k));
    text += ':';
  }
};

}  // namespace

json Api::expand(const std::string& coll, const json& doc, int depth) {
  auto it = refs().find(coll);
  // The depth test is what ends a chain of references, including one that leads back to its own
  // collection.
  if (it == refs().end() || depth <= 0 || !doc.is_object()) return doc;
  // Works on a copy: `doc` is often a record inside the store and must keep its identifiers.
  json out = doc;
  for (auto& r : it->second) {
    auto br = r.path.find("[].");
    if (br == std::string::npos) {
      if (out.contains(r.path)) out[r.path] = resolveRef(*this, r, out[r.path], depth);
    } else {
      // For "classAssign[].class" the marker is at 11, so the list is "classAssign" and the field,
      // from 14 on, is "class". Each object in the list has that one field resolved.
      std::string list = r.path.substr(0, br), field = r.path.substr(br + 3);
      if (out.contains(list) && out[list].is_array())
        for (auto& e : out[list])
          if (e.is_object() && e.contains(field)) e[field] = resolveRef(*this, r, e[field], depth);
    }
  }
  return out;
}

// Returns pointers to the records themselves, in collection order, not copies. Use them only while
// the lock or reading taken in `dispatch` is held.
std::vector<const json*> Api::matching(const std::string& coll, const Ctx& c, const Filters& filters) {
  std::vector<std::pair<std::string, std::string>> active;
  for (auto& [param, field] : filters) {
    // An absent or blank parameter switches its filter off; the filters left must all hold.
    std::string v = c.q(param.c_str());
    if (!v.empty()) active.emplace_back(field, lower(v));
  }
  std::vector<const json*> out;
  auto& col = store.coll(coll);
  for (auto& id : col.order) {
    const json& d = col.byId.at(id);
    bool pass = true;
    for (auto& [field, v] : active) {
      auto f = d.find(field);
      // A record without the field fails the filter, whatever value was asked for.
      if (f == d.end()) {
        pass = false;
        break;
      }
      // Values that are not strings are compared by their JSON text, so ?active=true matches a
      // boolean true and ?level=3 the number 3.
      std::string have = f->is_string() ? f->get<std::string>() : f->dump();
      if (lower(have) != v) {
        pass = false;
        break;
      }
    }
    if (pass) out.push_back(&d);
  }
  return out;
}

std::vector<json> Api::select(const std::string& coll, const Ctx& c, const Filters& filters) {
  std::vector<json> out;
  for (const json* d : matching(coll, c, filters)) out.push_back(expand(coll, *d));
  return out;
}

Api::Window Api::window(size_t total, const Ctx& c) {
  // Clamped before any arithmetic: (page - 1) * limit must not overflow for any page asked.
  const long limit = clampedNumber(c.q("limit"), 0, 2000, 0);
  const long pg = clampedNumber(c.q("page"), 1, 1000000000, 1);
  // Without a limit the window stays at the whole list, whichever page was asked for.
  Window w{0, total, {}};
  if (limit > 0) {
    // With 45 records, limit 20 and page 3, `from` is 40 and `to` is 45. Page 9 would start at
    // 160, which is cut to 45, so a page past the end is empty and not an error.
    w.from = std::min(total, static_cast<size_t>((pg - 1) * limit));
    w.to = std::min(total, w.from + static_cast<size_t>(limit));
  }
  // Rounds up: 45 records at 20 a page give (45 + 19) / 20 = 3.
  long pages = limit > 0 ? static_cast<long>((total + limit - 1) / limit) : 1;
  // The page is reported as asked, even past the end. With no limit the figure shown is the total,
  // and an empty list still counts as one page.
  w.figures = {{"page", pg},
               {"limit", limit > 0 ? limit : static_cast<long>(total)},
               {"totalItems", total},
               {"totalPages", std::max(1L, pages)}};
  return w;
}

// Cuts `items` down in place to the page asked for and returns the figures. The kept records are
// moved, so no other copy of them is made.
json Api::page(std::vector<json>& items, const Ctx& c) {
  Window w = window(items.size(), c);
  if (w.from != 0 || w.to != items.size())
    items = std::vector<json>(std::make_move_iterator(items.begin() + w.from),
                              std::make_move_iterator(items.begin() + w.to));
  return w.figures;
}

Reply Api::listAnswer(const std::string& coll, const Ctx& c, const Filters& filters, const std::string& message,
                      const std::string& listField) {
  auto docs = matching(coll, c, filters);
  Window w = window(docs.size(), c);
  json beside = {{"message", message}, {"pagination", w.figures}};
  if (listField != "data") beside["data"] = w.figures;

  // The records go straight into the answer's text, each as `expand` gives it; a reference that
  // the list repeats (the same class on every student) is expanded once.
  auto text = std::make_shared<std::string>();
  // A rough size per record, to spare most regrowth; the string still grows if records are longer.
  text->reserve(512 * (w.to - w.from) + 256);
  TextOut out(*text);
  *text += '{';
  // The comma after each member is right because the list field is written last.
  for (auto& [k, v] : beside.items()) {
    out.key(k);
    out.value(v);
    *text += ',';
  }
  out.key(listField);
  *text += '[';
  const std::vector<Ref>* rs = nullptr;
  if (auto it = refs().find(coll); it != refs().end()) rs = &it->second;
  // Keyed by reference entry as well as identifier, since two fields may name the same record with
  // different projections. The value is finished JSON text, ready to append.
  std::map<std::pair<const Ref*, std::string>, std::string> resolved;
  for (size_t i = w.from; i < w.to; ++i) {
    const json& d = *docs[i];
    if (i != w.from) *text += ',';
    if (!rs || !d.is_object()) {
      out.value(d);
      continue;
    }
    *text += '{';
    bool firstField = true;
    for (auto& [k, v] : d.items()) {
      if (!firstField) *text += ',';
      firstField = false;
      out.key(k);
      const Ref* direct = nullptr;
      bool inList = false;
      // A field is either a reference itself (path "class") or a list holding some (path
      // "classAssign[].class" for the key "classAssign").
      for (auto& r : *rs) {
        if (r.path == k)
          direct = &r;
        else if (startsWith(r.path, k + "[]."))
          inList = true;
      }
      // Slots that are not strings go to the plain branch, which matches `resolveRef` returning
      // them unchanged.
      if (direct && v.is_string()) {
        auto [slot, fresh] = resolved.try_emplace({direct, v.get<std::string>()});
        if (fresh) {
          TextOut one(slot->second);
          // The 3 must stay equal to the default depth of `expand`, or this answer would differ
          // from what `select` gives.
          one.value(resolveRef(*this, *direct, v, 3));
        }
        *text += slot->second;
      } else if (inList) {
        // Wraps the one field in a small record so that `expand` resolves the list inside it
        // without copying the rest of the document.
        out.value(expand(coll, json{{k, v}})[k]);
      } else {
        out.value(v);
      }
    }
    *text += '}';
  }
  *text += "]}";
  return Reply{200, nullptr, std::move(text)};
}

json Api::staffPublic(const json& staff, bool withSchool) {
  json s = expand("staff", staff);
  // Set even when the stored record lacks it, so the client gets a plain true or false.
  s["passwordUpdateRequired"] = staff.value("passwordUpdateRequired", false);
  if (withSchool)
    if (const json* school = store.find("schools", str(staff, "school"))) s["school"] = *school;
  return s;
}

// The first school in collection order, or an empty string when there is none.
std::string Api::schoolId() {
  auto& c = store.coll("schools");
  return c.order.empty() ? std::string() : c.order.front();
}

// Inserts into the store, so call it from a handler that runs as a writer. Inside the transaction
// of `dispatch`, a handler that throws takes its log entry back with the rest.
void Api::log(const std::string& module, const std::string& action, const std::string& details, const Ctx& c,
              bool success) {
  json e = {{"_id", newObjectId()},
            {"module", module},
            {"action", action},
            {"details", details},
            {"status", success ? "success" : "failed"},
            {"createdAt", isoNow()},
            {"school", schoolId()}};
  // With no signed-in account this is null, which `expand` leaves as it is.
  e["userId"] = c.account.empty() ? json(nullptr) : json(c.account);
  store.insert("activityLogs", e);
}

// Takes flags and roles from `extra`; its method, pattern and handler are overwritten. Adding a
// route may move the table, which invalidates pointers `match` gave out earlier.
void Api::route(const std::string& method, const std::string& path, Handler h, Route extra) {
  extra.method = method;
  extra.pattern = splitPath(path);
  extra.handler = std::move(h);
  routes_.push_back(std::move(extra));
}

const Route* Api::match(const std::string& method, const std::vector<std::string>& seg,
                        std::map<std::string, std::string>& vars, bool& pathKnown) {
  // Literal segments win over captures, so /student/create is never taken for an id.
  const Route* best = nullptr;
  // Starts below zero so that a pattern made only of captures, with 0 literals, can still win.
  int bestLiterals = -1;
  for (auto& r : routes_) {
    if (r.pattern.size() != seg.size()) continue;
    std::map<std::string, std::string> v;
    int literals = 0;
    bool okay = true;
    for (size_t i = 0; i < seg.size() && okay; ++i) {
      auto& p = r.pattern[i];
      if (p.size() > 2 && p.front() == '{' && p.back() == '}')
        v[p.substr(1, p.size() - 2)] = seg[i];
      else if (p == seg[i])
        ++literals;
      else
        okay = false;
    }
    if (!okay) continue;
    // Set before the method is compared, so the caller can tell a known path with the wrong method
    // (405) from an unknown path (404). It is not cleared here; the caller starts it at false.
    pathKnown = true;
    if (r.method != method) continue;
    // For /student/create, "student/create" scores 2 and "student/{id}" scores 1. On a tie the
    // route registered first stays.
    if (literals > bestLiterals) {
      best = &r;
      bestLiterals = literals;
      // Captures are handed over only with a new best route, so those of a losing pattern do not
      // leak into the result.
      vars = std::move(v);
    }
  }
  return best;
}

namespace {
bool isWrite(const std::string& m) { return m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE"; }

// Answers kept for replay must not keep the one-time passwords they handed out.
void redactSecrets(json& j) {
  if (j.is_object()) {
    j.erase("temporaryPassword");
    for (auto& [k, v] : j.items()) redactSecrets(v);
  } else if (j.is_array()) {
    for (auto& v : j) redactSecrets(v);
  }
}
}  // namespace

namespace {
const char* kNoToken = "Authentication required. Please sign in.";
const char* kBadToken = "Your session has expired. Please sign in again.";

// What an Idempotency-Key promises to stand for: one method, one address, one body.
std::string requestFingerprint(const httplib::Request& req, const Ctx& c) {
  if (c.raw) {
    // A form sent again is framed by a new boundary: the fingerprint is of what it carries.
    std::string type = req.get_header_value("Content-Type"), raw = *c.raw;
    if (auto at = type.find("boundary="); at != std::string::npos) {
      // When no ';' follows, `find` gives npos and the resulting huge length is cut at the end of
      // the string.
      std::string boundary = type.substr(at + 9, type.find(';', at) - at - 9);
      // The test for an empty boundary ends the loop: an empty string is found at once and erasing
      // it changes nothing.
      for (size_t i; !boundary.empty() && (i = raw.find(boundary)) != std::string::npos;) raw.erase(i, boundary.size());
    }
    return digestHex(req.method + " " + req.target + "\n" + raw);
  }
  // Uses the parsed body, so the same JSON sent with other spacing counts as the same request. The
  // target includes the query string, so another query makes it a different one.
  return digestHex(req.method + " " + req.target + "\n" + c.body.dump(-1, ' ', false, json::error_handler_t::replace));
}
}  // namespace

Reply Api::dispatch(const httplib::Request& req, const std::string& sub, const std::string& rawBody) {
  Ctx c{req, splitPath(sub), {}, nullptr, {}, json::object(), {}};
  bool pathKnown = false;
  const Route* r = match(req.method, c.seg, c.vars, pathKnown);

  std::string authz = req.get_header_value("Authorization");
  if (startsWith(authz, "Bearer ")) c.bearer = trim(authz.substr(7));

  bool bodyMethod = isWrite(req.method);
  // Returns a refusal, or nothing when the body is ready in `c`. It is a lambda so that signed-in
  // routes can call it after the token and role checks, and self-locking ones before their
  // handler.
  auto readBody = [&]() -> std::optional<Reply> {
    if (!bodyMethod) return std::nullopt;
    c.sent = &rawBody;
    if (r && r->multipart) {
      c.raw = &rawBody;
      return std::nullopt;
    }
    std::string error;
    auto parsed = parseBody(rawBody, error);
    if (!parsed) return fail(400, error);
    c.body = std::move(*parsed);
    return std::nullopt;
  };

  // These routes leave before the store lock, the transaction, the ledger, idempotency and the
  // cache, so the handler must lock whatever it touches.
  if (r && r->isPublic && r->locksItself) {
    if (auto refused = readBody()) return *refused;
    try {
      return r->handler(c);
    } catch (const std::exception& e) {
      std::cerr << "zenlora-sandbox: " << req.method << " " << req.path << " failed: " << e.what() << "\n";
      return fail(500, "Internal server error.");
    }
  }

  // Writers take turns; readers work on the records as last committed and wait for nobody.
  bool write = bodyMethod || (r && r->mutates);
  // Declared at this level so that the lock or the reading lasts until the function returns:
  // `c.user` and the pointers a handler gets lead into the records.
  std::unique_lock lk(store.mu, std::defer_lock);
  std::optional<Store::Reading> reading;
  if (write)
    lk.lock();
  else
    reading.emplace(store);

  // An unknown path needs a token too, so without one the answer is 401 and not 404.
  if (!r || !r->isPublic) {
    if (c.bearer.empty()) return fail(401, kNoToken);
    auto s = auth.lookup(c.bearer, "access");
    if (!s) return fail(401, kBadToken);
    // The record is read on every request, so an account that stops being active is refused even
    // while its token is still known.
    c.user = store.find("staff", s->account);
    if (!c.user || str(*c.user, "status") != "active") return fail(401, "This account is no longer active.");
    c.account = s->account;
    // Past this line `r` is not null; the code below relies on it.
    if (!r) return fail(pathKnown ? 405 : 404, "Cannot " + req.method + " " + sub);
    if (c.user->value("passwordUpdateRequired", false) && !r->duringPasswordChange)
      return fail(403, "Please change your temporary password before continuing.");
    if (!r->roles.empty() && !hasRole(*c.user, r->roles))
      return fail(403, "You do not have permission to perform this action.");
  }

  if (auto refused = readBody()) return *refused;

  std::string idemKey = trim(req.get_header_value("Idempotency-Key"));
  std::string fingerprint;
  // Keys belong to an account, so public routes have none. The writer lock is already held, so of
  // two requests with the same key the second waits and then finds the first one's answer.
  if (write && !idemKey.empty() && !r->isPublic) {
    if (idemKey.size() > 200) return fail(400, "Idempotency-Key is too long.");
    fingerprint = requestFingerprint(req, c);
    Statement q(store.db(), "SELECT status, body, fingerprint FROM idempotency WHERE account = ? AND key = ?");
    q.bind(1, c.account).bind(2, idemKey);
    if (q.step()) {
      // Answers kept before fingerprints were stored carry none and are replayed as before.
      std::string kept = q.text(2);
      if (!kept.empty() && kept != fingerprint)
        return fail(422, "This Idempotency-Key was already used for a different request.");
      // The handler does not run again and no new ledger row is written; the added flag tells the
      // client it got the earlier answer.
      Reply rep{static_cast<int>(q.integer(0)), json::parse(q.text(1)), nullptr};
      rep.body["idempotentReplay"] = true;
      return rep;
    }
  }

  // Read once before the handler, so the cached answer is labelled with the version it was started
  // on.
  uint64_t version = store.version();
  if (r->cacheable && req.method == "GET") {
    std::lock_guard ck(cacheMu_);
    // The key is the address alone, shared by all accounts, so this must come after the role
    // checks. An entry keeps just text, so a cacheable route must not depend on who asks, nor on
    // its own headers or content type.
    auto it = cache_.find(req.target);
    if (it != cache_.end() && it->second.first == version) return Reply{200, nullptr, it->second.second};
  }

  Reply rep;
  // The handler's changes, the ledger row and the kept answer share one transaction, so they land
  // together or not at all.
  if (write) store.begin();
  try {
    // A refusal that is returned and not thrown is still committed, so a handler must finish its
    // checks before it changes records.
    rep = r->handler(c);
    if (write) {
      if (!r->isPublic) {
        Statement(store.db(), "INSERT INTO ledger(method, path, key, account, status, at) VALUES(?, ?, ?, ?, ?, ?)")
            .bind(1, req.method)
            .bind(2, req.target)
            .bind(3, idemKey)
            .bind(4, c.account)
            .bind(5, static_cast<int64_t>(rep.status))
            .bind(6, isoNow())
            .run();
      }
      // A stale version applied nothing: the key stays free for the write sent again on the
      // current version.
      if (!idemKey.empty() && !r->isPublic && rep.status < 500 && rep.status != 412) {
        // Redacts a copy, because the answer going out now must still carry the temporary
        // password.
        json kept = rep.body;
        redactSecrets(kept);
        Statement(store.db(),
                  "INSERT INTO idempotency(account, key, status, body, created, fingerprint) VALUES(?, ?, ?, ?, ?, ?)")
            .bind(1, c.account)
            .bind(2, idemKey)
            .bind(3, static_cast<int64_t>(rep.status))
            .bind(4, kept.dump())
            .bind(5, nowSeconds())
            .bind(6, fingerprint)
            .run();
      }
      store.commit();
    }
  } catch (const std::exception& e) {
    // Takes back the kept answer as well, so the same key can be used to try again.
    if (write) store.rollback();
    std::cerr << "zenlora-sandbox: " << req.method << " " << req.path << " failed: " << e.what() << "\n";
    return fail(500, "Internal server error.");
  }

  if (r->cacheable && req.method == "GET" && rep.status == 200) {
    auto text =
        rep.raw ? rep.raw
                : std::make_shared<const std::string>(rep.body.dump(-1, ' ', false, json::error_handler_t::replace));
    std::lock_guard ck(cacheMu_);
    // A simple bound: entries can be rebuilt from the store, so all are dropped at once.
    if (cache_.size() > 256) cache_.clear();
    // A reader of an older snapshot must not replace a newer answer.
    if (auto& slot = cache_[req.target]; !slot.second || slot.first <= version) slot = {version, text};
    rep.raw = text;
  }
  return rep;
}

bool Api::screen(const httplib::Request& req, httplib::Response& res) {
  const std::string length = req.get_header_value("Content-Length");
  // A chunked body announces no length, so its header alone counts as having a body.
  bool hasBody = req.has_header("Transfer-Encoding") || (!length.empty() && length != "0");
  if (!hasBody || req.method == "OPTIONS" || !startsWith(req.path, "/api/v1/")) return false;
  // Drops the 7 characters of "/api/v1" and keeps the slash, so "/api/v1/student" becomes
  // "/student".
  const std::string sub = req.path.substr(7);
  if (sub == "/test") return false;
  auto refuse = [&](int status, const std::string& message) {
    res.status = status;
    res.set_header("Connection", "close");  // the unread body must not be taken for the next request
    res.set_content(json{{"message", message}}.dump(), "application/json; charset=utf-8");
    return true;
  };
  std::map<std::string, std::string> vars;
  bool pathKnown = false;
  const Route* r = match(req.method, splitPath(sub), vars, pathKnown);  // the table is fixed once serving starts
  if (startsWith(lower(req.get_header_value("Content-Type")), "multipart/") && !(r && r->multipart))
    return refuse(415, "Request bodies must be JSON.");
  if (r && r->isPublic) return false;
  std::string authz = req.get_header_value("Authorization");
  std::string bearer = startsWith(authz, "Bearer ") ? trim(authz.substr(7)) : "";
  if (bearer.empty()) return refuse(401, kNoToken);
  // Checks just that the token is known; account status and role are left to `dispatch`, which
  // looks the token up again.
  if (!auth.lookup(bearer, "access")) return refuse(401, kBadToken);
  return false;
}

void Api::handle(const httplib::Request& req, httplib::Response& res, const std::string& body) {
  // Text in `raw` wins over `body`, so an answer that has been serialised once is not serialised
  // again.
  auto send = [&](const Reply& rep) {
    res.status = rep.status;
    for (auto& [k, v] : rep.headers) res.set_header(k, v);
    // The charset parameter also keeps the HTTP library from compressing big lists on every read.
    if (rep.raw && !rep.contentType.empty())
      res.set_content(*rep.raw, rep.contentType);
    else if (rep.raw)
      res.set_content(*rep.raw, "application/json; charset=utf-8");
    else
      res.set_content(rep.body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
  };
  if (req.method == "OPTIONS") {
    res.status = 204;
    return;
  }
  if (!startsWith(req.path, "/api/v1/") && req.path != "/api/v1") {
    send(fail(404, "Not found"));
    return;
  }
  // A bare "/api/v1" has nothing after the prefix and is treated as "/".
  const std::string sub = req.path.size() > 7 ? req.path.substr(7) : std::string(1, '/');

  // "drop-after": the write is applied and then the answer is lost, as when a link dies mid-answer.
  bool dropAfterApply = false;
  if (faults_.enabled) {
    if (auto f = faults_.take(req.method, req.path)) {
      dropAfterApply = f->kind == "drop-after";
      // Dropped before `dispatch`, so nothing was applied, unlike "drop-after".
      if (f->kind == "drop") {
        dropConnection(req.local_port, req.remote_port);
        res.status = 500;
        return;
      }
      if (f->kind == "fail") {
        send(fail(f->status, f->message));
        return;
      }
      // Sleeps before `dispatch`, while no store lock is held, so other requests are not slowed.
      if (f->kind == "delay") std::this_thread::sleep_for(std::chrono::milliseconds(f->ms));
    }
  }

  if (sub == "/test") {
    send(ok({{"message", "Zenlora sandbox is running"}, {"data", {{"status", "ok"}, {"time", isoNow()}}}}));
    return;
  }
  Reply rep = dispatch(req, sub, body);
  if (opt.verbose) std::cerr << req.method << " " << req.target << " -> " << rep.status << "\n";
  // A write has been committed by now if it succeeded, so a client that repeats it with the same
  // Idempotency-Key gets the kept answer.
  if (dropAfterApply) {
    dropConnection(req.local_port, req.remote_port);
    res.status = 500;
    return;
  }
  send(rep);
}

}  // namespace sbx
