#!/usr/bin/env bash
# Figures of the real till: the bridge against WebKit's raw message round
# trip, start-up time to the shown window, idle resident memory. Needs the
# test build (bash scripts/build.sh main). Not part of the test pass.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target Kestrova >/dev/null
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- node shell/window_test/bench.mjs 2> build/bench-till.log
