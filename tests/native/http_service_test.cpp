// The HTTP service against a libsoup server in the same process and main loop.
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/records.hpp"
#include "call_harness.hpp"
#include "services/http_service.hpp"
#include "services/loopback_server.hpp"
#include "shell/permissions.hpp"

using namespace zenlora;
using zenlora::testing::call;
using zenlora::testing::run_until;

namespace {

// Numbered lines make a lost, doubled or swapped piece show up in a comparison. The text ends with
// the first line that brings it to 300000 bytes or more, too much for one read of the usual buffer
// sizes.
std::string big_body() {
  std::string s;
  for (int i = 0; s.size() < 300000; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// Bodies of the requests to /cut, which are read whole and then lose their connection unanswered.
std::vector<std::string> cut_bodies;
// Answers of /drip whose connection has ended.
int drips_ended = 0;

// One handler for all paths; a test picks the server's behaviour by the path it asks for, and an
// unknown one gets 404. It runs on the main context that the harness turns, so it must not block:
// the client under test would stop with it.
void serve(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer) {
  const std::string p = path;
  if (p == "/cut") {
    GBytes* bytes = soup_message_body_flatten(soup_server_message_get_request_body(msg));
    gsize n = 0;
    auto* d = static_cast<const char*>(g_bytes_get_data(bytes, &n));
    // The data pointer of empty bytes may be null, which a std::string must not be built from.
    cut_bodies.emplace_back(d ? d : "", n);
    g_bytes_unref(bytes);
    // Taking the connection away from the server makes its loss the only thing the client sees;
    // otherwise the server would go on to write an answer. The stream then belongs to this
    // handler, which closes and releases it.
    GIOStream* io = soup_server_message_steal_connection(msg);
    g_io_stream_close(io, nullptr, nullptr);
    g_object_unref(io);
    return;
  }
  auto* res_headers = soup_server_message_get_response_headers(msg);
  auto* body = soup_server_message_get_response_body(msg);
  if (p == "/echo") {
    SoupMessageBody* req = soup_server_message_get_request_body(msg);
    GBytes* bytes = soup_message_body_flatten(req);
    const char* marker = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "X-Marker");
    // The answer reads method|marker|body, so a POST with the marker m1 and the body hi comes back
    // as "POST|m1|hi". A missing marker leaves its place empty.
    std::string out = std::string(soup_server_message_get_method(msg)) + "|" + (marker ? marker : "") + "|";
    gsize n = 0;
    auto* d = static_cast<const char*>(g_bytes_get_data(bytes, &n));
    out.append(d ? d : "", n);
    g_bytes_unref(bytes);
    soup_message_headers_append(res_headers, "X-Answer", "yes");
    soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_COPY, out.data(), out.size());
    soup_server_message_set_status(msg, 201, nullptr);
  } else if (p == "/chunked") {
    soup_message_headers_set_encoding(res_headers, SOUP_ENCODING_CHUNKED);
    soup_server_message_set_status(msg, 200, nullptr);
    for (const char* piece : {"alpha-", "beta-", "gamma"})
      soup_message_body_append(body, SOUP_MEMORY_COPY, piece, strlen(piece));
    soup_message_body_complete(body);
  } else if (p == "/big") {
    const std::string b = big_body();
    soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY, b.data(), b.size());
    soup_server_message_set_status(msg, 200, nullptr);
  } else if (p.rfind("/status/", 0) == 0) {
    // The number follows the eight characters of "/status/", and no body is set.
    soup_server_message_set_status(msg, std::stoi(p.substr(8)), nullptr);
  } else if (p == "/redirect") {
    soup_server_message_set_redirect(msg, 302, "/final");
  } else if (p == "/loop") {
    soup_server_message_set_redirect(msg, 302, "/loop");
  } else if (p == "/to-file") {
    soup_server_message_set_redirect(msg, 302, "file:///etc/passwd");
  } else if (p.rfind("/hop/", 0) == 0) {
    // /hop/n takes n + 1 redirections to reach /final: /hop/1 goes to /hop/0 and from there to
    // /final, which makes two.
    const int n = std::stoi(p.substr(5));
    if (n == 0)
      soup_server_message_set_redirect(msg, 302, "/final");
    else
      soup_server_message_set_redirect(msg, 302, ("/hop/" + std::to_string(n - 1)).c_str());
  } else if (p == "/final") {
    soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, "arrived", 7);
    soup_server_message_set_status(msg, 200, nullptr);
  } else if (p == "/hang") {
    soup_server_message_pause(msg);  // never answers
  } else if (p == "/half") {
    // Promises 100 bytes, sends 10, and loses its connection.
    soup_server_message_set_status(msg, 200, nullptr);
    soup_message_headers_set_content_length(res_headers, 100);
    soup_message_body_append(body, SOUP_MEMORY_STATIC, "0123456789", 10);
    // Waits until the ten bytes have been written. Cutting the connection straight from the
    // handler would lose them along with the answer's headers, and the client would see a failed
    // request instead of a body that breaks off.
    g_signal_connect(msg, "wrote-body-data", G_CALLBACK(+[](SoupServerMessage* m, guint, gpointer) {
                       GIOStream* io = soup_server_message_steal_connection(m);
                       g_io_stream_close(io, nullptr, nullptr);
                       g_object_unref(io);
                     }),
                     nullptr);
  } else if (p == "/drip") {
    // One piece, then silence: the body stays open until the client gives up.
    soup_message_headers_set_encoding(res_headers, SOUP_ENCODING_CHUNKED);
    soup_server_message_set_status(msg, 200, nullptr);
    soup_message_body_append(body, SOUP_MEMORY_STATIC, "first", 5);
    // Counts its connection's end, which the server itself would only see at the next write.
    GSource* watch = g_socket_create_source(soup_server_message_get_socket(msg), G_IO_IN, nullptr);
    g_source_set_callback(watch, G_SOURCE_FUNC(+[](GSocket* socket, GIOCondition, gpointer) -> gboolean {
                            char byte;
                            // Peeking leaves any byte in the socket for the server to read, and
                            // not waiting keeps the shared main loop turning.
                            const ssize_t n = recv(g_socket_get_fd(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
                            // Data, or nothing yet, means that the connection still stands. A
                            // result of 0 is the client's orderly close, and other errors count as
                            // its end too.
                            if (n > 0 || (n < 0 && errno == EAGAIN)) return G_SOURCE_CONTINUE;
                            ++drips_ended;
                            return G_SOURCE_REMOVE;
                          }),
                          nullptr, nullptr);
    // The context takes its own reference to the source, so the one from its creation can go.
    g_source_attach(watch, nullptr);
    g_source_unref(watch);
  } else {
    soup_server_message_set_status(msg, 404, nullptr);
  }
}

// Server, service and test share one thread and one main context, so nothing moves unless a test
// turns the loop, which call and run_until do. Each test gets a fresh server, context and
// dispatcher.
class HttpServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server, nullptr, serve, nullptr, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system choose a free one, which is read back below for the base address.
    // Test programs running side by side thus do not collide.
    ASSERT_TRUE(soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) << error->message;
    GSList* uris = soup_server_get_uris(server);
    base = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, (GDestroyNotify)g_uri_unref);
    ctx.quit = [](int) {};
    ctx.open_uri = [](const std::string&) {};
    register_http_service(dispatcher, ctx);
  }
  void TearDown() override {
    // Settle whatever the test left in flight before the server goes.
    ctx.resources.close_all();
    // The condition is never met, so this just turns the main loop for 50 ms, in which the
    // callbacks of the closed requests can arrive while the server and the context still exist.
    run_until([] { return false; }, 50);
    g_object_unref(server);
  }

  // extra is laid over the defaults key by key, so its "headers" replaces the empty list and its
  // "url" the server's address. The result is the bare request handle, or an object when the
  // answer is asked for over loopback.
  json create(const std::string& path, const std::string& method = "GET", json extra = json::object()) {
    json args = {{"method", method}, {"url", base + path}, {"headers", json::array()}};
    args.update(extra);
    auto out = call(dispatcher, op::kHttpCreate, args);
    EXPECT_TRUE(out.ok) << out.error();
    return out.value;
  }
  // The default for extra is a JSON null, which update would not take, so it becomes an empty
  // object. Creating the request is checked inside create, and the outcome returned here is that
  // of the sending alone.
  zenlora::testing::Outcome send(const std::string& path, const std::string& method = "GET", json extra = {}) {
    return call(dispatcher, op::kHttpSend, {{"rid", create(path, method, extra.is_null() ? json::object() : extra)}});
  }
  // Reads pieces until the end flag; checks every piece's flag byte on the way.
  std::string read_all(const json& rid, int* pieces = nullptr) {
    std::string body;
    // The bound ends the test with a wrong body if the end flag never comes, where an open loop
    // would hang.
    for (int i = 0; i < 10000; ++i) {
      auto out = call(dispatcher, op::kHttpReadBody, {{"rid", rid}});
      EXPECT_TRUE(out.ok) << out.error();
      if (!out.ok) break;
      EXPECT_TRUE(out.value.is_binary());
      const auto& bytes = out.value.get_binary();
      EXPECT_FALSE(bytes.empty());
      // The last byte of a piece is its flag, 1 for the end and 0 for more. The end piece is
      // dropped whole, so data sent along with it would show up as text missing from the caller's
      // comparison.
      if (bytes.empty() || bytes.back() == 1) break;
      EXPECT_EQ(bytes.back(), 0);
      body.append(bytes.begin(), bytes.end() - 1);
      if (pieces) ++*pieces;
    }
    return body;
  }

  SoupServer* server = nullptr;
  std::string base;
  // Declared before the dispatcher and so destroyed after it: the handlers are gone before the
  // context they were registered with.
  HostContext ctx{build_app_record(), {}, {}, {}};
  Dispatcher dispatcher{Capability::main_window()};
};

}  // namespace

