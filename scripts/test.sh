#!/usr/bin/env bash
# Runs every test: native unit tests under the sanitizers as a 64-bit and as a 32-bit program,
# the optimised build and its Debian package, then the Windows builds, the Wine tests of the
# shipping 32-bit files and of the 64-bit twin, and the static checks of the 32-bit DLL.
# Where the kernel refuses 32-bit programs they run under qemu-i386 (scripts/i386-env.sh); what
# cannot run on this machine is skipped with its reason. The closing summary lists every stage.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
started=$SECONDS
summary=()
stage_name=""

minutes() { local s=$((SECONDS - $1)); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

finish() {
  local status=$?
  set +e
  qv_i386_cleanup 2>/dev/null
  echo "== summary ($(minutes "$started") in all)"
  [ ${#summary[@]} -gt 0 ] && printf '  %s\n' "${summary[@]}"
  [ "$status" -ne 0 ] && echo "  FAILED: $stage_name (exit $status)"
  exit "$status"
}
trap finish EXIT

# stage NAME COMMAND...: one timed stage; a failure ends the run.
stage() {
  local name=$1 t=$SECONDS
  shift
  stage_name=$name
  echo "== $name"
  "$@"
  summary+=("ran: $name ($(minutes "$t"))")
}
skip() { echo "== skipped: $1"; summary+=("skipped: $1"); }

# suite PRESET [CTEST OPTIONS...]: configures, builds and runs the unit tests of a Linux preset.
suite() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  cmake --build "build/$preset" -j"$jobs"
  ctest --test-dir "build/$preset" --output-on-failure -j"$jobs" "$@"
}

stage "installing what is missing (scripts/deps.sh)" scripts/deps.sh
source scripts/i386-env.sh
qv_i386_setup
summary+=("32-bit x86 programs: $QV_I386_REASON")

stage "native: unit tests under AddressSanitizer and UndefinedBehaviorSanitizer" suite native
case "$QV_I386" in
native) stage "native32: the 32-bit unit tests under the sanitizers" suite native32 ;;
emulated | qemu-only)
  # The exhaustive and fuzz-corpus runs of the engine take 26 of the suite's 40 processor
  # minutes under the emulator; they run in the 64-bit suite. The sanitized qvgrep would take
  # over 15 minutes on the 4 GB file, the optimised one takes two or three.
  heavy='^(ExhaustiveMatch\.|FuzzCorpus\.|QvGrep\.LinesPast4GB$)'
  stage "native32-qemu: the 32-bit unit tests under qemu-i386 and the sanitizers, without the leak check (LeakSanitizer cannot run under qemu)" \
    suite native32-qemu --timeout 1500 -E "$heavy"
  summary+=("skipped: the 32-bit ExhaustiveMatch.* and FuzzCorpus.* tests under qemu-i386, too slow emulated (they run in the 64-bit suite)")
  large_file32() {
    cmake --preset release32 -DQV_BENCH=OFF >/dev/null
    cmake --build build/release32 -j"$jobs" --target qvgrep
    tests/tools/large_file.sh build/release32/tools/qvgrep/qvgrep scripts/qemu-i386-run.sh
  }
  stage "release32: the optimised 32-bit qvgrep on a file past 4 GB, under qemu-i386" large_file32
  ;;
*) skip "native32: the 32-bit unit tests ($QV_I386_REASON)" ;;
esac

# The optimised build must compile too (benchmarks, the command-line tools). The Debian package
# of the tools, unpacked into a scratch root and checked; the examples of the expression
# language and the man pages, run with the tools.
release() {
  cmake --preset release >/dev/null
  cmake --build build/release -j"$jobs"
  tests/package/test_deb.sh build/release
  tests/docs/check_examples.py build/release
}
stage "release: the optimised build, its Debian package and the documents' examples" release

# The Windows builds and Wine tests; they add their own lines to the summary.
export QV_SUMMARY_FILE
QV_SUMMARY_FILE=$(mktemp "${TMPDIR:-/tmp}/qv-summary.XXXXXX")
windows_status=0
scripts/test-windows.sh || windows_status=$?
while IFS= read -r line; do summary+=("$line"); done <"$QV_SUMMARY_FILE"
rm -f "$QV_SUMMARY_FILE"
stage_name="Windows builds and Wine tests (scripts/test-windows.sh)"
[ "$windows_status" -eq 0 ] || exit "$windows_status"
