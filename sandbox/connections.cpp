/*
 * Finds the process's TCP connections on one port through /proc/self/fd and shuts down those that
 * go too long without a whole request. A background thread sweeps about every 250 ms, while
 * callers report through arrived and answered. Both sides meet in entries_, keyed by the peer's
 * address and port and guarded by mu_. A connection being handled is exempt; after its answer the
 * clock starts again.
 */
#include "connections.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

namespace sbx {

void forEachConnection(int localPort, const std::function<void(int fd, const sockaddr_in& peer)>& fn) {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return;
  while (dirent* e = readdir(d)) {
    int fd = atoi(e->d_name);
    // Also skips the directory's "." and "..", which atoi turns into 0.
    if (fd <= 2) continue;
    sockaddr_in local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0 || local.sin_family != AF_INET) continue;
    if (ntohs(local.sin_port) != localPort) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    fn(fd, peer);
  }
  closedir(d);
}

// The thread enters watch at once; thread_ is declared last so that the lock and the map it uses
// exist by then.
SlowClientGuard::SlowClientGuard(int localPort, std::chrono::milliseconds deadline)
    : port_(localPort), deadline_(deadline), thread_([this] { watch(); }) {}

SlowClientGuard::~SlowClientGuard() {
  {
    std::lock_guard lk(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

std::uint64_t SlowClientGuard::keyOf(const std::string& addr, int port) {
  in_addr a{};
  inet_pton(AF_INET, addr.c_str(), &a);
  return (static_cast<std::uint64_t>(ntohl(a.s_addr)) << 16) | static_cast<std::uint16_t>(port);
}

void SlowClientGuard::arrived(const httplib::Request& req) {
  std::lock_guard lk(mu_);
  auto& e = entries_[keyOf(req.remote_addr, req.remote_port)];
  e.handling = true;
}

void SlowClientGuard::answered(const httplib::Request& req) {
  std::lock_guard lk(mu_);
  auto& e = entries_[keyOf(req.remote_addr, req.remote_port)];
  e.handling = false;
  e.since = std::chrono::steady_clock::now();
}

void SlowClientGuard::watch() {
  std::unique_lock lk(mu_);
  while (!stopping_) {
    wake_.wait_for(lk, std::chrono::milliseconds(250));
    if (stopping_) break;
    // sweep takes mu_ itself, and locking it twice in one thread would hang.
    lk.unlock();
    sweep();
    lk.lock();
  }
}

void SlowClientGuard::sweep() {
  struct Seen {
    int fd;
    std::uint64_t key;
  };
  std::vector<Seen> seen;
  forEachConnection(port_, [&](int fd, const sockaddr_in& peer) {
    seen.push_back({fd, (static_cast<std::uint64_t>(ntohl(peer.sin_addr.s_addr)) << 16) | ntohs(peer.sin_port)});
  });
  const auto now = std::chrono::steady_clock::now();
  std::vector<int> late;
  {
    std::lock_guard lk(mu_);
    std::set<std::uint64_t> present;
    for (const auto& s : seen) {
      present.insert(s.key);
      auto [it, fresh] = entries_.try_emplace(s.key);
      Entry& e = it->second;
      if (fresh || e.fd != s.fd) {
        // A connection not seen before (or a port taken again): its first request starts now,
        // unless its handler already said it arrived.
        if (fresh || e.fd != -1) e = Entry{s.fd, now, false};
        e.fd = s.fd;
        if (e.since == std::chrono::steady_clock::time_point{}) e.since = now;
      }
      // An idle connection counts too: with 6000 ms allowed, one answered and then silent is cut
      // at the first sweep past that.
      if (!e.handling && now - e.since > deadline_) {
        late.push_back(s.fd);
        e.since = now;  // cut once; the library closes it
      }
    }
    for (auto it = entries_.begin(); it != entries_.end();)
      it = present.count(it->first) ? std::next(it) : entries_.erase(it);
  }
  // Shut down, not closed: the descriptor stays the library's, whose read now ends.
  for (int fd : late) shutdown(fd, SHUT_RDWR);
}

}  // namespace sbx