TEST_F(HttpServiceTest, SendsMethodHeadersAndBodyAndReturnsTheAnswer) {
  json extra = {
      {"headers", json::array({json::array({"X-Marker", "m1"}), json::array({"Content-Type", "application/json"})})},
      {"body", json::binary({'{', '"', 'a', '"', ':', '1', '}'})}};
  auto out = send("/echo", "POST", extra);
  ASSERT_TRUE(out.ok) << out.error();
  EXPECT_EQ(out.value["status"], 201);
  EXPECT_EQ(out.value["statusText"], "Created");
  EXPECT_EQ(out.value["url"], base + "/echo");
  bool answer = false;
  // Headers come as pairs of name and value. The server adds some of its own, so the loop looks
  // for one pair anywhere and does not rely on the order.
  for (const auto& h : out.value["headers"]) answer |= h[0] == "X-Answer" && h[1] == "yes";
  EXPECT_TRUE(answer) << out.value["headers"].dump();
  EXPECT_EQ(read_all(out.value["rid"]), "POST|m1|{\"a\":1}");

  // A base64 body is accepted the same way.
  auto b64 = send("/echo", "PUT", {{"body", "aGVsbG8="}});
  EXPECT_EQ(read_all(b64.value["rid"]), "PUT||hello");
}

// A server may apply a write and lose the connection before answering. libsoup would send a PUT
// again by itself on a kept-alive connection, without its body; the write must go out once, whole,
// and fail, so that the write queue repeats it under its Idempotency-Key.
TEST_F(HttpServiceTest, AWriteWhoseConnectionIsCutIsNotSentAgainEmpty) {
  cut_bodies.clear();
  auto warm = send("/final");  // leaves a kept-alive connection in the pool
  ASSERT_TRUE(warm.ok) << warm.error();
  // Read to its end, because a connection with an unread body does not go back to the pool, and
  // the case needs a kept-alive one.
  EXPECT_EQ(read_all(warm.value["rid"]), "arrived");
  for (const char* method : {"PUT", "PATCH", "DELETE"}) {
    cut_bodies.clear();
    auto out = send("/cut", method, {{"body", json::binary({'{', '"', 'n', '"', ':', '1', '}'})}});
    EXPECT_FALSE(out.ok) << method;
    // A single entry with the whole text proves two things: the write went out once, and it was
    // not repeated without its body.
    EXPECT_EQ(cut_bodies, std::vector<std::string>{"{\"n\":1}"}) << method;
  }
}

