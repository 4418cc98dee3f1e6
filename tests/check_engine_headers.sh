#!/usr/bin/env bash
# The engine's stage headers are its own business. Outside src/regexp, the product (src/,
# tools/) reaches the engine through its public headers only; the line search (src/linesearch)
# may also use the engine's search interface: the compiled DFA's tables, the on-demand
# searcher and the backward line scanner.
set -euo pipefail
cd "$(dirname "$0")/.."
private='regexp/(scanner|preprocessor|parser|nfa)\.h'
search='regexp/(dfa|lazy_dfa|tail_scan)\.h'
failed=0
if grep -rnE "#include \"$private\"" src tools --include='*.h' --include='*.cpp' | grep -v '^src/regexp/'; then
  echo "the files above include a private header of the engine; include regexp/awkstr.h instead"
  failed=1
fi
if grep -rnE "#include \"$search\"" src tools --include='*.h' --include='*.cpp' | grep -vE '^src/(regexp|linesearch)/'; then
  echo "the files above include the engine's search interface, which only the line search uses;"
  echo "include regexp/awkstr.h or linesearch/grep.h instead"
  failed=1
fi
[ "$failed" = 0 ] && echo "engine headers: only public ones are included outside the engine"
exit "$failed"
