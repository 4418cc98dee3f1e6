// DFA stage of the regular-expression engine: subset construction over the NFA, sorted
// transition lists, plain-string detection, and the one-step lookup every matcher uses.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "regexp/budget.h"
#include "regexp/chars.h"
#include "regexp/nfa.h"
#include "regexp/stable_store.h"

struct RE_DFAState_t;
using RE_pDFAState_t = RE_DFAState_t *;

// One transition of a DFA state; the DFA owns every transition.
struct RE_DFAStateSub_t {
    RECharClass_t CharClass;
    RE_pDFAState_t TransitTo;
    RE_DFAStateSub_t *Next;
};
using RE_pDFAStateSub_t = RE_DFAStateSub_t *;

// A transition in a state's sorted lookup array, for DFAs too large for full rows.
struct RE_DFAWideMove_t {
    WChar_t StartChar;
    WChar_t EndChar;
    RE_pDFAState_t TransitTo;
};

// The character classes of one DFA: codes that every state moves on alike share a class.
// Two levels: the high byte of a code picks a block of 256 class numbers (blocks repeat
// for high bytes that hold no boundary), the low byte the entry in it.
struct RE_DFAClassMap_t {
    std::uint16_t Block[256] = {};  // block number of each high byte
    const std::uint16_t *Classes = nullptr;
    std::uint16_t Of(WChar_t wc) const noexcept {
        assert(Classes != nullptr);
        return Classes[(std::size_t{Block[wc >> 8]} << 8) | (wc & 0xFFu)];
    }
};

constexpr std::uint16_t RE_DFA_TRUE = 0xFFFF;
constexpr std::uint16_t RE_DFA_FALSE = 0;

struct RE_DFAState_t {
    std::unique_ptr<TRE_NFAStateSet> StateSet;
    std::uint16_t Visited = RE_DFA_FALSE;
    std::uint16_t Accepted = RE_DFA_FALSE;
    RE_pDFAStateSub_t Next = nullptr;  // transitions, ascending StartChar after Run

    // Lookup tables built by Run from the sorted list, for states whose ranges are
    // disjoint (all of them, in a DFA made by Run); otherwise the list is walked. A move
    // is States[Row[class of the code]] when the DFA's rows fit their budget (rows hold
    // state numbers plus one, 0 for no move); otherwise a binary search in WideMoves,
    // which then holds every transition.
    bool Indexed = false;
    const RE_DFAClassMap_t *ClassMap = nullptr;
    const std::uint32_t *Row = nullptr;
    const RE_pDFAState_t *States = nullptr;
    const RE_DFAWideMove_t *WideMoves = nullptr;
    std::uint32_t WideCount = 0;
    // Position in the DFA's StateList.
    std::uint32_t Number = 0;
};

// Owns a DFA state: frees it, unless it lives in its DFA's store (as those the DFA makes
// do).
struct RE_DFAStateDelete {
    RE_DFAStateDelete() noexcept = default;
    explicit RE_DFAStateDelete(bool pooled) noexcept : Pooled(pooled) {}
    RE_DFAStateDelete(std::default_delete<RE_DFAState_t>) noexcept {}
    void operator()(RE_DFAState_t *state) const noexcept {
        if (!Pooled) std::default_delete<RE_DFAState_t>()(state);
    }
    bool Pooled = false;
};
using RE_DFAStateOwner_t = std::unique_ptr<RE_DFAState_t, RE_DFAStateDelete>;

// A pending transition while one state is being expanded.
struct RE_DFATransNode_t {
    RECharClass_t CharClass;
    std::unique_ptr<TRE_NFAStateSet> ToNFAStateSet;
};
using RE_DFATransList_t = std::vector<RE_DFATransNode_t>;

// The rows of a DFA as one table, for searches that step many walks: state n is
// number n + 1 here, 0 standing for no state.
struct RE_DFATable_t {
    const RE_DFAClassMap_t *ClassMap;
    const std::uint32_t *Rows;      // Rows[(id - 1) * Classes + class]
    std::size_t Classes;
    const std::uint8_t *Accepted;   // by id
    const RE_pDFAState_t *States;   // by id; States[0] is null
};

// What a search can skip by: the bytes that can begin a match, as a list for strpbrk
// when they are few (empty when any byte may begin one); the string every match begins
// with, when the initial state leads through single characters; and the plain string
// that is the whole of every match when the expression is one (else empty).
struct RE_DFASearchHints_t {
    std::string StdStartBytes;  // MatchStd: first bytes of the initial state's moves
    std::string EXStartBytes;   // MatchEX: also LF before a line head, CR and LF at a line tail
    std::string Prefix;
    std::string Literal;
    // A character every match holds, when no move of the DFA reads LF: a match then lies
    // within the line where that character next turns up, or later.
    std::string Required;
};

