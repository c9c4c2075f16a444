#pragma once
#include <string>
#include <vector>

namespace zenlora {

// The program file a restart starts: the AppImage named by $APPIMAGE when that is an executable
// file (the runtime's mounted copy vanishes with this process), else this executable.
std::string restart_target();

// The environment a restart starts with: this one without what the AppImage runtime added
// (APPIMAGE, APPDIR, ARGV0, OWD) and without list entries that point into the old mount, which
// vanishes with this process.
std::vector<std::string> restart_environment(const std::vector<std::string>& environment);

}  // namespace zenlora
