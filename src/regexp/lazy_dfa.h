// DFA states built on demand: the compiled program of an expression (its NFA, flattened,
// with the character classes it tells apart; immutable and shared between threads), and
// the searcher that owns a bounded cache of DFA states made from it during the search.
// When the cache fills it is cleared and the search goes on; when it is cleared too often
// for the text searched, the search runs again as an NFA simulation that needs no cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "regexp/budget.h"
#include "regexp/chars.h"
#include "regexp/nfa.h"

// An NFA as flat arrays, with the classes of codes every move treats alike.
class TRE_Program {
public:
    struct Move {
        WChar_t StartChar;
        WChar_t EndChar;
        std::int32_t To;
    };
    // The NFA must have run; it is not kept.
    explicit TRE_Program(const TRE_NFA &nfa);
    // The NFA read backwards from its line-tail moves: its entry reaches by empty moves
    // every state with a line-tail move, its moves run the other way, its exit is the
    // NFA's entry. Read from a line end towards the line's head, it accepts where a match
    // ending at that line end begins. Null when that does not find every match: the NFA
    // has line-head moves, reaches its exit without a line-tail move, moves on characters
    // after a line-tail move, or moves on a line feed or carriage return (a match could
    // then cross a line end).
    static std::shared_ptr<const TRE_Program> ReversedFromTails(const TRE_NFA &nfa);

    std::int32_t StateCount() const noexcept { return static_cast<std::int32_t>(FMovesFrom.size()) - 1; }
    std::int32_t Entry() const noexcept { return FEntry; }
    std::int32_t Exit() const noexcept { return FExit; }
    bool HasLHead() const noexcept { return FHasLHead; }
    bool HasLTail() const noexcept { return FHasLTail; }
    WChar_t LHeadWChar() const noexcept { return FLHead; }
    WChar_t LTailWChar() const noexcept { return FLTail; }

    std::uint32_t ClassCount() const noexcept { return static_cast<std::uint32_t>(FClassCode.size()); }
    std::uint32_t ClassOf(WChar_t wc) const noexcept {
        return FClassBlocks[(std::size_t{FBlock[wc >> 8]} << 8) | (wc & 0xFFu)];
    }
    // A code of the class: every code of it moves as this one does.
    WChar_t CodeOf(std::uint32_t cls) const noexcept { return FClassCode[cls]; }

    // Scratch of Close, one per caller (the program itself is never written).
    struct TCloseScratch {
        std::vector<std::uint32_t> Mark;
        std::uint32_t Stamp = 0;
        std::vector<std::int32_t> Todo;
    };
    // Replaces s by what s reaches by empty moves (s included), keeping the states that
    // count for a DFA state (those with character moves, and the exit), sorted.
    void Close(std::vector<std::int32_t> &s, TCloseScratch &scratch) const;
    // The states reached from the members of s on wc (before closing), appended to out.
    void Step(const std::vector<std::int32_t> &s, WChar_t wc, std::vector<std::int32_t> &out) const;
    bool MovesOn(std::int32_t v, WChar_t wc) const noexcept;
    const Move *MovesBegin(std::int32_t v) const noexcept { return FMoves.data() + FMovesFrom[static_cast<std::size_t>(v)]; }
    const Move *MovesEnd(std::int32_t v) const noexcept { return FMoves.data() + FMovesFrom[static_cast<std::size_t>(v) + 1]; }
    // Heap bytes held.
    std::size_t MemoryBytes() const noexcept;

private:
    TRE_Program() = default;
    void BuildClasses();

    std::vector<std::uint32_t> FMovesFrom;  // character moves of v: FMoves[FMovesFrom[v] .. FMovesFrom[v+1])
    std::vector<Move> FMoves;
    std::vector<std::uint32_t> FEmptyFrom;  // the same for empty moves
    std::vector<std::int32_t> FEmptyTo;
    std::int32_t FEntry = 0;
    std::int32_t FExit = 1;
    bool FHasLHead = false;
    bool FHasLTail = false;
    WChar_t FLHead = RE_LINEHEAD_WCHAR;
    WChar_t FLTail = RE_LINETAIL_WCHAR;
    std::uint16_t FBlock[256] = {};
    std::vector<std::uint32_t> FClassBlocks;
    std::vector<WChar_t> FClassCode;
};

// The states made so far from one program: each a set of NFA states with a row of moves
// by class, filled as the search asks. State ids count from 1; 0 is no state.
class TRE_LazyDFA {
public:
    using Id = std::uint32_t;
    static constexpr Id None = 0;

