#!/usr/bin/env bash
# The installer beyond its C++ tests (those run in 10-cpp): the setup screens
# in Chromium (result "setup-screens"); then, on the release build, the real
# till closed by an upgrade while it runs (its quit backup written) and the
# Debian package checked, and under CI as root installed with apt, started
# under Xvfb and removed again (result "setup-release"). Leaves nothing
# installed or running.
source "$(dirname "$0")/../lib.sh"
cd "$(dirname "$0")/../.."
ROOT="$PWD"
mkdir -p build
status=0

# 1. The setup screens against a stand-in App.
timeout 900 node --test --test-reporter=spec setup/page/tests/ > build/setup-screens.log 2>&1
node_counts build/setup-screens.log setup-screens || status=1

# 2. The release build: kestrova-setup with the till inside, and the package.
if ! nice bash scripts/build.sh release > build/build-release.log 2>&1; then
  tail -n 40 build/build-release.log; result setup-release 0 1; exit 1
fi
bash scripts/check-release.sh build-release > build/setup-release.log 2>&1
rc=$?
cat build/setup-release.log | tail -n 30
passed="$(grep -c '^ok ' build/setup-release.log)"
failed="$(grep -c '^not ok ' build/setup-release.log)"
[ "$rc" -ne 0 ] && [ "$failed" -eq 0 ] && failed=1
result setup-release "$passed" "$failed"
[ "$failed" -eq 0 ] || status=1
exit $status
