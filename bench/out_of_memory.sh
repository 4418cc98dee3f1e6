#!/usr/bin/env bash
# Out of memory in qvgrep and awkstr, on the release build: each command runs under a small
# address-space limit (ulimit -v) on a file whose second line cannot fit, and must say which
# line did not fit and exit 2 (never abort, never report "no match"); qvgrep goes on with the
# next file. qvgrep -c and -l with a plain string need not hold the line, and succeed. The test suite checks the same under RLIMIT_AS where the build is not sanitized.
#
#   bench/out_of_memory.sh [--limit-mb N] [--line-mb N] [--work DIR]
set -euo pipefail

LIMIT_MB=128
LINE_MB=256
WORK=${TMPDIR:-/tmp}/qv-out-of-memory
while [ $# -gt 0 ]; do
  case "$1" in
    --limit-mb) LIMIT_MB=$2; shift 2 ;;
    --line-mb) LINE_MB=$2; shift 2 ;;
    --work) WORK=$2; shift 2 ;;
    *) echo "usage: $0 [--limit-mb N] [--line-mb N] [--work DIR]" >&2; exit 2 ;;
  esac
done

ROOT=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset release -S "$ROOT" >/dev/null
cmake --build "$ROOT/build/release" --target qvgrep awkstr -j2 >/dev/null
QVGREP=$ROOT/build/release/tools/qvgrep/qvgrep
AWKSTR=$ROOT/build/release/tools/awkstr/awkstr

mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT
big=$WORK/big.txt
small=$WORK/small.txt
{ echo "first x"; head -c $((LINE_MB << 20)) /dev/zero | tr '\0' x; echo; echo "last x"; } > "$big"
echo "small x" > "$small"

failures=0
# check NAME EXPECTED-EXIT EXPECTED-MESSAGE [EXPECTED-OUTPUT] -- command...
check() {
  local name=$1 want=$2 message=$3 output=$4; shift 5
  local code=0
  ( ulimit -v $((LIMIT_MB << 10)); exec "$@" ) >"$WORK/out" 2>"$WORK/err" || code=$?
  local ok=1
  [ "$code" -eq "$want" ] || ok=0
  if [ -n "$message" ]; then grep -qF -- "$message" "$WORK/err" || ok=0; else [ ! -s "$WORK/err" ] || ok=0; fi
  [ -z "$output" ] || grep -qF -- "$output" "$WORK/out" || ok=0
  if [ "$ok" -eq 1 ]; then
    printf 'ok    %-36s exit %d: %s\n' "$name" "$code" "$(head -1 "$WORK/err")"
  else
    printf 'FAIL  %-36s exit %d (want %d): %s\n' "$name" "$code" "$want" "$(head -c 300 "$WORK/err")"
    failures=$((failures + 1))
  fi
}

check "qvgrep -c (expression)" 2 "$big: line 2 does not fit in memory" "$small:1" -- "$QVGREP" -c 'xx*' "$big" "$small"
check "qvgrep (printing)" 2 "$big: line 2 does not fit in memory" "$small:small x" -- "$QVGREP" x "$big" "$small"
check "qvgrep -l (expression)" 2 "$big: line 2 does not fit in memory" "$small" -- "$QVGREP" -l 'smal*l' "$big" "$small"
# A plain string with -c or -l is searched as far as the line is read: it fits.
check "qvgrep -c (plain string)" 0 "" "$big:3" -- "$QVGREP" -c x "$big" "$small"
check "qvgrep -F -l (plain string)" 0 "" "$small" -- "$QVGREP" -F -l "small" "$big" "$small"
check "qvgrep --reference" 2 "$big: line 2 does not fit in memory" "" -- "$QVGREP" --reference -c "la.t" "$big"
check "qvgrep -r" 2 "line 2 does not fit in memory" "$small:small x" -- "$QVGREP" -r x "$WORK"
check "awkstr match" 2 "line 2 of standard input does not fit in memory" "" -- sh -c 'exec "$0" match x < "$1"' "$AWKSTR" "$big"
check "awkstr gsub" 2 "line 2 of standard input does not fit in memory" "" -- sh -c 'exec "$0" gsub x y < "$1"' "$AWKSTR" "$big"
check "awkstr split --raw" 2 "line 2 of standard input does not fit in memory" "" -- sh -c 'exec "$0" --raw split x < "$1"' "$AWKSTR" "$big"
echo "$failures failed"
[ "$failures" -eq 0 ]
