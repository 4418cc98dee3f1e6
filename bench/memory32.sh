#!/usr/bin/env bash
# Memory of the 32-bit build, whose plug-in shares a 2 GB address space with its host: the
# expression cache full of the thirty complex expressions (plain and with equivalent
# characters, searched over 1 MB of text), and a whole export with a regular-expression body
# search over a Maildir of 10,000 Japanese mails (peak resident memory, from bench_qvexport.py).
#   bench/memory32.sh [repetitions]
set -euo pipefail
cd "$(dirname "$0")/.."
reps=${1:-3}
scripts/deps.sh
if ! dpkg-query -W -f='${Status}' libbenchmark-dev:i386 2>/dev/null | grep -q 'install ok installed'; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq libbenchmark-dev:i386 >/dev/null
fi
cmake --preset release32 >/dev/null
cmake --build build/release32 -j"$(nproc)" --target bench_memory qvexport >/dev/null
echo "== the expression cache (32-bit)"
build/release32/bench/bench_memory
build/release32/bench/bench_memory --fuzzy
echo "== an export of 10,000 mails (32-bit qvexport)"
python3 bench/bench_qvexport.py --sizes 10000 --repeat "$reps" --work build/bench-qvexport \
  --qvexport build/release32/tools/host/qvexport
