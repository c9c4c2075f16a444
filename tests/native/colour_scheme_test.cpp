// What the portal's answer means for the window, beside GTK's own setting.
#include <gtest/gtest.h>

#include "shell/colour_scheme.hpp"

using namespace zenlora;

// Only 1 (dark) and 2 (light) from the portal override GTK. Any other number, a value of another
// type or no answer leaves GTK's setting in force: 7 beside a dark GTK gives dark.
TEST(ColourScheme, ThePortalDecidesAndGtkFillsIn) {
  struct Case {
    const char* what;
    GVariant* value;  // floating; consumed by the case
    bool gtk_dark;
    bool dark;
  };
  const Case cases[] = {
      {"dark", g_variant_new_uint32(1), false, true},
      {"light over a dark GTK setting", g_variant_new_uint32(2), true, false},
      {"no preference: GTK's dark", g_variant_new_uint32(0), true, true},
      {"no preference: GTK's light", g_variant_new_uint32(0), false, false},
      {"the old Read's double wrapping", g_variant_new_variant(g_variant_new_variant(g_variant_new_uint32(1))), false,
       true},
      {"an unknown number", g_variant_new_uint32(7), true, true},
      {"not a number", g_variant_new_string("dark"), false, false},
      {"no answer", nullptr, true, true},
  };
  for (const auto& c : cases) {
    // Takes over the floating reference, so the value lasts through the call whatever the callee
    // does with its own references; the unref below then frees it.
    if (c.value) g_variant_ref_sink(c.value);
    EXPECT_EQ(prefers_dark(colour_scheme_from_portal(c.value), c.gtk_dark), c.dark) << c.what;
    if (c.value) g_variant_unref(c.value);
  }
}
