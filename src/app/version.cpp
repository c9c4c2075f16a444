// The program's version, in a library of its own: a test build links a later one in its place
// (an object given to the linker comes before this archive, which is then never opened).
#include "app/records.hpp"

namespace zenlora {

const char* program_version() { return ZENLORA_PROGRAM_VERSION; }

}  // namespace zenlora