TEST_F(HttpServiceTest, ReadsChunkedAndLargeBodiesPieceByPiece) {
  auto chunked = send("/chunked");
  ASSERT_TRUE(chunked.ok) << chunked.error();
  EXPECT_EQ(read_all(chunked.value["rid"]), "alpha-beta-gamma");

  auto big = send("/big");
  ASSERT_TRUE(big.ok) << big.error();
  int pieces = 0;
  EXPECT_EQ(read_all(big.value["rid"], &pieces), big_body());
  // How the bytes fall into pieces depends on the reads, so only the joined text and a count of at
  // least one can be relied on.
  EXPECT_GE(pieces, 1);
  // The body handle is gone once the end was read.
  EXPECT_FALSE(call(dispatcher, op::kHttpReadBody, {{"rid", big.value["rid"]}}).ok);
  EXPECT_EQ(ctx.resources.size(), 0u);
}

TEST_F(HttpServiceTest, NoBodyStatusesIssueNoBodyHandle) {
  // These statuses carry no body. The answer says so with a handle of 0, and nothing is left open
  // for the page to close.
  for (int status : {204, 205, 304}) {
    auto out = send("/status/" + std::to_string(status));
    ASSERT_TRUE(out.ok) << status << " " << out.error();
    EXPECT_EQ(out.value["status"], status);
    EXPECT_EQ(out.value["rid"], 0) << status;
  }
  auto missing = send("/status/404");
  EXPECT_EQ(missing.value["status"], 404);
  EXPECT_NE(missing.value["rid"], 0);  // an error answer still has a body to read
  // Reading up to the end flag is what closes the handle, and the count below depends on it.
  read_all(missing.value["rid"]);
  EXPECT_EQ(ctx.resources.size(), 0u);
}

TEST_F(HttpServiceTest, FollowsRedirectionsWithinTheLimit) {
  auto out = send("/redirect");
  ASSERT_TRUE(out.ok) << out.error();
  EXPECT_EQ(out.value["status"], 200);
  EXPECT_EQ(out.value["url"], base + "/final");
  EXPECT_EQ(read_all(out.value["rid"]), "arrived");

  // A limit of 0 means that no redirection is followed. The 302 itself is then the answer, with
  // the address that was asked for, and not an error.
  auto none = send("/redirect", "GET", {{"maxRedirections", 0}});
  ASSERT_TRUE(none.ok) << none.error();
  EXPECT_EQ(none.value["status"], 302);
  EXPECT_EQ(none.value["url"], base + "/redirect");

  // /hop/1 needs two redirections and stays within three. /hop/5 needs six against a limit of two,
  // and going over a limit above 0 fails the call instead of handing back the last 302.
  EXPECT_EQ(send("/hop/1", "GET", {{"maxRedirections", 3}}).value["status"], 200);
  auto too_many = send("/hop/5", "GET", {{"maxRedirections", 2}});
  EXPECT_FALSE(too_many.ok);
  EXPECT_NE(too_many.error().find("too many redirections"), std::string::npos) << too_many.error();

  // A redirection to itself ends at the session's own limit; one to a file is refused, not followed.
  EXPECT_FALSE(send("/loop").ok);
  auto to_file = send("/to-file");
  EXPECT_FALSE(to_file.ok);
  // The error names the target that was refused, so the cause can be read from the text.
  EXPECT_NE(to_file.error().find("file:///etc/passwd"), std::string::npos) << to_file.error();
}

TEST_F(HttpServiceTest, CancelBeforeAndDuringSendingFailsWithRequestCancelled) {
  auto before = create("/final");
  EXPECT_TRUE(call(dispatcher, op::kHttpCancel, {{"rid", before}}).ok);
  auto out = call(dispatcher, op::kHttpSend, {{"rid", before}});
  EXPECT_FALSE(out.ok);  // the handle is gone with the cancel

  auto rid = create("/hang");
  // Shared with the callback, so an answer that arrives after a failed assertion has left the test
  // still has a place to be written to.
  auto pending = std::make_shared<zenlora::testing::Outcome>();
  // Dispatched directly, since the harness's call would wait for the answer that /hang never
  // gives.
  dispatcher.dispatch(zenlora::testing::kMainCaller, op::kHttpSend, {{"rid", rid}}, [pending](bool ok, json v) {
    pending->settled = true;
    pending->ok = ok;
    pending->value = v;
  });
  // Turns the loop for 200 ms so that the request gets under way. That it is still unsettled
  // afterwards shows that the cancel below, and nothing earlier, ends it.
  run_until([] { return false; }, 200);
  EXPECT_FALSE(pending->settled);
  EXPECT_TRUE(call(dispatcher, op::kHttpCancel, {{"rid", rid}}).ok);
  ASSERT_TRUE(run_until([&] { return pending->settled; }));
  // The exact text matters, because it sets a cancelled request apart from a network failure. The
  // tests for unreachable and silent servers check that they do not report it.
  EXPECT_EQ(pending->error(), "Request cancelled");
  // Cancelling an unknown or finished handle is not an error.
  EXPECT_TRUE(call(dispatcher, op::kHttpCancel, {{"rid", 9999}}).ok);
}

