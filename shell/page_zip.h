// The page archive built into the till program.
#pragma once

#include <cstddef>

namespace kestrova {

const unsigned char* PageZipData();
size_t PageZipSize();

}  // namespace kestrova
