// Compilation budget of the regular-expression engine: every limit the parser, the NFA
// and the DFA builders keep to, in one value the compiled expression hands down. Real
// expressions stay far below the defaults; one that would pass a limit is refused with
// RE_ErrorKind::TooComplex (GroupTooDeep for the nesting) instead of exhausting memory
// or time. Tests set small limits to reach each one with a small expression.
#pragma once

#include <cstddef>
#include <cstdint>

struct TRE_Budget {
    // Deepest nesting of parentheses the parser accepts (keeps its recursion shallow).
    int MaxGroupDepth = 1000;
    // Nodes the parser may make or turn into unions while making leaf ranges disjoint.
    // Every such node becomes at least one NFA move, so an expression past it would pass
    // the move budget anyway; the bound keeps the splitting of many overlapping ranges
    // from running for minutes first.
    std::size_t MaxSplitNodes = 2000000;
    // NFA states and moves (nested repetitions copy their operand).
    std::int32_t NFAMaxStates = 1000000;
    std::int32_t NFAMaxMoves = 2000000;
    // DFA states of the subset construction.
    std::size_t DFAMaxStates = 100000;
    // NFA sets of all DFA states; the pending sets of the state being expanded, on their own.
    std::size_t DFAMaxSetBytes = std::size_t{64} << 20;
    // Transitions of all states: a blow-up over many distinct classes multiplies the
    // states by the classes, in time and memory, well before the state budget is reached.
    std::size_t DFAMaxTransitions = 2000000;
    // NFA states and moves visited while expanding states and collecting closures: huge
    // NFAs make every state expensive.
    std::size_t DFAMaxWork = 200000000;
    // Lookup rows are built only while states x classes stays within this many entries;
    // beyond, moves are searched (no refusal).
    std::size_t DFAMaxRowEntries = std::size_t{1} << 20;
};