TEST_F(HttpServiceTest, CancellingTheBodyStopsTheReading) {
  auto out = send("/drip");
  ASSERT_TRUE(out.ok) << out.error();
  auto first = call(dispatcher, op::kHttpReadBody, {{"rid", out.value["rid"]}});
  ASSERT_TRUE(first.ok) << first.error();
  const auto& bytes = first.value.get_binary();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end() - 1), "first");

  auto pending = std::make_shared<zenlora::testing::Outcome>();
  // /drip sends nothing after its first piece, so this second read stays pending until the body is
  // cancelled.
  dispatcher.dispatch(zenlora::testing::kMainCaller, op::kHttpReadBody, {{"rid", out.value["rid"]}},
                      [pending](bool ok, json v) {
                        pending->settled = true;
                        pending->ok = ok;
                        pending->value = v;
                      });
  run_until([] { return false; }, 100);
  EXPECT_FALSE(pending->settled);
  EXPECT_TRUE(call(dispatcher, op::kHttpCancelBody, {{"rid", out.value["rid"]}}).ok);
  ASSERT_TRUE(run_until([&] { return pending->settled; }));
  // The waiting read is answered with a failure and not with an end flag, so a cancelled body
  // cannot pass for a complete one. The handle is closed as well, and a further read fails.
  EXPECT_FALSE(pending->ok);
  EXPECT_FALSE(call(dispatcher, op::kHttpReadBody, {{"rid", out.value["rid"]}}).ok);
}

TEST_F(HttpServiceTest, RefusesAddressesOutsideTheScopeWithoutSending) {
  // The scope is checked when the request is created, so a refused address never gets a handle and
  // there is nothing to send. "nonsense" has no scheme and is refused with the same text.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "zenlora://app/index.html", "nonsense"}) {
    auto out = call(dispatcher, op::kHttpCreate, {{"method", "GET"}, {"url", url}, {"headers", json::array()}});
    EXPECT_FALSE(out.ok) << url;
    EXPECT_NE(out.error().find("not allowed"), std::string::npos) << out.error();
  }
  EXPECT_EQ(ctx.resources.size(), 0u);
}

TEST_F(HttpServiceTest, UnreachableHostFailsWithTheNetworkError) {
  // Port 9 on loopback: nothing listens there.
  auto rid = call(dispatcher, op::kHttpCreate,
                  {{"method", "GET"}, {"url", "http://127.0.0.1:9/x"}, {"headers", json::array()}});
  // Creating succeeds, because only the address is judged there; whether the host can be reached
  // shows at the sending.
  ASSERT_TRUE(rid.ok);
  auto out = call(dispatcher, op::kHttpSend, {{"rid", rid.value}});
  EXPECT_FALSE(out.ok);
  EXPECT_FALSE(out.error().empty());
  EXPECT_NE(out.error(), "Request cancelled");
}

TEST_F(HttpServiceTest, RefusesMethodsHeaderNamesAndBodiesThatAreNotHttp) {
  const json ok_headers = json::array();
  struct Case {
    const char* what;
    std::string method;
    json headers;
    json body;
  };
  // Method and headers are written as text into the request, so a line break in either could begin
  // a header line of its own. The name with a NUL is built with its length, or the string would
  // stop at "X". A null body means that no body argument is passed.
  const Case cases[] = {
      {"empty method", "", ok_headers, nullptr},
      {"CONNECT", "CONNECT", ok_headers, nullptr},
      {"connect in lower case", "connect", ok_headers, nullptr},
      {"method with a blank", "GET /x HTTP/1.1\r\nX:", ok_headers, nullptr},
      {"header name with a blank", "GET", json::array({json::array({"X A", "1"})}), nullptr},
      {"header name with a colon", "GET", json::array({json::array({"X:A", "1"})}), nullptr},
      {"header name with a slash", "GET", json::array({json::array({"X/A", "1"})}), nullptr},
      {"empty header name", "GET", json::array({json::array({"", "1"})}), nullptr},
      {"header name with a NUL", "GET", json::array({json::array({std::string("X\0A", 3), "1"})}), nullptr},
      {"header value with a line break", "GET", json::array({json::array({"X-A", "1\r\nX-Injected: 2"})}), nullptr},
      {"body not Base64", "POST", ok_headers, "not base64!"},
      {"body Base64 without padding", "POST", ok_headers, "aGVsbG8"},
  };
  for (const auto& c : cases) {
    json args = {{"method", c.method}, {"url", base + "/echo"}, {"headers", c.headers}};
    if (!c.body.is_null()) args["body"] = c.body;
    auto out = call(dispatcher, op::kHttpCreate, args);
    // Each of these fails at creation, and the count after the loop shows that no refused request
    // left a handle behind.
    EXPECT_FALSE(out.ok) << c.what;
  }
  EXPECT_EQ(ctx.resources.size(), 0u);
  // Token characters beyond letters are fine in both.
  auto fine = send("/echo", "M-SEARCH", {{"headers", json::array({json::array({"X-Odd_Name.1~", "v"})})}});
  ASSERT_TRUE(fine.ok) << fine.error();
  // The method goes out as given, and the marker's place is empty because only the odd header was
  // sent.
  EXPECT_EQ(read_all(fine.value["rid"]), "M-SEARCH||");
}

