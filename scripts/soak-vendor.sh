#!/usr/bin/env bash
# Soak run of the uploader against the stand-in vendor service: writes at a
# busy shop's rate for about ten minutes while the service fails and stalls
# at random. Not part of scripts/test.sh.
#   scripts/soak-vendor.sh [seconds=600] [writes-per-second=8] [fail=0.15] [slow=0.2]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DKESTROVA_DEVELOPER=ON >/dev/null
cmake --build build --target vendor-soak -j2 >/dev/null
exec ./build/tools/vendor-soak "$@"
