#pragma once
#include <string>

namespace zenlora {

// The program file a restart starts: the AppImage named by $APPIMAGE when that is an executable
// file (the runtime's mounted copy vanishes with this process), else this executable.
std::string restart_target();

}  // namespace zenlora
