// zenlora-sandbox: a local stand-in for the school-management API. See README.md.
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <thread>

#include "api.h"
#include "body.h"
#include "connections.h"
#include "seed.h"

using namespace sbx;

namespace {

// Runs the sandbox as one process: main reads the options, opens and perhaps seeds the store,
// registers the routes, starts the API listener and waits for a signal. Listener screens each
// request, reads its body under a size limit and passes it to Api, while ConnectionThreads
// supplies the threads. With --faults a second server runs beside it and can stop and restart the
// listener through callbacks. Shutdown goes in reverse, control server first.
const char* kUsage =
    "usage: zenlora-sandbox [options]\n"
    "  --port N             API port on 127.0.0.1 (default 8787; 0 picks a free one)\n"
    "  --db FILE            SQLite file (default: a temporary file removed at exit)\n"
    "  --seed demo          fill an empty database with the demo school\n"
    "  --token-ttl SECONDS  lifetime of access tokens (default 3600)\n"
    "  --refresh-ttl SECONDS lifetime of refresh tokens (default 2592000)\n"
    "  --faults             enable the fault-injection control API\n"
    "  --control-port N     port of the control API (default: API port + 1; 0 picks a free one)\n"
    "  --demo-password PW   password of every demo staff account (default Zenlora@2025)\n"
    "  --demo-director-email E  (default director@crestwood.sch.ng)\n"
    "  --demo-teacher-email E   (default teacher@crestwood.sch.ng)\n"
    "  --verbose            log every request to stderr\n";

// Connections served at once; beyond it new connections wait for a thread to come free.
constexpr size_t kMaxConnectionThreads = 512;
constexpr int kBound = -2;  // no more sockets to note: the listener is bound

// Atomic, because a signal handler sets it while the main thread reads it.
std::atomic<bool> gStop{false};
std::mutex gStopMu;
std::condition_variable gStopCv;

void onSignal(int) { gStop = true; }  // the main thread polls the flag

// The whole text must be a number: empty text and 80x are refused, and `out` is written only on
// success. strtoll clamps a number that is too large, and the caller's range test then refuses it.
bool parseInt(const char* s, int64_t& out) {
  char* end = nullptr;
  long long v = strtoll(s, &end, 10);
  if (!s[0] || *end) return false;
  out = v;
  return true;
}

// Serves each connection on a thread of its own, up to a cap, starting threads as connections
// arrive: a fixed pool lets a handful of idle kept-alive connections hold every thread while new
// clients wait. Threads left without work end after a while.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(size_t max) : max_(max) {}

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lk(mu_);
    jobs_.push_back(std::move(fn));
    // Compares waiting jobs with sleeping threads. A thread that was notified still counts as idle
    // until it gets the lock, but its job still counts as waiting too, so a burst does not lean on
    // a sleeper that is already spoken for. At the cap the job stays queued until a thread is
    // free.
    if (jobs_.size() > idle_ && threads_ < max_) {
      // Counted under the lock before the thread runs, so the cap holds and a shutdown in between
      // waits for it too.
      ++threads_;
      std::thread([this] { work(); }).detach();
    } else {
      wake_.notify_one();
    }
  }

  // Blocks until every thread has left work. Jobs still queued are run first, since work looks at
  // stopping_ only when the queue is empty. The threads are detached and use the members, so this
  // wait must end before the object goes.
  void shutdown() override {
    std::unique_lock lk(mu_);
    stopping_ = true;
    wake_.notify_all();
    done_.wait(lk, [this] { return threads_ == 0; });
  }

 private:
  void work() {
    std::unique_lock lk(mu_);
    for (;;) {
      if (jobs_.empty()) {
        if (stopping_) break;
        ++idle_;
        // With a predicate, wait_for returns the predicate's value: false means 30 seconds went by
        // with neither a job nor a stop, and the thread ends.
        bool woken = wake_.wait_for(lk, std::chrono::seconds(30), [this] { return !jobs_.empty() || stopping_; });
        --idle_;
        if (!woken) break;
        continue;
      }
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      // A job can last as long as its connection, so it runs without the lock; otherwise nothing
      // could be queued or taken meanwhile.
      lk.unlock();
      fn();
      lk.lock();
    }
    --threads_;
    // Notified with the lock still held, so shutdown cannot return and let done_ be destroyed
    // during the call.
    done_.notify_all();
  }

  const size_t max_;
  std::mutex mu_;
  std::condition_variable wake_, done_;
  std::deque<std::function<void()>> jobs_;
  // threads_ counts all living threads and idle_ those asleep in wait_for; both change only under
  // mu_.
  size_t threads_ = 0, idle_ = 0;
  bool stopping_ = false;
};

