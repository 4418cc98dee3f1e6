// The engine's search interface, for the line search beside it (src/linesearch): the whole
// DFA's read-only tables and moves, the searcher whose DFA states are made on demand, the
// backward line scanner, and what the block scanner reads off an expression. Nothing else
// outside the engine includes these (tests/check_engine_headers.sh).
#pragma once

#include "regexp/dfa.h"
#include "regexp/grep_literals.h"
#include "regexp/lazy_dfa.h"
#include "regexp/tail_scan.h"
