#!/usr/bin/env bash
# Peak resident memory of qvgrep (-c, printing, the reference search) and awkstr (match) on
# files of one long CP932 line (512 MB and 1 GB by default), GNU grep in the same run as a
# peer. Each command runs RUNS times (default 3); the table shows the median peak (from
# /usr/bin/time -v) and the median time, and the peak as a multiple of the line's length.
#
#   bench/long_line_memory.sh [--runs N] [--sizes "512 1024"] [--work DIR] [--before DIR]
#
# A plain string with -c is searched as far as the line is read; an expression (終わ.) needs
# the line held whole, by the block scanner or (--reference) by the reference search.
# --before DIR also measures the qvgrep and awkstr binaries found in DIR (an older build).
# Builds qvgrep and awkstr with the release preset. The big files are removed at the end.
set -euo pipefail

RUNS=3
SIZES="512 1024"
WORK=${TMPDIR:-/tmp}/qv-long-line
BEFORE=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --sizes) SIZES=$2; shift 2 ;;
    --work) WORK=$2; shift 2 ;;
    --before) BEFORE=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: $0 [--runs N] [--sizes \"MB ...\"] [--work DIR] [--before DIR]" >&2; exit 2 ;;
  esac
done

ROOT=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset release -S "$ROOT" >/dev/null
cmake --build "$ROOT/build/release" --target qvgrep awkstr -j2 >/dev/null
QVGREP=$ROOT/build/release/tools/qvgrep/qvgrep
AWKSTR=$ROOT/build/release/tools/awkstr/awkstr

mkdir -p "$WORK"
trap 'rm -f "$WORK"/line-*.txt "$WORK"/time.out' EXIT

# One line of SIZE MB of Japanese text (CP932), 終わり at its end, then a short second line.
make_line() {
  python3 - "$1" "$2" <<'PY'
import sys
size = int(sys.argv[1]) << 20
unit = "データ会議abc 123 ".encode("cp932")
chunk = unit * 65536
with open(sys.argv[2], "wb") as f:
    left = size
    while left >= len(chunk):
        f.write(chunk); left -= len(chunk)
    f.write((unit * (left // len(unit) + 1))[:left])
    f.write("終わり\n二行目 会議\n".encode("cp932"))
PY
}

# Median peak (KB) and median seconds of RUNS runs of a command (output thrown away).
measure() {
  local peaks=() secs=()
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -f "%M %e" -o "$WORK/time.out" "$@" >/dev/null 2>&1 || true
    read -r kb s < <(tail -1 "$WORK/time.out")
    peaks+=("$kb"); secs+=("$s")
  done
  local mp ms
  mp=$(printf '%s\n' "${peaks[@]}" | sort -n | sed -n "$(( (RUNS + 1) / 2 ))p")
  ms=$(printf '%s\n' "${secs[@]}" | sort -n | sed -n "$(( (RUNS + 1) / 2 ))p")
  echo "$mp $ms"
}

row() {  # label size-MB command...
  local label=$1 mb=$2; shift 2
  read -r kb s < <(measure "$@")
  awk -v l="$label" -v mb="$mb" -v kb="$kb" -v s="$s" \
    'BEGIN { printf "| %-34s | %5d MB | %8.0f MB | %5.2fx | %7.1f s |\n", l, mb, kb / 1024, kb / 1024 / mb, s }'
}

echo "| command | line | peak RSS | / line | time |"
echo "|---|---|---|---|---|"
for mb in $SIZES; do
  f=$WORK/line-$mb.txt
  make_line "$mb" "$f"
  for kind in after before; do
    if [ "$kind" = before ]; then
      [ -n "$BEFORE" ] || continue
      g=$BEFORE/qvgrep; a=$BEFORE/awkstr
    else
      g=$QVGREP; a=$AWKSTR
    fi
    row "qvgrep -c 終わり ($kind)" "$mb" "$g" -c 終わり "$f"
    row "qvgrep -F -c 終わり ($kind)" "$mb" "$g" -F -c 終わり "$f"
    row "qvgrep -c 終わ. ($kind)" "$mb" "$g" -c 終わ. "$f"
    row "qvgrep 終わり, printing ($kind)" "$mb" "$g" 終わり "$f"
    row "qvgrep --raw 終わり, printing ($kind)" "$mb" "$g" --raw "$(printf '\x8f\x49\x82\xed\x82\xe8')" "$f"
    row "qvgrep --reference -c 終わ. ($kind)" "$mb" "$g" --reference -c 終わ. "$f"
    row "awkstr match 終わり ($kind)" "$mb" sh -c "exec \"\$0\" match 終わり < \"\$1\"" "$a" "$f"
    row "awkstr --raw match 終わり ($kind)" "$mb" sh -c "exec \"\$0\" --raw match \"\$2\" < \"\$1\"" "$a" "$f" "$(printf '\x8f\x49\x82\xed\x82\xe8')"
  done
  row "GNU grep -c (LC_ALL=C)" "$mb" env LC_ALL=C grep -c "$(printf '\x8f\x49\x82\xed\x82\xe8')" "$f"
  row "GNU grep, printing (LC_ALL=C)" "$mb" env LC_ALL=C grep "$(printf '\x8f\x49\x82\xed\x82\xe8')" "$f"
  rm -f "$f"
done