// The HTTP library hands a form's body over only in parts. They are written back as one body under
// the form's own boundary, so the routes see a form as it was sent and a repeated Idempotency-Key
// compares the same bytes.
template <typename Take>
bool readForm(const httplib::Request& req, const httplib::ContentReader& read, std::string& body, Take& take) {
  // Returns true only if the body was read to its end. Without a boundary nothing is read, and the
  // caller answers 400.
  std::string type = req.get_header_value("Content-Type");
  auto at = type.find("boundary=");
  if (at == std::string::npos) return false;
  // Skips the nine characters of "boundary=" and stops at the next semicolon. If there is none,
  // find gives npos, the count becomes huge and substr takes the rest.
  std::string boundary = type.substr(at + 9, type.find(';', at) - at - 9);
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  std::vector<httplib::MultipartFormData> parts;
  std::string content;
  // Puts a backslash before quotes and backslashes, so that a quote inside a name does not end the
  // name early.
  auto quoted = [](const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    return out + "\"";
  };
  // Writes out the part collected so far. A part's end shows only when the next header arrives or
  // the read is over, so this runs at both points; the first call finds no part and does nothing.
  auto close = [&] {
    if (parts.empty()) return;
    auto& p = parts.back();
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(p.name);
    if (!p.filename.empty()) body += "; filename=" + quoted(p.filename);
    if (!p.content_type.empty()) body += "\r\nContent-Type: " + p.content_type;
    body += "\r\n\r\n";
    body += content;
    body += "\r\n";
    content.clear();
  };
  bool complete = read(
      [&](const httplib::MultipartFormData& header) {
        close();
        parts.push_back(header);
        return true;
      },
      [&](const char* data, size_t n) { return take(content, data, n); });
  close();
  body += "--" + boundary + "--\r\n";
  return complete;
}

// The API listener, which the fault controls can take down and bring back on the same port.
class Listener {
 public:
  Listener(Api& api, int port) : api_(api), port_(port) {}

