#!/usr/bin/env bash
# Figures of the real till under Xvfb (needs the test build: bash
# scripts/build.sh main). Not part of the test pass.
#   1. the bridge against WebKit's raw message round trip (window_test/bench.mjs);
#   2. start-up and memory beside a bare WebKitGTK window of the same page
#      (window_test/bench_start.mjs): BENCH_RUNS starts of each (5), then a
#      compressed day of BENCH_SALES sales (60) in BENCH_ROUNDS rounds (3).
# bench-till.sh start   runs only the second.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target Kestrova bare-view >/dev/null
run() {
  xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" dbus-run-session -- node "$1" 2>> build/bench-till.log
}
: > build/bench-till.log
if [[ "${1:-}" != start ]]; then run shell/window_test/bench.mjs; fi
run shell/window_test/bench_start.mjs
