#pragma once
// Drives the dispatcher the way the bridge does, running the main context until the call settles.
#include <glib.h>
#include <gtest/gtest.h>

#include "services/host_context.hpp"
#include "shell/dispatcher.hpp"

namespace zenlora::testing {

struct Outcome {
  bool settled = false;
  bool ok = false;
  json value;
  std::string error() const { return !ok && value.is_string() ? value.get<std::string>() : ""; }
};

inline const Caller kMainCaller{"main", "zenlora://app/index.html"};

// Runs the default main context until done() or the time runs out (a hang fails, never blocks).
template <typename Done>
inline bool run_until(Done done, int timeout_ms = 10000) {
  const gint64 deadline = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  guint tick = g_timeout_add(
      20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

inline Outcome call(const Dispatcher& d, const std::string& command, json args = json::object(),
                    const Caller& caller = kMainCaller) {
  auto out = std::make_shared<Outcome>();
  d.dispatch(caller, command, args, [out](bool ok, json v) {
    out->settled = true;
    out->ok = ok;
    out->value = std::move(v);
  });
  EXPECT_TRUE(run_until([&] { return out->settled; })) << command << " did not settle";
  return *out;
}

}  // namespace zenlora::testing
