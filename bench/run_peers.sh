#!/usr/bin/env bash
# The engine beside Oniguruma and RE2 on Japanese text: installs the two libraries and
# the corpus packages (benchmark only), converts the corpus to CP932, builds the release
# tree with the comparison and runs it.
#   bench/run_peers.sh [--before DIR] [repetitions]
# With --before, DIR (another checkout, such as `git worktree add ../main-before main`) is built
# the same way and each part runs for it and for this tree in turn, on the same corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
before=""
if [ "${1:-}" = "--before" ]; then before=$(cd "$2" && pwd); shift 2; fi
reps=${1:-5}
pkgs=(libre2-dev libonig-dev pkg-config manpages-ja skkdic)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

build="$root/build/release"
corpus="$build/bench_corpus.cp932"
if [ ! -s "$corpus" ]; then
  mkdir -p "$build"
  # Manual pages (UTF-8) then the SKK dictionary (EUC-JP); characters CP932 lacks are dropped.
  { find /usr/share/man/ja -name '*.gz' | sort | xargs zcat | iconv -c -f UTF-8 -t CP932
    iconv -c -f EUC-JP -t CP932 /usr/share/skk/SKK-JISYO.L; } > "$corpus" || true
fi

trees=("$root")
[ -n "$before" ] && trees=("$before" "$root")
for tree in "${trees[@]}"; do
  (cd "$tree" && cmake --preset release -DQV_BENCH_PEERS=ON >/dev/null && cmake --build build/release --target bench_peers -j2 >/dev/null)
done
label() { [ -n "$before" ] && echo "## $1" || true; }
for tree in "${trees[@]}"; do
  label "$tree"
  "$tree/build/release/bench/bench_peers" compare "$corpus" "$reps"
  echo
done
for tree in "${trees[@]}"; do
  label "$tree"
  "$tree/build/release/bench/bench_peers" patho
  echo
done
for tree in "${trees[@]}"; do
  label "$tree"
  for e in ours re2 onig; do "$tree/build/release/bench/bench_peers" memory "$e" "$corpus"; done
  echo
done
