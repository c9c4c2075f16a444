/*
 * Exercises the dispatcher with the real services registered in it: which callers are admitted,
 * which commands are granted and how a handler's outcome reaches the caller. Host supplies the
 * callbacks the services act through and records what they were asked to do, so a test can check
 * the side effect beside the answer. Calls mostly go through the harness, which turns the main
 * context until the answer arrives, so immediate and later answers are checked alike. The restart
 * and argument tests call plain functions and need no dispatcher.
 */
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "call_harness.hpp"
#include "services/process_service.hpp"
#include "shell/app_host.hpp"
#include "shell/external_links.hpp"
#include "shell/permissions.hpp"

using namespace zenlora;
using zenlora::testing::call;

namespace {

// The callbacks capture this, so a Host has to stay where it was built and must not be copied or
// moved. A quit_status of -1 means that quit was not called.
struct Host {
  HostContext ctx{build_app_record(), {}, {}, {}};
  Dispatcher dispatcher{Capability::main_window()};
  std::vector<std::string> opened;
  int quit_status = -1;
  Host() {
    ctx.open_uri = [this](const std::string& u) { opened.push_back(u); };
    ctx.quit = [this](int s) { quit_status = s; };
    register_external_link_service(dispatcher, ctx);
    register_process_service(dispatcher, ctx);
    register_update_service(dispatcher, ctx);
    register_http_service(dispatcher, ctx);
    register_host_commands(dispatcher, ctx);
  }
};

}  // namespace

// Granting a name and registering its handler are separate steps. A name with a grant but no
// handler would otherwise be noticed only when the page calls it.
TEST(Dispatcher, EveryGrantedOperationIsRegistered) {
  Host h;
  for (const char* name : {op::kHttpCreate, op::kHttpSend, op::kHttpReadBody, op::kHttpCancelBody, op::kHttpCancel,
                           op::kProcessExit, op::kProcessRestart, op::kUpdateCheck, op::kUpdateDownload,
                           op::kUpdateInstall, op::kUpdateDownloadAndInstall, op::kExternalOpen, op::kResourceClose})
    EXPECT_TRUE(h.dispatcher.has(name)) << name;
}

TEST(Dispatcher, RefusesOperationsOutsideTheCapability) {
  Host h;
  int ran = 0;
  // Registered but not granted: the handler must never run.
  h.dispatcher.add_operation("shell_execute", [&](const json&, const Responder& r) {
    ++ran;
    r.resolve(true);
  });
  // Only the first name has a handler. The others, the empty one included, get the same "not
  // allowed", so the answer does not tell an ungranted operation from an unknown one.
  for (const char* name : {"shell_execute", "fs_read_file", "fs_write_file", "window_set_title", ""}) {
    auto out = call(h.dispatcher, name, {{"program", "/bin/sh"}});
    EXPECT_FALSE(out.ok) << name;
    EXPECT_NE(out.error().find("not allowed"), std::string::npos) << out.error();
  }
  EXPECT_EQ(ran, 0);
}

// Every row makes the same granted call with a valid address, so the caller alone decides. The row
// with "app.evil" shows that the host is compared whole and not as a prefix, and the last row that
// the right document in another window is not enough.
TEST(Dispatcher, OnlyTheMainWindowShowingAPrivateDocumentMayCall) {
  Host h;
  struct Case {
    Caller caller;
    bool admitted;
  } cases[] = {
      {{"main", "zenlora://app/index.html"}, true},
      {{"main", "zenlora://app/students/12"}, true},
      {{"main", "https://evil.example/index.html"}, false},
      {{"main", "zenlora://app.evil/index.html"}, false},
      {{"main", "zenlora://other/index.html"}, false},
      {{"main", "about:blank"}, false},
      {{"main", ""}, false},
      {{"second", "zenlora://app/index.html"}, false},
  };
  for (const auto& c : cases) {
    auto out = call(h.dispatcher, op::kExternalOpen, {{"url", "https://example.com/"}}, c.caller);
    EXPECT_EQ(out.ok, c.admitted) << c.caller.window_label << " " << c.caller.document_uri << " " << out.error();
  }
  EXPECT_EQ(h.opened.size(), 2u);  // refused callers changed nothing
}

// The capability does not list secure_probe, yet the main window's private document may call it.
// The same call from a web address in that window is refused.
TEST(Dispatcher, HostCommandsNeedNoGrantButTheSameCallerChecks) {
  Dispatcher d(Capability::main_window());
  d.add_host_command("secure_probe", [](const json& a, const Responder& r) { r.resolve(a.value("x", 0) + 1); });
  auto ok = call(d, "secure_probe", {{"x", 41}});
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(ok.value, 42);
  EXPECT_FALSE(call(d, "secure_probe", {}, {"main", "https://evil.example/"}).ok);
}

