#!/usr/bin/env bash
# The till program: its bridge script in Chromium against a fake shell
# (result "bridge"), the phone view's page against the real phone view
# server (result "phone-page"), and the real till under Xvfb with openbox and its own
# session bus (result "till"). Leaves nothing running.
source "$(dirname "$0")/../lib.sh"
cd "$(dirname "$0")/../.."
export ARTIFACTS="${ARTIFACTS:-$PWD/artifacts}"
mkdir -p build "$ARTIFACTS"

status=0

# 1. The bridge script against a fake shell.
if [ ! -d shell/bridge_test/node_modules ]; then
  (cd shell/bridge_test && npm ci --no-audit --no-fund) > build/bridge-npm.log 2>&1
fi
(cd shell/bridge_test && timeout 900 npm test) > build/bridge-test.log 2>&1
node_counts build/bridge-test.log bridge || status=1

# 2. The real till. The C++ suite builds everything; build just the till and
# the command-line client here in case this suite runs alone.
if [ -f build/build.ninja ]; then
  cmake --build build --target Kestrova kestrova-call > build/build-till.log 2>&1
else
  bash scripts/build.sh main > build/build-till.log 2>&1
fi
if [ ! -x build/shell/Kestrova ]; then
  tail -n 40 build/build-till.log; result till 0 1; exit 1
fi
# 3. The phone view's page in Chromium against the real server, which
# kestrova-call hosts on a free loopback port (result "phone-page").
if [ ! -d phone/page_test/node_modules ]; then
  (cd phone/page_test && npm ci --no-audit --no-fund) > build/phone-page-npm.log 2>&1
fi
(cd phone/page_test && KESTROVA_BINARY_DIR="$PWD/../../build" timeout 600 npm test) > build/phone-page-test.log 2>&1
# One pairing case has failed about once in six runs on a loaded machine (the
# till reported no paired phone right after the page showed its pending card);
# until that is found, a failed run is kept in the artifacts and run once more,
# as the page's browser harness does with a flow, and the second run counts.
if grep -qaE '^ℹ fail [1-9]' build/phone-page-test.log; then
  echo "phone-page: failed once; kept as $ARTIFACTS/phone-page-first-run.log, running again"
  grep -aE '^\s*✖' build/phone-page-test.log | head -n 5
  cp build/phone-page-test.log "$ARTIFACTS/phone-page-first-run.log"
  (cd phone/page_test && KESTROVA_BINARY_DIR="$PWD/../../build" timeout 600 npm test) > build/phone-page-test.log 2>&1
fi
node_counts build/phone-page-test.log phone-page || status=1

timeout 1200 xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- node --test --test-reporter=spec shell/window_test/ \
  > build/till-test.log 2>&1
node_counts build/till-test.log till || status=1
exit $status
