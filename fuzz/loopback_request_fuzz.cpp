// The loopback server with any request a local program may send it: whatever the bytes, it never
// hands a request on unless it is the page's own read (a GET of "/<32 hex digits>" without a body,
// from the program's origin, to the Host it listens on), as libsoup read the request. "@HOST@" in
// an input stands for that Host.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/records.hpp"
#include "services/loopback_server.hpp"

// libsoup is built without frame pointers: only the slow unwinder finds its frames, which the
// leak suppressions name (fuzz/lsan.supp).
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

std::string authority;

// What reaches the handler is checked as the server read it.
void handed_on(SoupServerMessage* msg, const std::string& token) {
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  if (g_strcmp0(soup_server_message_get_method(msg), "GET") != 0) abort();
  if (g_strcmp0(soup_message_headers_get_one(headers, "Origin"), zenlora::kOrigin) != 0) abort();
  if (g_strcmp0(soup_message_headers_get_one(headers, "Host"), authority.c_str()) != 0) abort();
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CHUNKED ||
      soup_message_headers_get_content_length(headers) > 0)
    abort();
  if (token.size() != 32 || token.find_first_not_of("0123456789abcdef") != std::string::npos) abort();
  if (g_strcmp0(g_uri_get_path(soup_server_message_get_uri(msg)), ("/" + token).c_str()) != 0) abort();
  soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
}

zenlora::LoopbackServer& server() {
  static std::unique_ptr<zenlora::LoopbackServer> s = [] {
    auto started = zenlora::LoopbackServer::start(zenlora::kOrigin, handed_on);
    if (!started) abort();
    const std::string address = started->address("");
    authority = address.substr(7, address.size() - 8);  // http://<authority>/
    return started;
  }();
  return *s;
}

std::string replace_all(std::string text, const std::string& mark, const std::string& with) {
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size()))
    text.replace(at, mark.size(), with);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  server();
  const std::string request = replace_all(std::string(reinterpret_cast<const char*>(data), size), "@HOST@", authority);

  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(std::stoi(authority.substr(authority.find(':') + 1))));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) abort();
  (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  // Until the server has answered (and closed, or gone quiet), or waits for a request's rest.
  const gint64 start = g_get_monotonic_time();
  gint64 last = 0;
  char buffer[4096];
  for (;;) {
    const gint64 now = g_get_monotonic_time();
    if (now - start > 100 * 1000 || (last && now - last > 5 * 1000)) break;
    g_main_context_iteration(nullptr, FALSE);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1) > 0) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN)) break;
      if (n > 0) last = g_get_monotonic_time();
    }
  }
  close(fd);
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);

  return 0;
}
