#pragma once
// A listener on 127.0.0.1 through which the page's own fetch collects the answers of the HTTP
// service: the web view's networking takes a body in large pieces, where the private scheme hands
// it over 8 KiB per message between the processes.
//
// It is no proxy and has no paths: the only address it knows is "/<token>", the one-time token of
// a request the HTTP service has already created under its scope rules. It takes only GET, with no
// body, from the program's own page origin (and the Host it listens on); everything else is
// refused before a token is looked at, so a refusal never uses one up. It logs nothing.
#include <libsoup/soup.h>

#include <functional>
#include <memory>
#include <string>

namespace zenlora {

// The answer headers of a relayed request, for the page to read (CORS exposes them).
inline constexpr const char* kLoopbackAnswerHeader = "X-Zenlora-Answer";
inline constexpr const char* kLoopbackErrorHeader = "X-Zenlora-Error";

class LoopbackServer {
 public:
  // Called with a request that passed every check; the token is 32 lower-case hex digits.
  using Handler = std::function<void(SoupServerMessage* msg, const std::string& token)>;

  // Null when no loopback socket can be had; the service then answers over the private scheme.
  static std::unique_ptr<LoopbackServer> start(std::string origin, Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // The one address of a token: http://127.0.0.1:<port>/<token>.
  std::string address(const std::string& token) const { return "http://" + authority_ + "/" + token; }

  // Lets the page's origin read the answer (and its answer headers).
  void allow_page(SoupServerMessage* msg) const;

 private:
  LoopbackServer(std::string origin, Handler handler);
  static void early(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self);
  static void serve(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self);
  // The status a request is refused with, 0 when it may have its token looked at.
  unsigned refusal(SoupServerMessage* msg, const char* path) const;

  SoupServer* server_ = nullptr;
  std::string origin_;
  std::string authority_;  // 127.0.0.1:<port>
  Handler handler_;
};

}  // namespace zenlora
