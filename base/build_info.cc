#include "base/build_info.h"

// Set for this file alone (base/CMakeLists.txt), so a new version rebuilds
// one object and every other one stays in the compiler cache.
#ifndef KESTROVA_VERSION
#error "KESTROVA_VERSION comes from the VERSION file through CMake"
#endif

namespace kestrova {

std::string_view AppVersion() { return KESTROVA_VERSION; }

}  // namespace kestrova