// The state reached from state on wc by walking its transition list: the first range
// that contains wc, the walk stopping at the first range that starts above wc.
RE_pDFAState_t RE_NextDFAStateByList(const RE_DFAState_t *state, WChar_t wc) noexcept;

// The same answer through the lookup tables when they exist.
inline RE_pDFAState_t RE_NextDFAState(const RE_DFAState_t *state, WChar_t wc) noexcept {
    if (!state->Indexed) return RE_NextDFAStateByList(state, wc);
    if (state->Row != nullptr) return state->States[state->Row[state->ClassMap->Of(wc)]];
    const RE_DFAWideMove_t *lo = state->WideMoves;
    std::uint32_t n = state->WideCount;
    while (n > 0) {  // last move starting at or below wc
        const std::uint32_t half = n / 2;
        if (lo[half].StartChar <= wc) {
            lo += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    if (lo == state->WideMoves) return nullptr;
    --lo;
    return wc <= lo->EndChar ? lo->TransitTo : nullptr;
}

class TRE_DFA {
public:
    // The subset construction keeps to the budget's DFA limits: past one, Run raises
    // RE_ErrorKind::TooComplex; past its row entries, the DFA gets no rows.
    explicit TRE_DFA(TRE_NFA *nfa, const TRE_Budget &budget = TRE_Budget());
    ~TRE_DFA();
    TRE_DFA(const TRE_DFA &) = delete;
    TRE_DFA &operator=(const TRE_DFA &) = delete;

    // Copies the anchor flags, converts, sorts, detects a plain string and builds the
    // lookup tables. The DFA is read only afterwards.
    void Run();

    // Whether str is a plain string: no metacharacter, no escape, no zero byte, whole
    // characters only, so that every character stands for itself.
    static bool IsPlainString(const std::string &str) noexcept;
    // The finished DFA of a plain string: the chain of states the subset construction
    // makes for it, built without parser or NFA. Null when str
    // is not one, or when the chain comes near one of the budget's limits (the full
    // pipeline then decides). lHead and lTail are the owner's anchor codes, as Run takes
    // them from the NFA. With tablesOnFirstUse the lookup tables are left for
    // BuildPendingTables (a plain string is mostly searched for as a string; until then
    // every move is found by the list walk, which gives the same answers).
    static std::shared_ptr<TRE_DFA> FromPlainString(const std::string &str, WChar_t lHead, WChar_t lTail,
                                                    const TRE_Budget &budget, bool tablesOnFirstUse = false);
    // Whether the lookup tables are still to be built.
    bool TablesPending() const noexcept { return FTablesPending; }
    // Builds the lookup tables left for later; without memory for them the states keep
    // the list walk.
    void BuildPendingTables() noexcept;

    void Convert_NFA_to_DFA();
    // Adds every state reachable by empty moves to s, in place.
    void Collect_Empty_Transition(TRE_NFAStateSet &s) const;
    // The state whose set equals s; a new state takes s over (s becomes null).
    RE_pDFAState_t Register_DFA_State(std::unique_ptr<TRE_NFAStateSet> &s);
    RE_pDFAState_t Fetch_Unvisited_D_state();
    // Pending transitions of D in order of first appearance: member NFA states
    // ascending, each state's moves head first, equal classes merged. Where classes
    // overlap without being equal (an anchor written where it stands for its own
    // character, or an owner whose anchor code is a text character), the list is
    // replaced by disjoint pieces in ascending order, each leading to the union of the
    // targets of the classes covering it.
    RE_DFATransList_t Compute_Reachable_N_state(const RE_DFAState_t *D) const;
    // Adds a transition at the head of state's list.
    RE_pDFAStateSub_t AddTransition(RE_pDFAState_t state, RECharClass_t cc, RE_pDFAState_t to);
    // Stable sort of every state's transitions by StartChar.
    void StateListSort();
    void CheckIfRegExpIsSimple();
    void DestroyStateList();
    // Frees what only the construction needs (the NFA sets of the states and their
    // index); the automaton, its tables and its hints stay. Cached DFAs keep no more.
    void ReleaseConstructionData() noexcept;
    // Whether anything only the construction needs is still held.
    bool HoldsConstructionData() const noexcept;
    // Heap bytes held by the DFA (states, transitions, tables, sets), as the cache counts
    // them; tables still to be built count at their most.
    std::size_t MemoryBytes() const noexcept;
    const RE_DFASearchHints_t &SearchHints() const noexcept { return FHints; }
    // The rows as one table, or null when the DFA has none.
    const RE_DFATable_t *Table() const noexcept { return FRows.empty() ? nullptr : &FTable; }

    const std::vector<RE_DFAStateOwner_t> &StateList() const noexcept { return FStateList; }
    // Position of state in StateList, or -1.
    int IndexOf(const RE_DFAState_t *state) const noexcept;

    RE_pDFAState_t pInitialState = nullptr;
    TRE_NFA *NFA;
    TRE_Budget Budget;
    bool RegExpIsSimple = false;
    std::string SimpleRegExp;
    bool HasLHead = false;
    bool HasLTail = false;

private:
    void BuildLookupTables();
    bool BuildRows();
    void BuildSearchHints();
    void FindRequiredChar();
    // Refuses a state whose pending transitions would hold more than the set budget.
    void CheckPendingSets(std::size_t count) const;
    // Adds to the work done so far; refuses the expression past the budget.
    void CountWork(std::size_t steps) const;
    // Words of one NFA state set: the work of making, clearing or merging one.
    std::size_t SetWords() const;

    TRE_StableStore<RE_DFAState_t> FStateStore;  // declared first: outlives FStateList
    std::vector<RE_DFAStateOwner_t> FStateList;
    TRE_StableStore<RE_DFAStateSub_t> FSubs;  // storage of every transition while building
    std::vector<RE_DFAStateSub_t> FPackedSubs;  // the same, packed once built
    // The states by the hash of their NFA sets: open addressing over state numbers plus
    // one (0 for a free slot), at most half full; the hash of each state's set.
    std::vector<std::uint32_t> FSetSlots;
    std::vector<std::size_t> FSetHashes;
    std::size_t FNextUnvisited = 0;
    std::size_t FSetBytes = 0;
    std::int32_t FNFAStateCount = 0;
    mutable std::size_t FWork = 0;
    // Targets of the empty moves of NFA state v: FEmptyTo[FEmptyFrom[v] .. FEmptyFrom[v+1]).
    std::vector<std::size_t> FEmptyFrom;
    std::vector<std::int32_t> FEmptyTo;
    mutable std::vector<std::int32_t> FClosureStack;  // scratch of Collect_Empty_Transition
    // Scratch of the subset construction, made for it and let go when it ends: which class
    // takes the state of which, the hashes of the classes' sets, and the states they reach;
    // the refinement of overlapping classes; and, in a large NFA, the states whose every move
    // goes to the state numbered one below (runs of '.', of a class, of a string's
    // characters), grouped by their classes, whose moves are made for a whole DFA state a
    // word of members at a time (InChain: the members of every group; HasEmpty: the states
    // with empty moves).
    struct TChainGroup {
        std::vector<RECharClass_t> Classes;
        std::unique_ptr<TRE_NFAStateSet> Members;
    };
    struct TBuildScratch {
        std::vector<std::size_t> SameAs;
        std::vector<std::pair<std::size_t, std::size_t>> ByHash;
        std::vector<RE_pDFAState_t> Targets;
        std::vector<RECharClass_t> Sorted;
        std::vector<std::uint32_t> Cuts;
        std::vector<char> Cover, LastCover;
        std::vector<TChainGroup> Chains;
        std::unique_ptr<TRE_NFAStateSet> InChain;
        std::unique_ptr<TRE_NFAStateSet> HasEmpty;
    };
    std::unique_ptr<TBuildScratch> FBuild;
    void FindChains();

    std::unique_ptr<RE_DFAClassMap_t> FClassMap;  // made with the rows
    std::vector<std::uint16_t> FClassBlocks;
    std::vector<std::uint32_t> FRows;
    std::vector<RE_pDFAState_t> FStatesById;
    std::vector<std::uint8_t> FAcceptedById;
    RE_DFATable_t FTable{};
    std::vector<RE_DFAWideMove_t> FWideMoves;
    RE_DFASearchHints_t FHints;
    bool FTablesPending = false;
    std::size_t FPendingTableBytes = 0;  // the most the pending tables can take
    WChar_t FLHeadWChar = RE_LINEHEAD_WCHAR;
    WChar_t FLTailWChar = RE_LINETAIL_WCHAR;
};
