#!/bin/sh
# Runs every fuzz target for SECONDS each. Usage: fuzz/run_all.sh BUILD_DIR WORK_DIR [SECONDS]
# QV_FUZZ_TARGETS limits the targets, QV_FUZZ_TIMEOUT sets the per-input limit (10 s), and
# QV_FUZZ_PARALLEL=1 runs the targets side by side at low priority instead of in turn (for
# long runs beside other work: set a generous QV_FUZZ_TIMEOUT, as a target then gets only
# part of a core; inputs slower than 10 s are still kept as slow-unit artifacts).
# WORK_DIR receives the grown corpora, the crash artifacts and one log per target; the
# seed corpora under fuzz/corpus are read, never written. Each log ends with the target's
# processor time ("cpu USER SYS" in seconds).
set -u
build=$1
work=$2
seconds=${3:-300}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/artifacts"

run_one() {
  target=$1
  mkdir -p "$work/$target"
  $prio /usr/bin/time -a -o "$work/$target.log" -f "cpu %U %S" \
    "$build/$target" -max_total_time="$seconds" -rss_limit_mb=1536 -timeout="${QV_FUZZ_TIMEOUT:-10}" \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/$target-" \
    "$work/$target" "$here/corpus/$target" > "$work/$target.log" 2>&1
  status=$?
  echo "$target: exit $status $(grep -E '^stat::number_of_executed_units' "$work/$target.log" | tail -1)" \
    "$(grep -E '^cpu ' "$work/$target.log" | tail -1)"
}

prio=
[ -n "${QV_FUZZ_PARALLEL:-}" ] && prio="nice -n 19"
for target in ${QV_FUZZ_TARGETS:-fuzz_parse fuzz_preprocess fuzz_match fuzz_match_ref fuzz_synonym fuzz_ini fuzz_awkstr fuzz_grep fuzz_mailstore}; do
  if [ -n "$prio" ]; then
    run_one "$target" &
  else
    run_one "$target"
  fi
done
wait
