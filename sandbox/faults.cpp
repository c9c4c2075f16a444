/*
 * Keeps a list of fault rules and serves the HTTP routes that control it. A control route checks a
 * JSON body and appends a rule; take later hands the first matching rule to its caller, who has to
 * carry it out, and counts it down. The list is touched only under mu_. Other routes stop and
 * restart the listener through callbacks, or expire tokens and read or clear the ledger while
 * holding the store's lock. Cutting connections goes through forEachConnection.
 */
#include "faults.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "auth.h"
#include "body.h"
#include "connections.h"
#include "store.h"

namespace sbx {

// Rules are tried in the order they were added, and the first match wins. A rule with count 2 is
// returned twice and then erased; one with -1 is not counted down and stays until cleared.
std::optional<FaultRule> Faults::take(const std::string& method, const std::string& path) {
  std::lock_guard lk(mu_);
  // "/api/v1" is seven characters, so "/api/v1/calendar" is also tried as "/calendar", and a rule
  // may name either.
  std::string sub = startsWith(path, "/api/v1") ? path.substr(7) : path;
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if (!it->method.empty() && it->method != method) continue;
    if (!it->prefix.empty() && !startsWith(path, it->prefix) && !startsWith(sub, it->prefix)) continue;
    // Copied first, because erase invalidates the iterator.
    FaultRule r = *it;
    if (it->remaining > 0 && --it->remaining == 0) rules_.erase(it);
    return r;
  }
  return std::nullopt;
}

