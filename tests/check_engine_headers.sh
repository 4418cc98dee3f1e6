#!/usr/bin/env bash
# The engine's stage headers are its own business: outside src/regexp, the product (src/,
# tools/) reaches the engine through its public headers only. The line search (src/linesearch)
# alone also reaches the engine's search interface, through regexp/search_interface.h.
set -euo pipefail
cd "$(dirname "$0")/.."
private='regexp/(scanner|preprocessor|parser|nfa|dfa|lazy_dfa|tail_scan|grep_literals)\.h'
search='regexp/search_interface\.h'
failed=0
if grep -rnE "#include \"$private\"" src tools --include='*.h' --include='*.cpp' | grep -v '^src/regexp/'; then
  echo "the files above include a private header of the engine; include regexp/awkstr.h instead"
  echo "(the line search includes regexp/search_interface.h)"
  failed=1
fi
if grep -rnE "#include \"$search\"" src tools --include='*.h' --include='*.cpp' | grep -vE '^src/(regexp|linesearch)/'; then
  echo "the files above include the engine's search interface, which only the line search uses;"
  echo "include regexp/awkstr.h or linesearch/grep.h instead"
  failed=1
fi
[ "$failed" = 0 ] && echo "engine headers: only public ones are included outside the engine"
exit "$failed"
