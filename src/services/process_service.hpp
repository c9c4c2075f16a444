#pragma once
#include <string>

namespace zenlora {

// The program file a restart starts: the AppImage named by $APPIMAGE when that is an executable
// file (the runtime's mounted copy vanishes with this process), else this executable.
std::string restart_target();

}  // namespace zenlora

namespace zenlora {

// Starts the program file with no arguments, detached from this process; false (with the
// reason on standard error) when it cannot be started.
bool start_program(const std::string& path);

}  // namespace zenlora
