// Fault injection for tests, active only with --faults. Rules are consumed by the requests
// that reach /api/v1; the control surface lives on its own loopback listener (see README.md).
#pragma once
#include <httplib.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util.h"

namespace sbx {

class Store;
class Auth;

struct FaultRule {
  std::string kind;    // "fail", "drop", "drop-after" or "delay"
  int remaining = 1;   // -1: until cleared
  std::string prefix;  // matched against the path with and without /api/v1; empty matches all
  std::string method;  // empty matches all
  int status = 503;
  int ms = 0;
  std::string message = "Injected fault";
};

class Faults {
 public:
  bool enabled = false;
  std::function<bool()> goDown, goUp;
  std::function<bool()> isDown;

  std::optional<FaultRule> take(const std::string& method, const std::string& path);
  void registerControl(httplib::Server& svr, Store& store, Auth& auth);

 private:
  std::mutex mu_;
  std::vector<FaultRule> rules_;
};

// HTTP/1.1 reads a request without Content-Length or chunking as having no body; the library
// would wait for the peer to close instead. Call from a pre-routing handler.
void assumeEmptyBody(const httplib::Request& req);

// Cuts the TCP connection of a request being handled (used for "drop" and when going down).
void dropConnection(int localPort, int remotePort);
void dropAllConnections(int localPort);

}  // namespace sbx