TEST(Dispatcher, HandlerFaultsBecomeErrorTexts) {
  Dispatcher d(Capability("main", "zenlora://app", {"throws", "forgets", "twice", "needs_text"}));
  d.add_operation("throws", [](const json&, const Responder&) { throw std::runtime_error("disk on fire"); });
  // The handler returns without answering and keeps no copy of the responder. That alone has to
  // settle the call with an error, or the page would wait for ever.
  d.add_operation("forgets", [](const json&, const Responder&) {});
  // Only the first answer counts; the second resolve and the late reject must be dropped without
  // reaching the callback.
  d.add_operation("twice", [](const json&, const Responder& r) {
    r.resolve(1);
    r.resolve(2);
    r.reject("late");
  });
  d.add_operation("needs_text", [](const json& a, const Responder& r) { r.resolve(arg_string(a, "name")); });

  EXPECT_EQ(call(d, "throws").error(), "throws: disk on fire");
  EXPECT_NE(call(d, "forgets").error().find("ended without an answer"), std::string::npos);
  int settled = 0;
  // Goes to dispatch directly, because the harness's Outcome keeps just the latest answer and
  // could not count them. The count is read with no turn of the main loop in between, so an answer
  // given inside the handler has to arrive before dispatch returns.
  d.dispatch(zenlora::testing::kMainCaller, "twice", json::object(), [&](bool ok, json v) {
    ++settled;
    EXPECT_TRUE(ok);
    EXPECT_EQ(v, 1);
  });
  EXPECT_EQ(settled, 1);
  EXPECT_NE(call(d, "needs_text", {{"name", 5}}).error().find("missing text argument name"), std::string::npos);
  EXPECT_NE(call(d, "needs_text", json::array()).error().find("arguments must be an object"), std::string::npos);
}

TEST(ExternalLinks, OpensOnlyWebMailAndTelephoneAddresses) {
  Host h;
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://paystack.example/pay", true},
      {"http://example.com", true},
      {"mailto:head@school.example", true},
      {"tel:+2348000000000", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"zenlora://app/x", false},
      {"https://", false},
      {"smb://server/share", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_external_address(c.url), c.opened) << c.url;
    EXPECT_EQ(call(h.dispatcher, op::kExternalOpen, {{"url", c.url}}).ok, c.opened) << c.url;
  }
  // The five accepted rows reached open_uri, and no refused one did.
  EXPECT_EQ(h.opened.size(), 5u);
}

TEST(ProcessExit, EndsTheLoopWithItsStatus) {
  Host h;
  EXPECT_TRUE(call(h.dispatcher, op::kProcessExit, {{"code", 3}}).ok);
  EXPECT_EQ(h.quit_status, 3);
}

// restart_target takes APPIMAGE only when it is an absolute path to an executable file that is not
// a directory. Each of the other rows breaks one of these conditions and has to fall back to this
// process's own executable.
TEST(ProcessRestart, StartsTheAppImageWhenThereIsOneElseThisExecutable) {
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  const std::string exe = self;
  g_free(self);
  gchar* plain = nullptr;
  const int fd = g_file_open_tmp("zenlora-not-exec-XXXXXX", &plain, nullptr);
  ASSERT_GE(fd, 0);
  close(fd);
  // Leaves no execute bit, so the file exists and is a regular one but fails on that single
  // condition.
  g_chmod(plain, 0644);
  const std::string not_executable = plain;
  g_free(plain);
  // The pointer from g_getenv may go stale once the variable is set again, so the text is copied.
  // After the loop, saved only tells whether there was a value to restore.
  const char* saved = g_getenv("APPIMAGE");
  const std::string previous = saved ? saved : "";
  struct Case {
    const char* appimage;  // null: unset
    std::string expected;
  } cases[] = {
      {nullptr, exe},
      {"/bin/sh", "/bin/sh"},
      {not_executable.c_str(), exe},
      {"/nonexistent/Zenlora.AppImage", exe},
      {"relative/Zenlora.AppImage", exe},
      {"/tmp", exe},  // a directory
  };
  for (const auto& c : cases) {
    if (c.appimage)
      g_setenv("APPIMAGE", c.appimage, TRUE);
    else
      g_unsetenv("APPIMAGE");
    EXPECT_EQ(restart_target(), c.expected) << (c.appimage ? c.appimage : "(unset)");
  }
  if (saved)
    g_setenv("APPIMAGE", previous.c_str(), TRUE);
  else
    g_unsetenv("APPIMAGE");
  g_unlink(not_executable.c_str());
}

TEST(Arguments, ShippedBuildTakesNoneAndTestBuildOnlyAutomation) {
  // argv points into the strings of args, which is taken by value and so lives until the parse is
  // done. An accepted command line must also leave the error text empty.
  auto parse_for_test = [](std::vector<std::string> args, bool automation_build, bool& automation) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    StartOptions options;
    std::string error;
    const bool ok = parse_arguments(argv, automation_build, options, error);
    automation = options.automation;
    return ok && error.empty();
  };
  bool automation = false;
  EXPECT_TRUE(parse_for_test({"zenlora"}, false, automation));
  EXPECT_FALSE(automation);
  EXPECT_FALSE(parse_for_test({"zenlora", "--automation"}, false, automation));
  EXPECT_FALSE(parse_for_test({"zenlora", "--display=:0"}, false, automation));
  EXPECT_TRUE(parse_for_test({"zenlora", "--automation"}, true, automation));
  EXPECT_TRUE(automation);
  // One unknown argument spoils the whole line, even beside one that is accepted alone.
  EXPECT_FALSE(parse_for_test({"zenlora", "--automation", "--inspect"}, true, automation));
}
