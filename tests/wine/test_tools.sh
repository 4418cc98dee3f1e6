#!/usr/bin/env bash
# The command-line tools as Windows programs under Wine, in a Japanese locale (code page 932):
# arguments arrive in CP932, input and output are CP932 bytes, compared byte for byte; --utf8
# switches the text to UTF-8; file names take wildcards; exit codes as on Linux.
# Usage: test_tools.sh AWKSTR_EXE QVGREP_EXE
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../scripts/wine-run.sh"
awkstr=$(realpath "$1")
qvgrep=$(realpath "$2")
failures=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT

sjis() { printf '%b' "$1" | iconv -f UTF-8 -t CP932; }
hex() { od -An -tx1 | tr -s ' \n' ' '; }

# Where 32-bit Wine runs under an emulator (QV_WINE_EMULATED), each program takes close to a
# minute to start: only these cases run there, CP932 in arguments and output, and UTF-8 through
# standard input. (The wildcard case stalls or crashes inside the emulated Wine more often than
# not; it runs natively and for win64.) The emulator now and then stalls a Wine process for
# good: one that has not ended after four minutes is stopped and run once more.
few=("gsub in CP932" "qvgrep on standard input, --utf8")
skipped=0
tries=1
limit=()
if [ -n "${QV_WINE_EMULATED:-}" ]; then tries=2 limit=(timeout 240); fi

# expect NAME EXPECTED_EXIT EXPECTED_HEX -- COMMAND... (standard input from $input)
expect() {
  local name=$1 code=$2 want=$3
  shift 4
  if [ -n "${QV_WINE_EMULATED:-}" ] && ! printf '%s\n' "${few[@]}" | grep -qxF -- "$name"; then
    skipped=$((skipped + 1))
    return
  fi
  local got status try
  for ((try = 1; try <= tries; try++)); do
    printf '%s' "$input" | "${limit[@]}" "$run" "$@" >"$out" 2>/dev/null
    status=${PIPESTATUS[1]}
    [ "$status" = 124 ] && [ ${#limit[@]} -gt 0 ] && echo "$name: stalled under the emulator, stopped" || break
  done
  got=$(hex <"$out")
  if [ "$got" != "$want" ] || [ "$status" != "$code" ]; then
    echo "FAIL: $name: exit $status (want $code), output [$got] (want [$want])"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

input=""
expect "gsub in CP932" 0 "$(sjis '明日の打合せは打合せ室で\r\n' | hex)" -- \
  "$awkstr" gsub 会議 打合せ -s 明日の会議は会議室で
expect "match counts CP932 bytes" 0 "$(printf '3 2\r\n' | hex)" -- "$awkstr" match 表 -s ソ表
expect "a trail backslash is no backslash" 1 "$(printf '0 0\r\n' | hex)" -- "$awkstr" match '\\\\' -s ソ
expect "no match" 1 "$(printf '0 0\r\n' | hex)" -- "$awkstr" match x -s abc
expect "bad expression" 2 "" -- "$awkstr" match '(a' -s x
expect "hex mode" 0 "$(printf '835C 1\r\n' | hex)" -- "$awkstr" --hex sub 5C5C 835C -s 5C
input=$(sjis '会議です\r\nソ表\n')
expect "every input line keeps its end" 0 "$(sjis '[会議]です\r\nソ表\n' | hex)" -- "$awkstr" gsub 会議 '[&]'
input=$(printf '会議です\n')
expect "--utf8 text" 0 "$(printf '[会議]です\n' | hex)" -- "$awkstr" --utf8 gsub 会議 '[&]'
input=""
if [ -z "${QV_WINE_EMULATED:-}" ]; then
  version=$("$run" "$awkstr" --version 2>/dev/null)
  if [[ "$version" == "awkstr "[0-9]* ]]; then echo "ok: --version"; else echo "FAIL: --version: $version"; failures=$((failures + 1)); fi
fi

# qvgrep on CP932 files in a folder of their own, named in Japanese.
files=$(mktemp -d)
trap 'rm -f "$out"; rm -rf "$files"' EXIT
sjis '来週の会議は月曜です\r\nソ表\r\nｶﾞｲﾄﾞ\r\n' >"$files/議事録.txt"
printf 'nothing here\n' >"$files/other.txt"
cd "$files"
input=""
expect "qvgrep with a wildcard" 0 "$(sjis '議事録.txt:1:来週の会議は月曜です\r\n' | hex)" -- "$qvgrep" -n 会議 '*.txt'
expect "qvgrep --fuzzy" 0 "$(printf '1\r\n' | hex)" -- "$qvgrep" --fuzzy -c ガイド 議事録.txt
expect "qvgrep: no trail byte matches" 1 "" -- "$qvgrep" -F '\\' 議事録.txt
expect "qvgrep: a missing file" 2 "" -- "$qvgrep" x missing.txt
input=$(sjis 'ソ表\r\n会議\r\n')
expect "qvgrep on standard input, --utf8" 0 "$(printf 'ソ表\r\n' | hex)" -- "$qvgrep" --utf8 表
cd - >/dev/null

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
if [ "$skipped" -gt 0 ]; then echo "tools under Wine: passed; $skipped cases and --version not run (emulated Wine)"
else echo "tools under Wine: all passed"; fi
