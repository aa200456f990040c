# Helpers for suite scripts (sourced, not run).
# shellcheck disable=SC2034
# result NAME PASSED FAILED: records a suite's counts.
result() { echo "RESULT $1 $2 $3" >> "$RESULTS"; }
# ctest_counts DIR NAME [ctest args...]: runs ctest in DIR and records counts.
ctest_counts() {
  local dir="$1" name="$2"; shift 2
  local log="$dir/ctest-$name.log"
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" "$@") > "$log" 2>&1
  local rc=$?
  tail -n 40 "$log"
  local line total failed
  line="$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)"
  if [ -z "$line" ]; then
    echo "ctest printed no summary (rc=$rc)"
    result "$name" 0 1; return 1
  fi
  failed="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
  total="$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")"
  result "$name" $((total - failed)) "$failed"
  [ "$rc" -eq 0 ]
}
# node_counts LOG NAME: records the counts of node's test runner from its log.
node_counts() {
  local log="$1" name="$2" p f
  p="$(grep -aE '^ℹ pass [0-9]+' "$log" | tail -n 1 | awk '{print $3}')"
  f="$(grep -aE '^ℹ fail [0-9]+' "$log" | tail -n 1 | awk '{print $3}')"
  if [ -z "$p" ] || [ -z "$f" ]; then
    tail -n 40 "$log"; echo "$name: the test runner printed no counts"
    result "$name" 0 1; return 1
  fi
  grep -aE '^\s*✖' "$log" | head -n 20
  result "$name" "$p" "$f"
  [ "$f" -eq 0 ]
}