TEST(HttpRequest, NumbersAreHeldToTheirRangesAndOddShapesAreIgnored) {
  // Before, a connect time-out of 1e300 was converted to an int as it stood (undefined), and a
  // proxy whose url was no text threw a JSON type error out of the service.
  const json base_args = {{"method", "GET"}, {"url", "https://api.example/x"}};
  // No value for redirections means that the page did not ask for a limit, which differs from 0. A
  // timeout of 0 and an empty proxy stand for not given.
  struct Case {
    const char* what;
    json extra;
    std::optional<int> redirections;
    int timeout_ms;
    std::string proxy;
  };
  // Numbers are cut to whole ones and held to their range: 2.7 becomes 2, 1500.5 becomes 1500, -1
  // becomes 0, and 1e300 becomes the largest value allowed. A field of the wrong type counts as
  // not set and does not fail the request.
  const Case cases[] = {
      {"nothing set", json::object(), std::nullopt, 0, ""},
      {"huge numbers",
       {{"maxRedirections", 1e20}, {"connectTimeout", 1e300}},
       kMaxRedirectionsAsked,
       kMaxConnectTimeoutMs,
       ""},
      {"negative numbers", {{"maxRedirections", -1}, {"connectTimeout", -5}}, 0, 0, ""},
      {"fractions", {{"maxRedirections", 2.7}, {"connectTimeout", 1500.5}}, 2, 1500, ""},
      {"numbers as text", {{"maxRedirections", "3"}, {"connectTimeout", "9"}}, std::nullopt, 0, ""},
      {"proxy url that is no text", {{"proxy", {{"all", {{"url", 5}}}}}}, std::nullopt, 0, ""},
      {"proxy as text", {{"proxy", "http://proxy:3128"}}, std::nullopt, 0, "http://proxy:3128"},
  };
  for (const auto& c : cases) {
    json args = base_args;
    args.update(c.extra);
    const auto spec = read_http_request(args);
    EXPECT_EQ(spec.max_redirections, c.redirections) << c.what;
    EXPECT_EQ(spec.connect_timeout_ms, c.timeout_ms) << c.what;
    EXPECT_EQ(spec.proxy, c.proxy) << c.what;
  }
  // Method and url are required texts. Arguments that are no object, lack the url or give a number
  // as the method must end in invalid_argument and not in an error type of the JSON library.
  for (const json& bad : {json::array(), json{{"method", "GET"}}, json{{"method", 7}, {"url", "https://a/"}}})
    EXPECT_THROW(read_http_request(bad), std::invalid_argument) << bad.dump();
}

TEST(HttpToken, FollowsTheTokenGrammar) {
  for (const char* t : {"GET", "X-Marker", "a!#$%&'*+-.^_`|~9"}) EXPECT_TRUE(is_http_token(t)) << t;
  // The empty text is no token, and neither is one with a blank, a tab, a separator such as a
  // colon, quote or bracket, or a byte beyond ASCII.
  for (const char* t : {"", "a b", "a:b", "a\"b", "a(b)", "a\tb", "\xc3\xa9"}) EXPECT_FALSE(is_http_token(t)) << t;
}

// A service of its own with small limits, beside the fixture's.
class HttpLimitsTest : public HttpServiceTest {
 protected:
  void SetUp() override {
    // The fixture's part runs first, since it starts the server and sets the base address that
    // these tests use too.
    HttpServiceTest::SetUp();
    limited.open_uri = [](const std::string&) {};
    // The caps test below relies on three open requests and two unread bodies being the most that
    // this service holds.
    register_http_service(limited_dispatcher, limited, {1, 3, 2, 4, 300});
  }
  void TearDown() override {
    // Closed before the fixture's part, which turns the loop for a moment and then releases the
    // server, so these requests can settle in that time as well.
    limited.resources.close_all();
    HttpServiceTest::TearDown();
  }
  zenlora::testing::Outcome limited_call(const char* op, json args) { return call(limited_dispatcher, op, args); }
  zenlora::testing::Outcome limited_create(const std::string& path) {
    return limited_call(op::kHttpCreate, {{"method", "GET"}, {"url", base + path}, {"headers", json::array()}});
  }
  HostContext limited{build_app_record(), {}, {}, {}};
  Dispatcher limited_dispatcher{Capability::main_window()};
};

TEST_F(HttpLimitsTest, ASilentServerTimesOutInsteadOfHangingForEver) {
  auto rid = limited_create("/hang");
  ASSERT_TRUE(rid.ok) << rid.error();
  auto out = limited_call(op::kHttpSend, {{"rid", rid.value}});
  EXPECT_FALSE(out.ok);
  // The time-out must not look like a cancel by the page, which would take it for its own doing.
  // The handle is closed with the failure.
  EXPECT_NE(out.error(), "Request cancelled");
  EXPECT_EQ(limited.resources.size(), 0u);
}

TEST_F(HttpLimitsTest, CapsOpenRequestsAndUnreadBodiesSoLaterRequestsStillAnswer) {
  // Three requests created and not sent fill the request cap.
  std::vector<json> rids;
  // Creating alone takes up a place, so the cap is reached before anything has been sent.
  for (int i = 0; i < 3; ++i) rids.push_back(limited_create("/final").value);
  auto fourth = limited_create("/final");
  EXPECT_FALSE(fourth.ok);
  EXPECT_NE(fourth.error().find("too many open requests"), std::string::npos) << fourth.error();

  // Two of them answered and never read: the body cap is full, and the third's answer is refused
  // rather than holding another connection.
  std::vector<json> bodies;
  for (int i = 0; i < 2; ++i) {
    // Sending swaps the request's handle for that of its body. The places of the sent requests
    // become free, while each unread body now counts against the other cap.
    auto sent = limited_call(op::kHttpSend, {{"rid", rids[i]}});
    ASSERT_TRUE(sent.ok) << sent.error();
    bodies.push_back(sent.value["rid"]);
  }
  auto third = limited_call(op::kHttpSend, {{"rid", rids[2]}});
  EXPECT_FALSE(third.ok);
  EXPECT_NE(third.error().find("too many unread response bodies"), std::string::npos) << third.error();
  // While both bodies stay unread, a new request is refused at its creation already, not only once
  // its answer has arrived.
  EXPECT_FALSE(limited_create("/final").ok);

  // Closing one unread body makes room, and the next request to the same host answers at once.
  EXPECT_TRUE(limited_call(op::kHttpCancelBody, {{"rid", bodies[0]}}).ok);
  auto next = limited_create("/final");
  ASSERT_TRUE(next.ok) << next.error();
  auto answer = limited_call(op::kHttpSend, {{"rid", next.value}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["status"], 200);
}

TEST_F(HttpServiceTest, HandsTheBodyStreamOverOnceByItsUnguessableAddress) {
  auto out = send("/big");
  ASSERT_TRUE(out.ok) << out.error();
  const std::string address = out.value["body"];
  const std::string prefix = "zenlora://app/~body/";
  ASSERT_EQ(address.rfind(prefix, 0), 0u) << address;
  // What follows the prefix is the token by which take_response_body finds the body; the handle
  // number does not appear in the address.
  const std::string token = address.substr(prefix.size());
  EXPECT_EQ(token.size(), 32u);
  EXPECT_NE(send("/big").value["body"], address);  // every body its own address

  // A wrong or empty token finds nothing and must leave the body where it is, since the right
  // token still gets it afterwards.
  EXPECT_EQ(take_response_body(ctx, "not-" + token), nullptr);
  EXPECT_EQ(take_response_body(ctx, ""), nullptr);
  GInputStream* stream = take_response_body(ctx, token);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(take_response_body(ctx, token), nullptr);  // once only
  // The handle is gone with the hand-over; cancelling it now changes nothing.
  EXPECT_FALSE(call(dispatcher, op::kHttpReadBody, {{"rid", out.value["rid"]}}).ok);
  EXPECT_TRUE(call(dispatcher, op::kHttpCancelBody, {{"rid", out.value["rid"]}}).ok);

  std::string body;
  char buffer[65536];
  for (;;) {
    GError* error = nullptr;
    const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error);
    ASSERT_GE(n, 0) << (error ? error->message : "");
    if (n == 0) break;
    body.append(buffer, n);
  }
  // The stream was handed over with its reference, so whoever takes it has to release it.
  g_object_unref(stream);
  EXPECT_EQ(body, big_body());
}