namespace {

// Our own TCP sockets on the given local port; 0 as peer matches all.
void shutdownSockets(int localPort, int remotePort) {
  forEachConnection(localPort, [&](int fd, const sockaddr_in& peer) {
    if (remotePort == 0 || ntohs(peer.sin_port) == remotePort) shutdown(fd, SHUT_RDWR);
  });
}

// Falls back to an empty object when the body cannot be read as one, which expire-tokens then
// takes as a request for "access". The rule routes parse on their own, since they refuse such a
// body.
json body(const httplib::Request& req) {
  std::string error;
  auto j = parseBody(req.body, error);
  return j && j->is_object() ? *j : json::object();
}

// A field of a control body: absent (or null, which counts as absent) keeps `out`; false when
// it is there with another type or outside [lo, hi].
bool intField(const json& b, const char* name, int lo, int hi, int& out) {
  auto it = b.find(name);
  if (it == b.end() || it->is_null()) return true;
  // A fraction is refused, even 2.0, since the parser keeps it as a float.
  if (!it->is_number_integer()) return false;
  // Non-negative numbers are read as unsigned: one past the signed range must not wrap round.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) return false;
  // Negative numbers are tested here: for count, -1 passes and -2 does not. The cast below is
  // exact because the value now lies between two ints.
  if (const std::int64_t v = it->get<std::int64_t>(); v < lo || v > hi) return false;
  out = static_cast<int>(it->get<std::int64_t>());
  return true;
}

bool textField(const json& b, const char* name, std::string& out) {
  auto it = b.find(name);
  if (it == b.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

void reply(httplib::Response& res, int status, const json& j) {
  res.status = status;
  res.set_content(j.dump(), "application/json; charset=utf-8");
}

}  // namespace

void assumeEmptyBody(const httplib::Request& req) {
  if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding"))
    // The library hands pre-routing handlers the very request it goes on to read.
    const_cast<httplib::Request&>(req).headers.emplace("Content-Length", "0");
}

void dropConnection(int localPort, int remotePort) { shutdownSockets(localPort, remotePort); }
void dropAllConnections(int localPort) { shutdownSockets(localPort, 0); }

void Faults::registerControl(httplib::Server& svr, Store& store, Auth& auth) {
  // The listener is bound to 127.0.0.1; refuse anything else all the same.
  svr.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    assumeEmptyBody(req);
    if (req.remote_addr != "127.0.0.1") {
      reply(res, 403, {{"message", "Control API is loopback only"}});
      return httplib::Server::HandlerResponse::Handled;
    }
    // Control bodies are small and sent whole: a chunked one could grow without a limit.
    if (req.has_header("Transfer-Encoding")) {
      // The chunked body is left unread, so the connection must not carry another request.
      res.set_header("Connection", "close");
      reply(res, 411, {{"message", "Control requests need a Content-Length"}});
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  auto addRule = [this](const std::string& kind) {
    // The handler holds its own copy of kind, as the outer lambda and its argument are gone by the
    // time a request comes.
    return [this, kind](const httplib::Request& req, httplib::Response& res) {
      std::string error;
      auto parsed = parseBody(req.body, error);
      if (!parsed || !parsed->is_object()) {
        reply(res, 400, {{"message", "Invalid fault rule"}});
        return;
      }
      const json& b = *parsed;
      // Fields left out keep the defaults of FaultRule: posting {"prefix": "/calendar"} to fail
      // adds a rule that matches once, with status 503.
      FaultRule r;
      r.kind = kind;
      // Each field has one type; a value of another (a nested object, a text, a number past
      // what an int holds) is refused rather than read as something else.
      const bool typed = intField(b, "count", -1, 1000000, r.remaining) && textField(b, "prefix", r.prefix) &&
                         textField(b, "method", r.method) && intField(b, "status", 100, 599, r.status) &&
                         intField(b, "ms", 0, 120000, r.ms) && textField(b, "message", r.message);
      // A count of 0 is refused because take would treat it like -1: neither is above zero, so the
      // rule would never run out.
      if (!typed || r.remaining == 0) {
        reply(res, 400, {{"message", "Invalid fault rule"}});
        return;
      }
      std::lock_guard lk(mu_);
      rules_.push_back(r);
      reply(res, 200,
            {{"message", "Rule added"}, {"data", {{"kind", kind}, {"count", r.remaining}, {"prefix", r.prefix}}}});
    };
  };
  svr.Post("/__faults/fail", addRule("fail"));
  svr.Post("/__faults/drop", addRule("drop"));
  svr.Post("/__faults/drop-after", addRule("drop-after"));
  svr.Post("/__faults/delay", addRule("delay"));

  svr.Post("/__faults/clear", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lk(mu_);
    rules_.clear();
    reply(res, 200, {{"message", "Rules cleared"}});
  });
  svr.Post("/__faults/down", [this](const httplib::Request&, httplib::Response& res) {
    // The callback is tested first, as calling an empty std::function throws; an unset one ends in
    // the 500 answer.
    bool done = goDown && goDown();
    reply(res, done ? 200 : 500, {{"message", done ? "Server is down" : "Could not stop the listener"}});
  });
  svr.Post("/__faults/up", [this](const httplib::Request&, httplib::Response& res) {
    bool done = goUp && goUp();
    reply(res, done ? 200 : 500, {{"message", done ? "Server is up" : "Could not listen again"}});
  });
  svr.Get("/__faults/state", [this](const httplib::Request&, httplib::Response& res) {
    // mu_ stays locked while isDown runs, so that callback must not call take, which would wait
    // for the same lock.
    std::lock_guard lk(mu_);
    json rules = json::array();
    for (auto& r : rules_)
      rules.push_back({{"kind", r.kind},
                       {"count", r.remaining},
                       {"prefix", r.prefix},
                       {"method", r.method},
                       {"status", r.status},
                       {"ms", r.ms}});
    reply(res, 200, {{"data", {{"down", isDown && isDown()}, {"rules", rules}}}});
  });
  svr.Post("/__faults/expire-tokens", [&auth, &store](const httplib::Request& req, httplib::Response& res) {
    json b = body(req);
    // An absent kind means "access"; a value of another type, null included, becomes an empty text
    // and is refused below.
    std::string kind = b.contains("kind") && b["kind"].is_string() ? b["kind"].get<std::string>()
                       : b.contains("kind")                        ? ""
                                                                   : "access";
    if (kind != "access" && kind != "refresh" && kind != "all") {
      reply(res, 400, {{"message", "kind must be access, refresh or all"}});
      return;
    }
    std::lock_guard lk(store.mu);
    int n = auth.expireAll(kind);
    reply(res, 200, {{"message", "Tokens expired"}, {"data", {{"expired", n}}}});
  });
  svr.Get("/__faults/refreshes", [&auth](const httplib::Request&, httplib::Response& res) {
    reply(res, 200, {{"data", {{"count", auth.refreshRequests.load()}}}});
  });
  svr.Delete("/__faults/refreshes", [&auth](const httplib::Request&, httplib::Response& res) {
    auth.refreshRequests = 0;
    reply(res, 200, {{"message", "Refresh count reset"}});
  });
  svr.Get("/__faults/ledger", [&store](const httplib::Request& req, httplib::Response& res) {
    // The bound is exclusive: since=12 returns rows from 13 on, so a caller can pass the last seq
    // it saw. Without the parameter, or with text that atoll reads as 0, it is 0.
    int64_t since = req.has_param("since") ? atoll(req.get_param_value("since").c_str()) : 0;
    std::lock_guard lk(store.mu);
    Statement q(store.db(),
                "SELECT seq, method, path, key, account, status, at FROM ledger WHERE seq > ? ORDER BY seq");
    q.bind(1, since);
    json out = json::array();
    while (q.step()) {
      json e = {{"seq", q.integer(0)},  {"method", q.text(1)},    {"path", q.text(2)},
                {"account", q.text(4)}, {"status", q.integer(5)}, {"at", q.text(6)}};
      // An empty key is shown as null, which sets a request without one apart.
      std::string key = q.text(3);
      e["idempotencyKey"] = key.empty() ? json(nullptr) : json(key);
      out.push_back(e);
    }
    reply(res, 200, {{"data", out}});
  });
  svr.Delete("/__faults/ledger", [&store](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lk(store.mu);
    Statement(store.db(), "DELETE FROM ledger").run();
    reply(res, 200, {{"message", "Ledger cleared"}});
  });
}

}  // namespace sbx
