// Build step: kestrova-setup-pack OUT TILL VERSION appends the till program
// (gzip) and its description to OUT, the already stripped setup program.
#include <cstdio>

#include "setup/payload.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kestrova-setup-pack OUT TILL VERSION\n");
    return 2;
  }
  kestrova::Status s = kestrova::setup::AppendPayload(argv[1], argv[2], argv[3]);
  if (!s.ok()) {
    std::fprintf(stderr, "kestrova-setup-pack: %s\n", s.message().c_str());
    return 1;
  }
  return 0;
}