TEST_F(HttpServiceTest, ABodyCutShortFailsItsReadOverTheBridgeAndTheScheme) {
  // Read piece by piece over the bridge.
  auto bridged = send("/half");
  ASSERT_TRUE(bridged.ok) << bridged.error();
  std::string body;
  bool failed = false;
  // Ten reads are more than the ten bytes sent should need. An end flag leaves the loop with
  // failed still false, which is the very mistake the test looks for: 10 of 100 promised bytes
  // taken for a whole body.
  for (int i = 0; i < 10 && !failed; ++i) {
    auto out = call(dispatcher, op::kHttpReadBody, {{"rid", bridged.value["rid"]}});
    if (!out.ok)
      failed = true;
    else if (out.value.get_binary().back() == 1)
      break;
    else
      body.append(out.value.get_binary().begin(), out.value.get_binary().end() - 1);
  }
  EXPECT_TRUE(failed) << "read " << body.size() << " bytes as a whole body";

  // The stream the private scheme hands to the web view.
  auto streamed = send("/half");
  ASSERT_TRUE(streamed.ok) << streamed.error();
  const std::string address = streamed.value["body"];
  // The token is the part of the address after its last slash.
  GInputStream* stream = take_response_body(ctx, address.substr(address.rfind('/') + 1));
  ASSERT_NE(stream, nullptr);
  // Read as the web view does, asynchronously, until the end or a failure.
  struct Reader {
    GInputStream* stream = nullptr;
    char buffer[4096];
    bool done = false;
    std::string error;
    // Each finished read starts the next one, until a read gives 0 bytes or an error. The reader
    // passes itself as user data and receives into its own buffer, so it must stay in place until
    // done is set.
    void next() {
      g_input_stream_read_async(
          stream, buffer, sizeof buffer, G_PRIORITY_DEFAULT, nullptr,
          [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* self = static_cast<Reader*>(data);
            GError* error = nullptr;
            const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), res, &error);
            // The bytes are not kept, because the test only asks how the stream ends.
            if (n > 0) return self->next();
            // The comma puts the copying of the message and the freeing of the error under the one
            // condition.
            if (error) self->error = error->message, g_error_free(error);
            self->done = true;
          },
          this);
    }
  } reader;
  reader.stream = stream;
  reader.next();
  EXPECT_TRUE(run_until([&] { return reader.done; }));
  g_object_unref(stream);
  // A clean end would leave this empty, and the web view would then take the shortened body for a
  // complete one.
  EXPECT_NE(reader.error, "");
}

TEST_F(HttpLimitsTest, ABodyNobodyClaimsClosesByItself) {
  auto rid = limited_create("/big");
  auto sent = limited_call(op::kHttpSend, {{"rid", rid.value}});
  ASSERT_TRUE(sent.ok) << sent.error();
  // The handle left is that of the body, which waits to be read over the bridge or taken by its
  // address.
  EXPECT_EQ(limited.resources.size(), 1u);
  // Returns as soon as the body has closed itself and after three seconds at the latest; the next
  // check tells the two apart.
  run_until([&] { return limited.resources.size() == 0; }, 3000);
  EXPECT_EQ(limited.resources.size(), 0u);
  const std::string address = sent.value["body"];
  // The address dies with the handle, so a page that comes too late gets no stream.
  EXPECT_EQ(take_response_body(limited, address.substr(address.rfind('/') + 1)), nullptr);
}

// --- Answers collected over the loopback server -------------------------------------------------

// What a fetch of a loopback address got back.
struct Fetched {
  bool done = false;
  std::string error;  // transport failure (no answer, or an answer cut short)
  unsigned status = 0;
  std::string body;
  // Texts of the response headers, empty when a header was not sent. The last two are
  // percent-decoded, and their names come from the service's own constants.
  std::string allow_origin, answer, failure;
};

// The defaults form the request that the page itself would make, so a test changes only the one
// thing it is about.
struct FetchOptions {
  std::string method = "GET";
  const char* origin = kOrigin;  // null: none sent
  std::string body;
  const char* host = nullptr;  // replaces the Host header
  GCancellable* cancel = nullptr;
};

// A missing header and a text that cannot be decoded both give an empty string, so the tests can
// compare without checking for null.
std::string unescape(const char* text) {
  if (!text) return "";
  gchar* raw = g_uri_unescape_string(text, nullptr);
  std::string out = raw ? raw : "";
  g_free(raw);
  return out;
}

