#!/usr/bin/env bash
# qvgrep on a file larger than 4 GB (sparse: about 17 MB on disk): matching lines before and
# after the 4 GB mark are found with their right line numbers and byte offsets, and counted,
# by a 32-bit build as by a 64-bit one (-a: the holes are zero bytes, which make it binary).
# A 32-bit reader that keeps a 32-bit offset or count loses them.
# Usage: large_file.sh QVGREP [RUNNER...]   (RUNNER: scripts/wine-run.sh for qvgrep.exe, or an emulator)
set -euo pipefail
qvgrep=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/qv-large.XXXXXX")
trap 'rm -rf "$dir"' EXIT
file=$dir/big.txt

# Line 1 holds a match; then 4,103 lines of a megabyte of zero bytes each (holes in the file);
# then, past 4 GB, lines 4105 to 4108, two of them matching (the last one with ソ, whose trail
# byte is a backslash).
python3 - "$file" <<'PY'
import sys
MB = 1 << 20
with open(sys.argv[1], 'wb') as f:
    f.write(b'needle first\n')
    n = 4 * 1024 + 8
    for i in range(1, n):
        f.seek(i * MB - 1)
        f.write(b'\n')
    f.seek(n * MB)
    f.write(b'hay\nneedle after 4 GB\nmore hay\nneedle \x83\x5cend\n')
PY
size=$(stat -c %s "$file")
[ "$size" -gt $((1 << 32)) ] || { echo "FAIL: the test file is only $size bytes"; exit 1; }

failures=0
runner=$#
# The command's output as characters; under Wine, run once more when Wine's own server went
# away during the run (a client error of Wine's, not of the program).
output() {
  local got
  if got=$("$@" 2>"$dir/err" | tr -d '\r' | od -An -c | tr -s ' \n' ' '); then
    cat "$dir/err" >&2
    printf '%s' "$got"
    return 0
  fi
  cat "$dir/err" >&2
  if [ "$runner" -gt 0 ] && grep -q 'wine client error' "$dir/err"; then
    echo "Wine's server went away; running it once more" >&2
    "$@" | tr -d '\r' | od -An -c | tr -s ' \n' ' '
    return
  fi
  return 1
}
check() {
  local name=$1 want=$2 got
  shift 2
  got=$(output "$@")
  want=$(printf '%b' "$want" | od -An -c | tr -s ' \n' ' ')
  if [ "$got" = "$want" ]; then echo "ok: $name"; else echo "FAIL: $name: got [$got], want [$want]"; failures=$((failures + 1)); fi
}
native_file=$file
case "${1:-}" in *wine*) native_file="Z:$file" ;; esac
check "line numbers past 4 GB" '1:needle first\n4106:needle after 4 GB\n4108:needle \x83\x5cend\n' \
  "$@" "$qvgrep" --raw -a -n needle "$native_file"
check "count past 4 GB" '3\n' "$@" "$qvgrep" -c needle "$native_file"
# Byte offsets past 4 GB: the lines after the holes start at 4104 MB + 4 and + 31.
check "byte offsets past 4 GB" '1:0:needle first\n4106:4303355908:needle after 4 GB\n4108:4303355935:needle \x83\x5cend\n' \
  "$@" "$qvgrep" --raw -a -n -b needle "$native_file"
[ "$failures" -eq 0 ]
