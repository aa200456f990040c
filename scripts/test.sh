#!/usr/bin/env bash
# Sets everything up, builds, and runs every test suite. Ends with one line
# "N passed, N failed" summing all suites. Exit status 0 only when all pass.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
export RESULTS="$ROOT/build/test-results.txt"
export ARTIFACTS="$ROOT/artifacts"
export TZ="${TZ:-Asia/Baghdad}"
# Tests that would skip without a built part (the real-store half of the
# page's adapter conformance suite) fail instead under CI, and this is the CI run.
export CI="${CI:-true}"

bash scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }
mkdir -p build "$ARTIFACTS"
: > "$RESULTS"

status=0
for suite in scripts/suites/*.sh; do
  echo "=== suite $(basename "$suite" .sh)"
  if ! bash "$suite"; then
    status=1
  fi
done

passed=0; failed=0
while read -r _ name p f; do
  echo "suite $name: $p passed, $f failed"
  passed=$((passed + p)); failed=$((failed + f))
done < <(grep '^RESULT ' "$RESULTS")
if [ "$failed" -gt 0 ]; then status=1; fi
if [ "$passed" -eq 0 ]; then status=1; fi
echo "$passed passed, $failed failed"
exit $status