// Fetches an address the way the page does, on the test's main loop (which the service shares).
Fetched fetch_address(const std::string& address, const FetchOptions& o = {}) {
  // A session for each fetch means a connection of its own, so no fetch depends on what an earlier
  // one left open.
  SoupSession* session = soup_session_new();
  SoupMessage* msg = soup_message_new(o.method.c_str(), address.c_str());
  EXPECT_NE(msg, nullptr) << address;
  if (!msg) return {};
  SoupMessageHeaders* headers = soup_message_get_request_headers(msg);
  // A browser adds the Origin header by itself, but libsoup does not, so it is set by hand here.
  if (o.origin) soup_message_headers_replace(headers, "Origin", o.origin);
  if (o.host) soup_message_headers_replace(headers, "Host", o.host);
  if (!o.body.empty()) {
    GBytes* b = g_bytes_new(o.body.data(), o.body.size());
    soup_message_set_request_body_from_bytes(msg, "text/plain", b);
    g_bytes_unref(b);
  }
  Fetched out;
  // The callback is a plain C function without captures, so the message and the place for the
  // result reach it through one pointer.
  struct Ctx {
    Fetched* out;
    SoupMessage* msg;
  } ctx{&out, msg};
  // There is a cancellable even when the caller gave none, so that a fetch that hangs can be ended
  // below.
  GCancellable* cancel = o.cancel ? G_CANCELLABLE(g_object_ref(o.cancel)) : g_cancellable_new();
  soup_session_send_and_read_async(
      session, msg, G_PRIORITY_DEFAULT, cancel,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* c = static_cast<Ctx*>(data);
        GError* error = nullptr;
        GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), res, &error);
        if (error) {
          c->out->error = error->message;
          g_error_free(error);
        } else {
          gsize n = 0;
          const auto* d = static_cast<const char*>(g_bytes_get_data(bytes, &n));
          c->out->body.assign(d ? d : "", n);
          g_bytes_unref(bytes);
        }
        // Read after a failure too: a body that breaks off still came with a status and headers.
        c->out->status = soup_message_get_status(c->msg);
        SoupMessageHeaders* h = soup_message_get_response_headers(c->msg);
        const char* origin = soup_message_headers_get_one(h, "Access-Control-Allow-Origin");
        c->out->allow_origin = origin ? origin : "";
        c->out->answer = unescape(soup_message_headers_get_one(h, kLoopbackAnswerHeader));
        c->out->failure = unescape(soup_message_headers_get_one(h, kLoopbackErrorHeader));
        c->out->done = true;
      },
      &ctx);
  // The callback writes to out and ctx on this function's stack. After a time-out the fetch is
  // therefore cancelled and waited for again before they go out of scope.
  if (!run_until([&] { return out.done; })) {
    ADD_FAILURE() << "the fetch did not settle";
    g_cancellable_cancel(cancel);
    run_until([&] { return out.done; });
  }
  g_object_unref(cancel);
  g_object_unref(msg);
  g_object_unref(session);
  return out;
}

class HttpLoopbackTest : public HttpServiceTest {
 protected:
  // Creates a request answered over the loopback server; returns its address.
  std::string create_at_loopback(const std::string& path, const std::string& method = "GET", json extra = {}) {
    // This argument makes the service return an object with the handle and a loopback address, to
    // be fetched by the page, in place of the bare handle number.
    json args = {{"answerAt", "loopback"}};
    if (!extra.is_null()) args.update(extra);
    const json created = create(path, method, args);
    EXPECT_TRUE(created.is_object()) << created.dump();
    if (!created.is_object()) return "";
    // Kept so that a test can cancel the request by its handle while the address is still waiting.
    rid = created["rid"];
    return created["address"];
  }
  json rid;
};

TEST_F(HttpLoopbackTest, ThePagesFetchTakesStatusHeadersAndBodyOnce) {
  const std::string address = create_at_loopback(
      "/echo", "POST",
      {{"headers", json::array({json::array({"X-Marker", "m1"})})}, {"body", json::binary({'h', 'i'})}});
  ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
  EXPECT_EQ(address.size() - address.rfind('/') - 1, 32u);  // 128 bits of token

  auto got = fetch_address(address);
  ASSERT_EQ(got.error, "");
  // The loopback server's own status only says that an answer was collected. The 201 from the
  // remote server travels in the answer header, together with its headers and address.
  EXPECT_EQ(got.status, 200u);
  EXPECT_EQ(got.allow_origin, kOrigin);
  EXPECT_EQ(got.body, "POST|m1|hi");
  const json answer = json::parse(got.answer);
  EXPECT_EQ(answer["status"], 201);
  EXPECT_EQ(answer["url"], base + "/echo");
  // Looks for one pair among all the headers, since the remote server adds others to it.
  EXPECT_NE(std::find(answer["headers"].begin(), answer["headers"].end(), json::array({"X-Answer", "yes"})),
            answer["headers"].end())
      << got.answer;
  // The handle went with the answer; the address is used up.
  EXPECT_EQ(ctx.resources.size(), 0u);
  EXPECT_EQ(fetch_address(address).status, 404u);
}

TEST_F(HttpLoopbackTest, BodiesArriveWholeWithTheirLengthOrInChunks) {
  // The method is that of the request sent to the remote server; the address itself is always
  // fetched with GET. The HEAD row has an answer with headers but no content, which must arrive as
  // an empty body and not as one cut short.
  for (const auto& [path, method, expected] :
       std::vector<std::tuple<std::string, std::string, std::string>>{{"/big", "GET", big_body()},
                                                                      {"/chunked", "GET", "alpha-beta-gamma"},
                                                                      {"/final", "GET", "arrived"},
                                                                      {"/big", "HEAD", ""}}) {
    auto got = fetch_address(create_at_loopback(path, method));
    EXPECT_EQ(got.error, "") << path;
    EXPECT_EQ(got.status, 200u) << path;
    EXPECT_EQ(got.body, expected) << path;
  }
}

