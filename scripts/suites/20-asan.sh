#!/usr/bin/env bash
# The same C++ tests (without the window) under ASan and UBSan.
source "$(dirname "$0")/../lib.sh"
cd "$(dirname "$0")/../.."
if ! bash scripts/build.sh asan > build/build-asan.log 2>&1; then
  tail -n 60 build/build-asan.log; result asan-build 0 1; exit 1
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest_counts build-asan asan -LE "window|slow"
