#!/usr/bin/env bash
# The engine's stage headers are its own business: outside src/regexp, the product (src/,
# tools/) reaches the engine through its public headers only.
set -euo pipefail
cd "$(dirname "$0")/.."
private='regexp/(scanner|preprocessor|parser|nfa|dfa|lazy_dfa|tail_scan)\.h'
if grep -rnE "#include \"$private\"" src tools --include='*.h' --include='*.cpp' | grep -v '^src/regexp/'; then
  echo "the files above include a private header of the engine; include regexp/awkstr.h instead"
  exit 1
fi
echo "engine headers: only public ones are included outside the engine"