TEST_F(HttpLoopbackTest, RefusesAllButThePagesOwnGetWithoutUsingTheAddressUp) {
  const std::string address = create_at_loopback("/final");
  const std::string token = address.substr(address.rfind('/') + 1);
  const std::string server = address.substr(0, address.rfind('/'));
  struct Case {
    const char* what;
    std::string address;
    std::function<void(FetchOptions&)> change;
    unsigned status;
  };
  // Each row differs from the page's own fetch in one respect, so its status shows which check
  // refused it. The origin "null" is a text that a browser really sends, unlike the null pointer
  // two rows below, where the header is left out.
  const std::vector<Case> cases = {
      {"another method", address, [](FetchOptions& o) { o.method = "POST"; }, 405},
      {"another origin", address, [](FetchOptions& o) { o.origin = "https://example.org"; }, 403},
      {"a sandboxed frame's origin", address, [](FetchOptions& o) { o.origin = "null"; }, 403},
      {"no origin", address, [](FetchOptions& o) { o.origin = nullptr; }, 403},
      {"a rebound name", address, [](FetchOptions& o) { o.host = "evil.example:80"; }, 403},
      {"a body on the GET", address, [](FetchOptions& o) { o.body = std::string(1 << 20, 'x'); }, 413},
      {"a path below the token", address + "/x", [](FetchOptions&) {}, 404},
      {"a query", address + "?a=1", [](FetchOptions&) {}, 404},
      {"another token", server + "/" + std::string(32, 'a'), [](FetchOptions&) {}, 404},
      {"a path", server + "/index.html", [](FetchOptions&) {}, 404},
  };
  for (const auto& c : cases) {
    FetchOptions options;
    c.change(options);
    auto got = fetch_address(c.address, options);
    EXPECT_EQ(got.status, c.status) << c.what;
    // A refusal must reveal nothing of the remote answer, neither in the header nor in the body.
    EXPECT_EQ(got.answer, "") << c.what;
    EXPECT_EQ(got.body.find("arrived"), std::string::npos) << c.what;
  }
  // None of them used the address up.
  auto got = fetch_address(address);
  EXPECT_EQ(got.status, 200u);
  EXPECT_EQ(got.body, "arrived");
}

TEST_F(HttpLoopbackTest, NoBodyStatusesAndFailuresComeBackAsAnswers) {
  auto empty = fetch_address(create_at_loopback("/status/204"));
  // The 204 stays inside the answer header, while the fetch itself sees 200.
  EXPECT_EQ(empty.status, 200u);
  EXPECT_EQ(json::parse(empty.answer)["status"], 204);
  EXPECT_EQ(empty.body, "");

  // The request was created against a server that is not there any more.
  const std::string address = create_at_loopback("/final", "GET", {{"url", "http://127.0.0.1:9/nothing"}});
  auto failed = fetch_address(address);
  // A request that fails is reported as 502 with the reason in the error header. The answer header
  // stays empty, so the page can tell a failure from an answer with an error status.
  EXPECT_EQ(failed.status, 502u);
  EXPECT_EQ(failed.allow_origin, kOrigin);  // the page may read why
  EXPECT_NE(failed.failure, "");
  EXPECT_EQ(failed.answer, "");
}

TEST_F(HttpLoopbackTest, ABrokenBodyFailsThePagesReadInsteadOfEndingShort) {
  auto got = fetch_address(create_at_loopback("/half"));
  EXPECT_NE(got.error, "");
  // fetch_address fills the body only after a complete transfer, so the ten bytes could stand here
  // only if the broken body had passed for a whole one.
  EXPECT_NE(got.body, "0123456789");
}

TEST_F(HttpLoopbackTest, CancellingBeforeThePageComesClosesTheRequest) {
  const std::string address = create_at_loopback("/hang");
  // Handle and address belong to the same request: cancelling by the handle also makes the address
  // unknown, hence the 404 below.
  EXPECT_TRUE(call(dispatcher, op::kHttpCancel, {{"rid", rid}}).ok);
  EXPECT_EQ(ctx.resources.size(), 0u);
  auto got = fetch_address(address);
  EXPECT_EQ(got.status, 404u);
}

TEST_F(HttpLoopbackTest, APageThatGoesAwayStopsTheRequest) {
  // The counter outlives a single test, and earlier ones use /drip too, so it starts again from
  // zero here.
  drips_ended = 0;
  const std::string address = create_at_loopback("/drip");
  GCancellable* cancel = g_cancellable_new();
  // Fires while fetch_address turns the main loop. 200 ms leave time for the first piece to get
  // through, so the cancel hits a transfer that is under way.
  g_timeout_add(
      200,
      +[](gpointer c) -> gboolean {
        g_cancellable_cancel(G_CANCELLABLE(c));
        return G_SOURCE_REMOVE;
      },
      cancel);
  FetchOptions options;
  options.cancel = cancel;
  auto got = fetch_address(address, options);
  // Released only now, because the timer holds no reference of its own and has fired by the time
  // the fetch returns.
  g_object_unref(cancel);
  EXPECT_NE(got.error, "");
  // The host lets go of the server's answer too.
  EXPECT_TRUE(run_until([] { return drips_ended == 1; }, 3000));
}

TEST_F(HttpLimitsTest, ALoopbackAddressNobodyFetchesExpiresAndClosesTheRequest) {
  auto created =
      limited_call(op::kHttpCreate,
                   {{"method", "GET"}, {"url", base + "/final"}, {"headers", json::array()}, {"answerAt", "loopback"}});
  ASSERT_TRUE(created.ok) << created.error();
  // The waiting request takes up a handle, which is why an address that nobody fetches has to
  // expire.
  EXPECT_EQ(limited.resources.size(), 1u);
  EXPECT_TRUE(run_until([&] { return limited.resources.size() == 0; }, 3000));
  EXPECT_EQ(fetch_address(created.value["address"]).status, 404u);
}

TEST_F(HttpLoopbackTest, TheScopeRulesStillDecideWhatIsSent) {
  auto out =
      call(dispatcher, op::kHttpCreate,
           {{"method", "GET"}, {"url", "file:///etc/passwd"}, {"headers", json::array()}, {"answerAt", "loopback"}});
  // Asking for the answer over loopback gives no way round the scope: the address is refused at
  // creation, with the same text as over the bridge.
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.error().find("not allowed"), std::string::npos) << out.error();
}
