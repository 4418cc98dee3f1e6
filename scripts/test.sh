#!/usr/bin/env bash
# Runs every test: native unit tests under the sanitizers as a 64-bit and as a 32-bit program,
# the optimised build and its Debian package, then the Windows builds, the Wine tests of the
# shipping 32-bit files and of the 64-bit twin, and the static checks of the 32-bit DLL.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/deps.sh

for preset in native native32; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build "build/$preset" -j"$jobs"
  ctest --test-dir "build/$preset" --output-on-failure -j"$jobs"
done

# The optimised build must compile too (benchmarks, the command-line tools).
cmake --preset release >/dev/null
cmake --build build/release -j"$jobs"
# The Debian package of the tools, unpacked into a scratch root and checked; the examples of the
# expression language and the man pages, run with the tools.
tests/package/test_deb.sh build/release
tests/docs/check_examples.py build/release

scripts/test-windows.sh
