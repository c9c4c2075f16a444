// How many deaths of the web process the window reloads after.
#include <gtest/gtest.h>

#include "shell/recovery.hpp"

using zenlora::CrashHistory;

// Each case gives a fresh history its deaths in order, in microseconds. The third death inside the
// window is refused: with deaths at 0, 30, 61 and 62 s, the first no longer counts at 61, but 30,
// 61 and 62 do at 62.
TEST(CrashHistory, ReloadsUntilTooManyDeathsFallWithinTheWindow) {
  constexpr std::int64_t s = 1'000'000;
  struct Case {
    const char* what;
    std::vector<std::int64_t> deaths;
    std::vector<bool> reloads;
  };
  const Case cases[] = {
      {"one death", {0}, {true}},
      {"three quick deaths", {0, 1 * s, 2 * s}, {true, true, false}},
      {"deaths spread out", {0, 40 * s, 80 * s, 120 * s}, {true, true, true, true}},
      {"the oldest falls out of the window", {0, 30 * s, 61 * s, 62 * s}, {true, true, true, false}},
  };
  for (const auto& c : cases) {
    CrashHistory h;
    for (std::size_t i = 0; i < c.deaths.size(); ++i)
      EXPECT_EQ(h.reload_after_death(c.deaths[i]), c.reloads[i]) << c.what << " #" << i;
  }
}
