#!/usr/bin/env bash
# qvgrep and awkstr on output that cannot be written, as GNU grep and sed behave there: a full
# device, a closed standard output, a pipe whose reader is gone (SIGPIPE ignored, endless
# input: the run must still end); and qvgrep refusing to search the file it writes to.
#   tests/tools/output_errors.sh QVGREP AWKSTR [RUNNER...]
set -uo pipefail
QVGREP=$(realpath "$1")
AWKSTR=$(realpath "$2")
shift 2
RUNNER=("$@")
qvgrep() { "${RUNNER[@]}" "$QVGREP" "$@"; }
awkstr() { "${RUNNER[@]}" "$AWKSTR" "$@"; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
failures=0
# check WHAT EXPECTED-STATUS EXPECTED-STDERR STATUS STDERR
check() {
  if [ "$4" != "$2" ] || [ "$5" != "$3" ]; then
    printf 'FAIL %s: status %s (expected %s), stderr:\n%s\nexpected:\n%s\n' "$1" "$4" "$2" "$5" "$3"
    failures=$((failures + 1))
  fi
}

seq 1 20000 > lines.txt
mkdir tree && printf 'a1\n' > tree/a.txt && printf 'b1\n' > tree/b.txt

# Each tool with output that cannot be written: status 2 and the system's reason.
while IFS='|' read -r what command; do
  [ -n "$what" ] || continue
  err=$(eval "$command > /dev/full" 2>&1 >/dev/null); status=$?
  reason=$(printf '%s' "$err" | tail -n 1)
  check "$what to /dev/full" 2 "${what%% *}: write error: No space left on device" "$status" "$reason"
  err=$(eval "$command" 2>&1 >&-); status=$?
  reason=$(printf '%s' "$err" | tail -n 1)
  check "$what to a closed standard output" 2 "${what%% *}: write error: Bad file descriptor" "$status" "$reason"
done <<'COMMANDS'
qvgrep lines|qvgrep 1 lines.txt
qvgrep -c|qvgrep -c 1 lines.txt
qvgrep -r -j 2|qvgrep -r 1 tree lines.txt
qvgrep --line-buffered|qvgrep --line-buffered 1 lines.txt
qvgrep --help|qvgrep --help
awkstr lines|awkstr gsub 1 x < lines.txt
awkstr TEXT|awkstr gsub 1 x -s 111
awkstr FILE|awkstr gsub 1 x lines.txt
awkstr --help|awkstr --help
COMMANDS

# A reader that is gone, SIGPIPE ignored: endless input still ends, with EPIPE as the error.
# (With SIGPIPE at its default the tools die of it, as others do.)
err=$( (trap '' PIPE; yes | qvgrep y | head -n 1 > /dev/null; exit "${PIPESTATUS[1]}") 2>&1 ); status=$?
check "qvgrep into a closed pipe" 2 "qvgrep: write error: Broken pipe" "$status" "$(printf '%s' "$err" | grep qvgrep)"
err=$( (trap '' PIPE; yes | awkstr gsub y z | head -n 1 > /dev/null; exit "${PIPESTATUS[1]}") 2>&1 ); status=$?
check "awkstr into a closed pipe" 2 "awkstr: write error: Broken pipe" "$status" "$(printf '%s' "$err" | grep awkstr)"

# A file that is also standard output: refused (status 2, the other files searched), unless at
# most a count, a name or one line is printed; never for a character device.
printf 'a\nb\na\n' > f.txt && printf 'a\n' > g.txt
qvgrep a f.txt g.txt >> f.txt 2> err.txt; status=$?
check "input is the output" 2 "qvgrep: f.txt: input file is also the output" "$status" "$(cat err.txt)"
check "input is the output: the file kept" 0 "" "$(cmp -s f.txt <(printf 'a\nb\na\ng.txt:a\n'); echo $?)" ""
printf 'a\n' > f.txt
qvgrep -s a f.txt >> f.txt 2> err.txt; status=$?
check "input is the output, -s" 2 "" "$status" "$(cat err.txt)"
qvgrep a < f.txt >> f.txt 2> err.txt; status=$?
check "standard input is the output" 2 "qvgrep: (standard input): input file is also the output" "$status" "$(cat err.txt)"
for options in -c -l -q -L "-m 1"; do
  printf 'a\n' > f.txt
  # shellcheck disable=SC2086
  qvgrep $options a f.txt >> f.txt 2> err.txt; status=$?
  check "input is the output, $options" 0 "" "$status" "$(cat err.txt)"
done
printf 'a1\n' > tree/out.txt
qvgrep -r a tree > tree/out.txt 2> err.txt; status=$?
check "input is the output, -r" 2 "qvgrep: tree/out.txt: input file is also the output" "$status" "$(cat err.txt)"
check "input is the output, -r: the others searched" 0 "" "$(cmp -s tree/out.txt <(printf 'tree/a.txt:a1\n'); echo $?)" ""
qvgrep a f.txt > /dev/null 2> err.txt; status=$?
check "output to /dev/null" 0 "" "$status" "$(cat err.txt)"

echo "$failures failed"
[ "$failures" = 0 ]