  // A running listener is left alone and counts as success. svr_ is set only at the end, so after
  // a failed bind running() still answers false.
  bool start() {
    std::lock_guard lk(mu_);
    if (svr_) return true;
    auto svr = std::make_unique<httplib::Server>();
    svr->new_task_queue = [] { return new ConnectionThreads(kMaxConnectionThreads); };
    svr->set_tcp_nodelay(true);  // small answers would otherwise wait on delayed ACKs
    // The library listens with a backlog of 5: in a burst of new connections the rest have their
    // SYNs dropped and wait for the retries, seconds each. The listening socket is noted as it is
    // made, and its backlog widened once bound.
    auto listening = std::make_shared<std::atomic<int>>(-1);
    // Setting this callback replaces the library's default options, so they are applied by hand.
    // The callback runs for each socket made while binding, and the last one noted is the one that
    // got bound. The shared pointer keeps the note alive as long as the callback.
    svr->set_socket_options([listening](socket_t sock) {
      httplib::default_socket_options(sock);
      if (*listening != kBound) *listening = sock;
    });
    svr->set_keep_alive_max_count(100000);
    // An idle kept-alive connection ends after 5 seconds, which frees its thread.
    svr->set_keep_alive_timeout(5);
    svr->set_payload_max_length(kMaxBodyBytes);
    svr->set_default_headers(
        {{"Access-Control-Allow-Origin", "*"},
         {"Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS"},
         {"Access-Control-Allow-Headers", "Authorization, Content-Type, Accept, Idempotency-Key, If-Match"},
         {"Access-Control-Max-Age", "600"},
         {"Cache-Control", "no-store"}});
    svr->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      assumeEmptyBody(req);
      // A true from screen means that the request has its answer and no handler runs.
      return api_.screen(req, res) ? httplib::Server::HandlerResponse::Handled
                                   : httplib::Server::HandlerResponse::Unhandled;
    });
    // A request still arriving after a few seconds is cut (SlowClientGuard); one that has arrived
    // whole is left to its handler, however long that takes.
    svr->set_logger([this](const httplib::Request& req, const httplib::Response&) { guard_->answered(req); });
    auto h = [this](const httplib::Request& req, httplib::Response& res) {
      guard_->arrived(req);
      api_.handle(req, res);
    };
    // Each m registers one HTTP method; the pattern takes every path, as the routes themselves are
    // registered with Api.
    for (auto m : {&httplib::Server::Get, &httplib::Server::Post, &httplib::Server::Put, &httplib::Server::Patch,
                   &httplib::Server::Delete, &httplib::Server::Options})
      (svr.get()->*m)(".*", h);
    // Bodies are read here rather than by the library, which would take in chunked bodies of any size.
    auto withBody = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
      std::string body;
      bool tooLarge = false;
      size_t taken = 0;
      // `taken` counts over all chunks and all parts of a form, so many small parts cannot add up
      // past the limit. Returning false stops the read.
      auto take = [&](std::string& into, const char* data, size_t n) {
        if (taken + n > kMaxBodyBytes) {
          tooLarge = true;
          return false;
        }
        taken += n;
        into.append(data, n);
        return true;
      };
      bool complete = req.is_multipart_form_data()
                          ? readForm(req, read, body, take)
                          : read([&](const char* data, size_t n) { return take(body, data, n); });
      if (complete) guard_->arrived(req);
      if (!complete) {
        // Too large shows in two ways: take refused a chunk, or the library has already set 413.
        tooLarge = tooLarge || res.status == 413;
        res.status = tooLarge ? 413 : 400;
        // The rest of the body may be unread, so the connection cannot carry another request.
        res.set_header("Connection", "close");
        res.set_content(
            json{{"message", tooLarge ? "The request body is too large." : "The request body could not be read."}}
                .dump(),
            "application/json; charset=utf-8");
        return;
      }
      api_.handle(req, res, body);
    };
    svr->Post(".*", withBody);
    svr->Put(".*", withBody);
    svr->Patch(".*", withBody);
    svr->Delete(".*", withBody);
    if (port_ == 0) {
      // The port the system picks is kept, so a restart after a stop binds the same one.
      port_ = svr->bind_to_any_port("127.0.0.1");
      if (port_ <= 0) return false;
    } else {
      bool bound = false;
      // Right after going down the port may linger briefly; try a few times.
      for (int i = 0; i < 50 && !bound; ++i) {
        bound = svr->bind_to_port("127.0.0.1", port_);
        if (!bound) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!bound) return false;
    }
    // The exchange returns the noted socket and closes the note to later ones. Calling listen
    // again on it only changes the backlog.
    if (int fd = listening->exchange(kBound); fd >= 0) ::listen(fd, SOMAXCONN);
    // Needs the final port, and must exist before the thread below starts, because the handlers
    // use guard_ without a check.
    guard_ = std::make_unique<SlowClientGuard>(port_);
    // svr is moved into svr_ below, so the thread gets the plain pointer; stop joins the thread
    // before the server is destroyed.
    httplib::Server* raw = svr.get();
    thread_ = std::thread([raw] { raw->listen_after_bind(); });
    svr_ = std::move(svr);
    return true;
  }

  // The order matters: stop accepting, cut the open connections so that their threads end, join
  // the listening thread, and only then destroy the server and the guard, which running handlers
  // use.
  bool stop() {
    std::lock_guard lk(mu_);
    if (!svr_) return true;
    svr_->stop();
    dropAllConnections(port_);  // kept-alive connections end now, as when a server dies
    if (thread_.joinable()) thread_.join();
    svr_.reset();
    guard_.reset();
    return true;
  }

  bool running() {
    std::lock_guard lk(mu_);
    return svr_ != nullptr;
  }
  // With a requested port of 0, this gives the real number only after the first successful start.
  int port() const { return port_; }

 private:
  Api& api_;
  int port_;
  std::mutex mu_;
  std::unique_ptr<httplib::Server> svr_;
  std::unique_ptr<SlowClientGuard> guard_;
  std::thread thread_;
};

}  // namespace

