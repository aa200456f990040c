#!/usr/bin/env bash
# C++ unit, integration and window tests (the test build).
source "$(dirname "$0")/../lib.sh"
cd "$(dirname "$0")/../.."
if ! bash scripts/build.sh main > build/build-main.log 2>&1; then
  tail -n 60 build/build-main.log; result cpp-build 0 1; exit 1
fi
ctest_counts build cpp
