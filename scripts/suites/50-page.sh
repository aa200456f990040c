#!/usr/bin/env bash
# The shop application (page/): typecheck and Vitest (recorded as page-unit),
# then the browser tests in Chromium (page-browser). The adapter conformance
# suite inside Vitest runs against build/tools/kestrova-call, which the C++
# suite builds first; without it the bridge half is skipped with a message.
source "$(dirname "$0")/../lib.sh"
cd "$(dirname "$0")/../.."
ROOT="$PWD"
mkdir -p build
export TZ=Asia/Baghdad

if [ ! -d page/node_modules ]; then
  (cd page && npm ci --no-audit --no-fund) > build/page-npm.log 2>&1 || {
    tail -n 30 build/page-npm.log; result page-unit 0 1; result page-browser 0 1; exit 1; }
fi

status=0

# Typecheck counts as one case of the unit suite.
tc_pass=0; tc_fail=0
if (cd page && node node_modules/typescript/bin/tsc --noEmit) > build/page-tsc.log 2>&1; then
  tc_pass=1
else
  tc_fail=1; status=1
  echo "page typecheck failed:"; head -n 40 build/page-tsc.log
fi

# vitest's own closing line is not a plain count: read its JSON report.
json="$ROOT/build/page-vitest.json"
rm -f "$json"
(cd page && node node_modules/vitest/vitest.mjs run --reporter=default --reporter=json --outputFile.json="$json") \
  > build/page-vitest.log 2>&1 || status=1
tail -n 25 build/page-vitest.log
counts="$(node -e '
  try {
    const r = require(process.argv[1]);
    // A file that fails to load has no test cases; count it as one failure.
    const broken = (r.testResults || []).filter((f) => f.status === "failed" && (f.assertionResults || []).length === 0).length;
    console.log(r.numPassedTests, r.numFailedTests + broken);
  } catch (e) { console.log("0 1"); }' "$json" 2>/dev/null || echo "0 1")"
read -r v_pass v_fail <<<"$counts"
result page-unit $((v_pass + tc_pass)) $((v_fail + tc_fail))
[ "$v_fail" -eq 0 ] || status=1

# Browser tests: the mock build in Debian Chromium from a local static server.
(cd page && node tests/browser/run.mjs) > build/page-browser.log 2>&1 || status=1
tail -n 30 build/page-browser.log
line="$(grep '^BROWSER-SUMMARY ' build/page-browser.log | tail -n 1)"
if [ -n "$line" ]; then
  read -r b_pass b_fail <<<"$(node -e 'const s=JSON.parse(process.argv[1]); console.log(s.passed, s.failed)' "${line#BROWSER-SUMMARY }")"
else
  echo "browser tests printed no summary"; b_pass=0; b_fail=1; status=1
fi
result page-browser "$b_pass" "$b_fail"
[ "$b_fail" -eq 0 ] || status=1

exit $status
