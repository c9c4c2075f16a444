#pragma once
// The window follows the desktop's light or dark preference: the settings portal's
// org.freedesktop.appearance color-scheme first, GTK's own setting when the portal has no answer.
// The web view takes its prefers-color-scheme from the same GTK setting.
#include <glib.h>

namespace zenlora {

enum class ColourScheme { no_preference, dark, light };

// The portal's value (a uint32, possibly wrapped in variants): 1 dark, 2 light, else none.
ColourScheme colour_scheme_from_portal(GVariant* value);

// Dark when the portal says so; light when it says so; otherwise what GTK's setting says.
bool prefers_dark(ColourScheme portal, bool gtk_prefers_dark);

// Asks the portal (without waiting for it) and follows its changes for as long as the program
// runs. Call after GTK has been initialised.
void follow_desktop_colour_scheme();

}  // namespace zenlora
