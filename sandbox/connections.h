// The API listener's connections as the process holds them, and the guard that cuts those whose
// request is still arriving after a few seconds: a client trickling its headers or body would
// otherwise hold a connection thread for as long as it likes, and a few hundred of them every
// thread there is.
#pragma once
#include <httplib.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace sbx {

// Calls `fn` for each of our own TCP sockets connected on `localPort` (listening ones have no
// peer and are skipped).
void forEachConnection(int localPort, const std::function<void(int fd, const sockaddr_in& peer)>& fn);

class SlowClientGuard {
 public:
  static constexpr std::chrono::milliseconds kDeadline{6000};

  SlowClientGuard(int localPort, std::chrono::milliseconds deadline = kDeadline);
  ~SlowClientGuard();
  SlowClientGuard(const SlowClientGuard&) = delete;
  SlowClientGuard& operator=(const SlowClientGuard&) = delete;

  // The request has arrived whole (headers and body): its handling may take as long as it takes.
  void arrived(const httplib::Request& req);
  // Its answer has gone: the connection's next request starts arriving now.
  void answered(const httplib::Request& req);

 private:
  struct Entry {
    int fd = -1;
    std::chrono::steady_clock::time_point since;
    bool handling = false;
  };
  static std::uint64_t keyOf(const std::string& addr, int port);
  void watch();
  void sweep();

  const int port_;
  const std::chrono::milliseconds deadline_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::map<std::uint64_t, Entry> entries_;  // by the peer's address and port
  std::thread thread_;
};

}  // namespace sbx