    TRE_LazyDFA(const TRE_Program &program, std::size_t capacityBytes);

    // The state of the entry's closure.
    Id Start();
    Id Next(Id s, WChar_t wc) {
        const Id t = FRows[(std::size_t{s} - 1) * FClasses + FProgram.ClassOf(wc)];
        return t != kUnknown ? t : Compute(s, wc);
    }
    bool Accepted(Id s) const noexcept { return FAccepted[s - 1] != 0; }
    const std::vector<std::int32_t> &Set(Id s) const noexcept { return FSets[s - 1]; }
    // The state of a closed set (made when new).
    Id Intern(const std::vector<std::int32_t> &set);

    std::size_t StateCount() const noexcept { return FSets.size(); }
    // Past its capacity (a few states always fit).
    bool Full() const noexcept { return FBytes > FCapacity && FSets.size() > kMinStates; }
    // Drops every state; ids given out so far mean nothing any more.
    void Clear();
    // Clears a full cache keeping s (and the start), and returns s's id; s itself otherwise.
    Id Hold(Id s);
    std::size_t Clears() const noexcept { return FClears; }
    std::size_t MemoryBytes() const noexcept;

private:
    static constexpr Id kUnknown = 0xFFFFFFFFu;
    static constexpr std::size_t kMinStates = 1;  // the start state
    Id Compute(Id s, WChar_t wc);

    const TRE_Program &FProgram;
    std::size_t FCapacity;
    std::size_t FClasses;
    std::vector<std::vector<std::int32_t>> FSets;
    std::vector<std::uint8_t> FAccepted;
    std::vector<Id> FRows;
    std::unordered_multimap<std::uint64_t, Id> FIndex;
    std::size_t FBytes = 0;
    std::size_t FClears = 0;
    Id FStart = None;
    // Scratch of Compute.
    std::vector<std::int32_t> FWork;
    TRE_Program::TCloseScratch FScratch;
};

enum class TRE_SearchKind { Std, EXHead, EXInside };

// Searches of one program with a cache of its own: one searcher per thread, any number
// of them per program.
class TRE_LazySearcher {
public:
    TRE_LazySearcher(std::shared_ptr<const TRE_Program> program, const TRE_Budget &budget);

    const TRE_Program &Program() const noexcept { return *FProgram; }
    const std::shared_ptr<const TRE_Program> &SharedProgram() const noexcept { return FProgram; }

    // Leftmost-longest match in the zero-terminated text, with the match core's rules:
    // Std ignores anchors and line ends; EXHead takes text as beginning a line, EXInside
    // not; lineEnd is the character before which the line tail stands. pStart is null
    // when nothing matches.
    void Search(const char *text, TRE_SearchKind kind, int lineEnd, const char *&pStart, const char *&pEnd);
    // The same through the NFA simulation alone (what a search falls back to).
    void SearchByNFA(const char *text, TRE_SearchKind kind, int lineEnd, const char *&pStart,
                     const char *&pEnd);
    // When set, a search whose walks cost too many steps a character (TRE_StepMeter) stops
    // with no match and Yielded true, for the owner to search backwards from line ends.
    bool YieldToTails = false;
    bool Yielded() const noexcept { return FYielded; }
    // Searches that fell back to the NFA simulation so far.
    std::size_t Fallbacks() const noexcept { return FFallbacks; }

    // Single walks, for callers that step one attempt at a time. Hold(s) is called
    // between steps: it clears a full cache, keeping s (and the start), and returns s's id.
    TRE_LazyDFA &DFA() noexcept { return FDFA; }
    TRE_LazyDFA::Id Hold(TRE_LazyDFA::Id s);

private:
    // The search through the cache; false when the cache was cleared too often.
    bool SearchByDFA(const char *text, TRE_SearchKind kind, int lineEnd, const char *&pStart, const char *&pEnd);

    std::shared_ptr<const TRE_Program> FProgram;
    TRE_Budget FBudget;
    TRE_LazyDFA FDFA;
    std::size_t FFallbacks = 0;
    bool FYielded = false;
    // Scratch of the searches, kept between them to spare allocations.
    struct TWalk {
        const char *Start;
        std::uint32_t State;  // a DFA state id, or an NFA state
    };
    std::vector<TWalk> FCur, FNext, FStand;
    std::vector<std::uint32_t> FSeen;
    std::vector<std::int32_t> FInitial, FHead, FTargets;
    TRE_Program::TCloseScratch FScratch;
};