// Exits with 0 after a normal stop or --help, 1 when something fails at run time and 2 for bad
// options.
int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i on to the option's value, so the loop does not read that value as an option.
    auto need = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::cerr << "zenlora-sandbox: " << a << " needs " << what << "\n" << kUsage;
        exit(2);
      }
      return argv[++i];
    };
    auto num = [&](int64_t lo, int64_t hi) {
      const char* v = need("a number");
      int64_t n;
      if (!parseInt(v, n) || n < lo || n > hi) {
        std::cerr << "zenlora-sandbox: bad value for " << a << ": " << v << "\n";
        exit(2);
      }
      return n;
    };
    if (a == "--port")
      opt.port = static_cast<int>(num(0, 65535));
    else if (a == "--control-port")
      opt.controlPort = static_cast<int>(num(0, 65535));
    else if (a == "--db")
      opt.db = need("a file");
    else if (a == "--seed")
      opt.seed = need("a seed name");
    else if (a == "--token-ttl")
      opt.tokenTtl = num(1, 365LL * 24 * 3600);
    else if (a == "--refresh-ttl")
      opt.refreshTtl = num(1, 3650LL * 24 * 3600);
    else if (a == "--faults")
      opt.faults = true;
    else if (a == "--verbose")
      opt.verbose = true;
    else if (a == "--demo-password")
      opt.demoPassword = need("a password");
    else if (a == "--demo-director-email")
      opt.directorEmail = lower(need("an e-mail address"));
    else if (a == "--demo-teacher-email")
      opt.teacherEmail = lower(need("an e-mail address"));
    else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "zenlora-sandbox: unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }
  if (!opt.seed.empty() && opt.seed != "demo") {
    std::cerr << "zenlora-sandbox: the only seed is \"demo\"\n";
    return 2;
  }
  if (opt.demoPassword.size() < 8) {
    std::cerr << "zenlora-sandbox: --demo-password needs at least 8 characters\n";
    return 2;
  }
  // Only a negative result is a failure; libsodium returns 1 when it is already initialised.
  if (sodium_init() < 0) {
    std::cerr << "zenlora-sandbox: libsodium failed to start\n";
    return 1;
  }

  // Stays empty when --db was given, which keeps the cleanup at the end away from the user's file.
  std::string tempDir;
  if (opt.db.empty()) {
    char tmpl[] = "/tmp/zenlora-sandbox-XXXXXX";
    if (!mkdtemp(tmpl)) {
      std::cerr << "zenlora-sandbox: cannot create a temporary directory\n";
      return 1;
    }
    tempDir = tmpl;
    opt.db = tempDir + "/sandbox.db";
  }

  int status = 0;
  try {
    Store store(opt.db);
    Auth auth(store, opt.tokenTtl, opt.refreshTtl);
    if (opt.seed == "demo") {
      std::lock_guard lk(store.mu);
      // Tested and seeded under one hold of the store's lock, and only when empty, so a second run
      // on the same file keeps its records.
      if (store.empty()) {
        auto t0 = std::chrono::steady_clock::now();
        seedDemo(store, auth, opt);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        std::cerr << "zenlora-sandbox: demo school seeded in " << ms << " ms\n";
      } else {
        std::cerr << "zenlora-sandbox: database already holds records; not seeding\n";
      }
    }

    Faults faults;
    faults.enabled = opt.faults;
    Api api(store, auth, faults, opt);
    // All routes are registered before the listener starts, so no request meets a half-filled
    // table.
    registerAuthRoutes(api);
    registerReadRoutes(api);
    registerStudentRoutes(api);
    registerStaffRoutes(api);
    registerFinanceRoutes(api);
    registerResultRoutes(api);
    registerAcademicRoutes(api);
    registerAdmissionRoutes(api);
    registerAttendanceRoutes(api);
    registerUploadRoutes(api);
    registerSettingsRoutes(api);
    registerNotificationRoutes(api);
    registerTimetableRoutes(api);
    registerCalendarRoutes(api);
    registerBranchRoutes(api);
    registerComplaintRoutes(api);
    registerActivityLogRoutes(api);

    // Without this, writing to a connection that the client has closed would end the process.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);

    Listener listener(api, opt.port);
    if (!listener.start()) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(opt.port));

    httplib::Server control;
    control.set_tcp_nodelay(true);
    control.set_payload_max_length(1u << 20);
    std::thread controlThread;
    int controlPort = -1;
    if (opt.faults) {
      // These run on the control server's threads; the mutex in Listener keeps a stop and a start
      // from overlapping.
      faults.goDown = [&] { return listener.stop(); };
      faults.goUp = [&] { return listener.start(); };
      faults.isDown = [&] { return !listener.running(); };
      faults.registerControl(control, store, auth);
      // The parser accepts no negative port, so a negative value means that none was given. The
      // default builds on the port really bound: 8787 gives 8788.
      controlPort = opt.controlPort < 0 ? listener.port() + 1 : opt.controlPort;
      if (controlPort == 0)
        controlPort = control.bind_to_any_port("127.0.0.1");
      else if (!control.bind_to_port("127.0.0.1", controlPort))
        controlPort = -1;
      if (controlPort <= 0) throw std::runtime_error("cannot listen for the control API");
      controlThread = std::thread([&] { control.listen_after_bind(); });
    }

    std::cout << "zenlora-sandbox listening on http://127.0.0.1:" << listener.port() << "/api/v1";
    if (controlPort > 0) std::cout << " control http://127.0.0.1:" << controlPort << "/__faults";
    // endl flushes, so a program reading the output through a pipe sees the ports at once.
    std::cout << std::endl;

    {
      std::unique_lock lk(gStopMu);
      while (!gStop) gStopCv.wait_for(lk, std::chrono::milliseconds(200));
    }
    std::cerr << "zenlora-sandbox: stopping\n";
    if (opt.faults) {
      // The control server ends first, so that no command can bring the listener back up while it
      // is being stopped.
      control.stop();
      if (controlThread.joinable()) controlThread.join();
    }
    listener.stop();
  } catch (const std::exception& e) {
    std::cerr << "zenlora-sandbox: " << e.what() << "\n";
    status = 1;
  }
  // Runs after the try block, also when it threw, so the Store is gone before its file is deleted.
  if (!tempDir.empty()) std::filesystem::remove_all(tempDir);
  return status;
}
