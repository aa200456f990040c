// The till program carried inside the setup program: a gzip member and a
// small JSON description appended to the stripped setup file, found through
// a fixed footer at the very end:
//
//   [setup program][gzip of the till][meta.json][footer]
//   footer = gzip offset, gzip length, meta offset, meta length (each a
//            little-endian 64-bit number), then the 8 bytes "KVSETUP1".
//
// Appended last by the build (after stripping), so the program's own bytes
// are never touched by it.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"
#include "setup/engine/inst.h"

namespace kestrova::setup {

inline constexpr char kFooterMagic[] = "KVSETUP1";
inline constexpr size_t kFooterSize = 40;

struct PayloadMeta {
  std::string version;
  int64_t size = 0;
  std::string sha256;
};

// Reads the footer and the description of `setup_file`. Every failure is the
// damaged kind: a missing footer says the setup was built without the till.
Result<Payload> LoadPayload(const std::string& setup_file, Error* error);

// For the build and the tests: appends `till` (gzip-compressed) and its
// description to the end of `out`, which already holds the program.
Status AppendPayload(const std::string& out, const std::string& till, const std::string& version);

}  // namespace kestrova::setup
