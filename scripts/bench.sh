#!/usr/bin/env bash
# Builds the test build and runs every benchmark binary in it (build/**/*_bench*),
# then prints each one's ratio lines. Full output: build/bench-NAME.log.
#   bench.sh [FILTER]   only binaries whose name contains FILTER
# Benchmarks are not tests: nothing here fails on a slow figure, but the exit
# code is 1 when a binary failed (crashed, or reported a target missed).
set -uo pipefail
cd "$(dirname "$0")/.."
filter="${1:-}"
if ! bash scripts/build.sh main > build-bench.log 2>&1; then
  tail -n 40 build-bench.log; echo "build failed"; exit 1
fi
rm -f build-bench.log
mapfile -t benches < <(find build -maxdepth 3 -type f -executable -name '*_bench*' | sort)
if [ "${#benches[@]}" -eq 0 ]; then echo "no benchmark binaries under build/"; exit 1; fi
status=0
summary=()
for b in "${benches[@]}"; do
  name="$(basename "$b")"
  [[ -n "$filter" && "$name" != *"$filter"* ]] && continue
  log="build/bench-$name.log"
  echo "== $name"
  "$b" --benchmark_color=false > "$log" 2>&1
  rc=$?
  # Colour codes out (custom reporters may ignore --benchmark_color), then
  # the lines that name a ratio.
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -iE '\bratios?\b' | sed 's/^/   /'
  if [ "$rc" -ne 0 ]; then
    status=1
    summary+=("$name: exit $rc (see $log)")
  fi
done
echo
if [ "${#summary[@]}" -eq 0 ]; then
  echo "all benchmarks ran"
else
  printf '%s\n' "${summary[@]}"
fi
exit "$status"
