/*
 * Handles the death of a view's web process by choosing between a reload and a fixed error page.
 * The termination signal reaches on_terminated, which asks the view's own CrashHistory and loads
 * one or the other. The history lives as long as the signal connection and is not cleared by a
 * reload, so deaths of the reloaded document add up.
 */
#include "shell/recovery.hpp"

#include <cstdio>

namespace zenlora {

// Deaths at 0, 20 and 40 s give true, true, false, as the third fills the limit. With deaths at 0,
// 30 and 61 s the first has dropped out by the third, two remain, and the answer is true. A death
// exactly 60 s old still counts.
bool CrashHistory::reload_after_death(std::int64_t now_us) {
  deaths_.push_back(now_us);
  while (!deaths_.empty() && now_us - deaths_.front() > kWindowUs) deaths_.pop_front();
  return static_cast<int>(deaths_.size()) < kLimit;
}

std::string crash_page_html() {
  return R"(<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Zenlora - School Management System</title>
<style>body{margin:0;height:100vh;display:flex;align-items:center;justify-content:center;background:#F3F4FF;color:#303972;font:16px sans-serif}
main{max-width:32rem;text-align:center}h1{font-size:1.25rem}
@media (prefers-color-scheme:dark){body{background:#0E1022;color:#D5D8F2}}</style></head>
<body><main data-testid="crash-page"><h1>Zenlora stopped working</h1>
<p>The window's content stopped several times in a short time. Your saved work is kept on this computer.</p>
<p>Close the window and start Zenlora again.</p></main></body></html>)";
}

namespace {

struct Recovery {
  std::string root_uri;
  CrashHistory history;
};

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the host";
  }
  // Reached for a reason without a case above, such as one added by another WebKit release.
  return "ended";
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* r = static_cast<Recovery*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // our own doing (the window closes)
  // The call records the death as well as judging it, so it must run once per death. The monotonic
  // clock keeps changes of the system time from stretching or shrinking the window.
  if (r->history.reload_after_death(g_get_monotonic_time())) {
    std::fprintf(stderr, "[shell] the web process %s; reloading the document\n", reason_text(reason));
    webkit_web_view_load_uri(view, r->root_uri.c_str());
  } else {
    std::fprintf(stderr, "[shell] the web process %s again; showing the error page\n", reason_text(reason));
    // about:blank as the base: the page has no bridge and no access to the program's storage.
    webkit_web_view_load_alternate_html(view, crash_page_html().c_str(), "about:blank", nullptr);
  }
}

}  // namespace

void recover_from_web_process_deaths(WebKitWebView* view, std::string root_uri) {
  auto* r = new Recovery{std::move(root_uri), {}};
  // The connection owns the record and deletes it when the handler is disconnected, at the latest
  // with the view.
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_terminated), r,
      [](gpointer p, GClosure*) { delete static_cast<Recovery*>(p); }, GConnectFlags(0));
}

}  // namespace zenlora
