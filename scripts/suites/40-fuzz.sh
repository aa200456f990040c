#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each build-fuzz/**/fuzz_*
# for a bounded time. A target passes when the run ends without a finding.
# Seeds: any <module>/testdata/<target>/ folder (e.g. store/testdata/fuzz_jsvalue/).
# KESTROVA_FUZZ_SECONDS sets the time per target (default 30).
source "$(dirname "$0")/../lib.sh"
cd "$(dirname "$0")/../.."
ROOT="$PWD"
: "${RESULTS:=$ROOT/build/test-results.txt}"
: "${ARTIFACTS:=$ROOT/artifacts}"
mkdir -p build "$ARTIFACTS/fuzz"
if ! bash scripts/build.sh fuzz > build/build-fuzz.log 2>&1; then
  tail -n 60 build/build-fuzz.log; result fuzz-build 0 1; exit 1
fi
secs="${KESTROVA_FUZZ_SECONDS:-30}"
passed=0; failed=0
mapfile -t targets < <(find build-fuzz -maxdepth 3 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ "${#targets[@]}" -eq 0 ]; then
  echo "no fuzz targets in build-fuzz"; result fuzz 0 1; exit 1
fi
for bin in "${targets[@]}"; do
  name="$(basename "$bin")"
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  mapfile -t seeds < <(find . -path './build*' -prune -o -type d -path "*/testdata/$name" -print)
  log="build-fuzz/$name.log"
  echo "--- $name (${secs}s)"
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
       -artifact_prefix="$ARTIFACTS/fuzz/$name-" "$corpus" "${seeds[@]}" > "$log" 2>&1; then
    passed=$((passed + 1))
    grep -E '^Done|#[0-9]+.*DONE' "$log" | tail -n 1
  else
    failed=$((failed + 1))
    echo "$name found a fault:"; tail -n 40 "$log"
  fi
done
result fuzz "$passed" "$failed"
[ "$failed" -eq 0 ]
