#pragma once
// What the window does when its web process dies (a crash, the system's out-of-memory killer):
// reload the root document, so the user is back on the loading screen with the saved state; but
// when it keeps dying, show a plain page instead of reloading for ever.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <string>

namespace zenlora {

// Counts deaths in a sliding window of time. Plain code, so tests drive it with their own clock.
class CrashHistory {
 public:
  static constexpr int kLimit = 3;                       // deaths ...
  static constexpr std::int64_t kWindowUs = 60'000'000;  // ... within this time: stop reloading

  // Records a death at now_us; true when the document should be loaded again.
  bool reload_after_death(std::int64_t now_us);

 private:
  std::deque<std::int64_t> deaths_;
};

// The page shown once the web process has died too often.
std::string crash_page_html();

// Watches the view; root_uri is the document reloaded after a death.
void recover_from_web_process_deaths(WebKitWebView* view, std::string root_uri);

}  // namespace zenlora
