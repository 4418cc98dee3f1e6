// Compilation and search budget of the regular-expression engine: every limit the parser,
// the NFA and the DFA keep to, in one value the compiled expression hands down. Past the
// parser's or the NFA's limits an expression is refused with RE_ErrorKind::TooComplex
// (GroupTooDeep for the nesting). The DFA is built whole only while it stays within the
// eager limits; past one, its states are made on demand during the search, in a cache of
// bounded size per searcher. Tests set small limits to reach each one.
#pragma once

#include <cstddef>
#include <cstdint>

struct TRE_Budget {
    // Deepest nesting of parentheses the parser accepts (keeps its recursion shallow).
    int MaxGroupDepth = 1000;
    // Nodes the parser may make or turn into unions while making leaf ranges disjoint (when
    // asked to: the compiler leaves overlapping ranges to the DFA, which refines them state by
    // state). Every such node becomes at least one NFA move, so an expression past it would
    // pass the move budget anyway; the bound keeps the splitting of many overlapping ranges
    // from running for minutes first.
    std::size_t MaxSplitNodes = 2000000;
    // NFA states and moves (nested repetitions copy their operand).
    std::int32_t NFAMaxStates = 1000000;
    std::int32_t NFAMaxMoves = 2000000;
    // Limits of the whole (eager) construction; past one, TRE_DFA::Run raises
    // RE_ErrorKind::TooComplex and the compiled expression builds states on demand.
    // DFA states of the subset construction (0: always on demand).
    std::size_t DFAMaxStates = 10000;
    // NFA sets of all DFA states; the pending sets of the state being expanded, on their own.
    std::size_t DFAMaxSetBytes = std::size_t{16} << 20;
    // Transitions of all states: a blow-up over many distinct classes multiplies the
    // states by the classes, in time and memory, well before the state budget is reached.
    std::size_t DFAMaxTransitions = 500000;
    // NFA states and moves visited while expanding states and collecting closures: huge
    // NFAs make every state expensive.
    std::size_t DFAMaxWork = 200000000;
    // Lookup rows are built only while states x classes stays within this many entries;
    // beyond, moves are searched (no refusal).
    std::size_t DFAMaxRowEntries = std::size_t{1} << 20;
    // NFAs of at least this many states have their runs of states that move only to the next
    // one ('.' or a class repeated, a long string) stepped a word of members at a time while
    // the whole DFA is built (0: every NFA).
    std::int32_t DFAChainMinStates = 256;

    // States made on demand: the bytes one searcher's cache may hold before it is cleared.
    std::size_t LazyCacheBytes = std::size_t{2} << 20;
    // A search that has cleared its cache this many times, and then fills it again with
    // fewer than LazyMinBytesPerState bytes of text read per state, goes on as an NFA
    // simulation (as RE2 and regex-automata give up their lazy DFAs).
    std::size_t LazyMinClears = 3;
    std::size_t LazyMinBytesPerState = 10;
};
