#!/usr/bin/env bash
# The lock contracts checked by clang (-Wthread-safety, every warning an
# error), and the C++ tests of that build (without the window).
source "$(dirname "$0")/../lib.sh"
cd "$(dirname "$0")/../.."
mkdir -p build
if ! bash scripts/build.sh tsa > build/build-tsa.log 2>&1; then
  tail -n 60 build/build-tsa.log; result tsa-build 0 1; exit 1
fi
ctest_counts build-tsa tsa -LE "window|slow"
