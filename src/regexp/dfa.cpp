// DFA construction by subset construction, transition sorting, plain-string detection,
// and what a built DFA keeps (the search tables are in dfa_tables.cpp).
#include "regexp/dfa.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <utility>

namespace {

// Only the start is compared: the empty label is the only range that starts at RE_EMPTY_WCHAR, a
// code the text never yields.
bool IsEmptyClass(RECharClass_t cc) { return cc.StartChar == CONST_EMPTYCharClass.StartChar; }

// Empties a container and gives its storage back ("c = {}" keeps the storage: it
// assigns an empty list).
template <typename C>
void Release(C &c) {
    // The temporary takes over the old storage and frees it at the end of the statement, so
    // capacity() drops to zero as well.
    C().swap(c);
}

}  // namespace

// Expects the list sorted by StartChar with disjoint ranges, as StateListSort leaves it. The walk
// stops as soon as wc lies below a range's start, since no later range can hold it. Example:
// ranges a-c then x-z, wc 'm': 'm' is above 'c', then below 'x', so the result is nullptr.
RE_pDFAState_t RE_NextDFAStateByList(const RE_DFAState_t *state, WChar_t wc) noexcept {
    for (const RE_DFAStateSub_t *t = state->Next; t != nullptr; t = t->Next) {
        if (wc < t->CharClass.StartChar) return nullptr;
        if (wc <= t->CharClass.EndChar) return t->TransitTo;
    }
    return nullptr;
}

// nfa may be null, as FromPlainString passes it; Run and Convert_NFA_to_DFA read it, so they must
// not be called on such a DFA.
TRE_DFA::TRE_DFA(TRE_NFA *nfa, const TRE_Budget &budget) : NFA(nfa), Budget(budget) {}

TRE_DFA::~TRE_DFA() { DestroyStateList(); }

// The order matters: FindChains and the closures read the empty-move index that Convert_NFA_to_DFA
// builds. Only after that are the scratch and the index dropped; each state's NFA set stays until
// ReleaseConstructionData. The sort gives every list the ascending starts that
// RE_NextDFAStateByList relies on. A budget overrun raises RE_ErrorKind::TooComplex out of Run.
void TRE_DFA::Run() {
    HasLHead = NFA->HasLHead;
    HasLTail = NFA->HasLTail;
    FLHeadWChar = NFA->LHeadWChar;
    FLTailWChar = NFA->LTailWChar;
    Convert_NFA_to_DFA();
    FBuild.reset();
    Release(FEmptyFrom);
    Release(FEmptyTo);
    StateListSort();
    CheckIfRegExpIsSimple();
    BuildLookupTables();
    BuildSearchHints();
}

namespace {

// Calls f(code) for each character of str while it reads as a plain string; false at
// the first byte the scanner or the parser would take otherwise.
template <typename F>
bool ForEachPlainCode(const std::string &str, F f) {
    // Example: "ab" calls f('a') and f('b') and returns true. A lead byte 0x82 followed by 0xA0
    // gives one call with 0x82A0. A lead byte at the end, or one before a zero byte, makes the
    // result false.
    const std::size_t n = str.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(str[i]);
        if (IsCP932LeadByte(b)) {
            if (i + 1 >= n || str[i + 1] == '\0') return false;
            f(static_cast<WChar_t>(b << 8 | static_cast<unsigned char>(str[++i])));
            continue;
        }
        switch (b) {
            case 0: case '(': case ')': case '*': case '+': case '?': case '|':
            case '.': case '^': case '$': case '[': case ']': case '\\':
                return false;
            default: f(b);
        }
    }
    return true;
}

}  // namespace

// The callback does nothing: only the verdict of the scan is wanted.
bool TRE_DFA::IsPlainString(const std::string &str) noexcept {
    return ForEachPlainCode(str, [](WChar_t) {});
}

// Builds the chain DFA straight from the string, with no NFA, and returns nullptr when str is not
// plain. It also returns nullptr when the full pipeline's cost, estimated below, would pass a
// budget limit, so a plain string is never accepted where the full construction would refuse it.
std::shared_ptr<TRE_DFA> TRE_DFA::FromPlainString(const std::string &str, WChar_t lHead, WChar_t lTail,
                                                  const TRE_Budget &budget, bool tablesOnFirstUse) {
    std::size_t n = 0;
    if (!ForEachPlainCode(str, [&n](WChar_t) { ++n; })) return nullptr;
    // What the full pipeline would spend on the chain, taken generously: n + 1 NFA
    // states and n moves, n + 1 DFA states of one-member sets, a few steps of work each.
    const std::size_t setBytes = (n + 2) / 8 + 1;
    // The budgets are signed, so std::max with 0 keeps a negative limit from turning into a huge
    // size_t. Example n = 3: setBytes is 5 / 8 + 1 = 1, the NFA needs 5 states and 4 moves, and
    // the work is 8 * 4 * 8 = 256 steps.
    if (n + 2 > static_cast<std::size_t>(std::max(budget.NFAMaxStates, 0)) ||
        n + 1 > static_cast<std::size_t>(std::max(budget.NFAMaxMoves, 0)) || n + 1 > budget.DFAMaxStates ||
        n + 1 > budget.DFAMaxTransitions || (n + 1) * setBytes > budget.DFAMaxSetBytes / 2 ||
        8 * (n + 1) * (n / 64 + 8) > budget.DFAMaxWork)
        return nullptr;

    auto dfa = std::make_shared<TRE_DFA>(nullptr, budget);
    dfa->FLHeadWChar = lHead;
    dfa->FLTailWChar = lTail;
    auto &states = dfa->FStateList;
    states.reserve(n + 1);
    dfa->FStateStore.SizeFirstChunk(n + 1);
    // States 0..n are all marked visited, since there is nothing left to expand. Only state n
    // accepts. Example "ab": states 0, 1 and 2, and only 2 accepts.
    for (std::size_t i = 0; i <= n; ++i) {
        RE_DFAState_t &state = dfa->FStateStore.Add();
        state.Number = static_cast<std::uint32_t>(i);
        state.Visited = RE_DFA_TRUE;
        state.Accepted = i == n ? RE_DFA_TRUE : RE_DFA_FALSE;
        states.emplace_back(&state, RE_DFAStateDelete(true));
    }
    // The reservation of n entries keeps push_back from reallocating, so the &subs.back() pointers
    // stored in the states stay valid.
    auto &subs = dfa->FPackedSubs;
    subs.reserve(n);
    ForEachPlainCode(str, [&](WChar_t wc) {
        const std::size_t i = subs.size();
        // Transition i leads from state i to state i + 1 on exactly one code.
        subs.push_back({{wc, wc}, states[i + 1].get(), nullptr});
        states[i]->Next = &subs.back();
    });
    // The cursor is past every state, so Fetch_Unvisited_D_state finds none.
    dfa->FNextUnvisited = n + 1;
    dfa->pInitialState = states[0].get();
    dfa->CheckIfRegExpIsSimple();
    dfa->BuildSearchHints();
    // The tables are built by BuildPendingTables instead. Until then FPendingTableBytes counts an
    // estimate of their size in MemoryBytes.
    if (tablesOnFirstUse) {
        // Rows of n + 1 states by at most n + 1 classes, blocks for the high bytes the
        // codes and the codes after them fall in and one for the rest, the arrays by
        // state, the class map.
        dfa->FTablesPending = true;
        dfa->FPendingTableBytes = (n + 1) * (n + 1) * sizeof(std::uint32_t) +
                                  (std::min<std::size_t>(2 * n, 256) + 1) * 256 * sizeof(std::uint16_t) +
                                  (n + 2) * (sizeof(RE_pDFAState_t) + 1) + sizeof(RE_DFAClassMap_t);
    } else {
        dfa->BuildLookupTables();
    }
    return dfa;
}

// The flag is cleared first, so a second call does nothing even after a failure. When memory runs
// out, every table is dropped and each state is left unindexed, with no row and no wide moves.
void TRE_DFA::BuildPendingTables() noexcept {
    if (!FTablesPending) return;
    FTablesPending = false;
    FPendingTableBytes = 0;
    try {
        BuildLookupTables();
    } catch (const std::bad_alloc &) {
        for (const auto &state : FStateList) {
            state->Indexed = false;
            state->Row = nullptr;
            state->WideMoves = nullptr;
            state->WideCount = 0;
        }
        Release(FRows);
        Release(FStatesById);
        Release(FAcceptedById);
        Release(FClassBlocks);
        Release(FWideMoves);
        FClassMap.reset();
    }
}

void TRE_DFA::Convert_NFA_to_DFA() {
    FNFAStateCount = NFA->StateCount();
    FBuild = std::make_unique<TBuildScratch>();
    // The empty moves of every NFA state, gathered once: closures then skip the
    // character moves, of which a state may have thousands.
    const auto &nfaStates = NFA->StateList();
    // The empty moves are stored in compressed rows: state v's targets are FEmptyTo[FEmptyFrom[v]
    // .. FEmptyFrom[v + 1]). Example: state 0 with empty moves to 2 and 3, and state 1 with none,
    // give FEmptyFrom = [0, 2, 2] and FEmptyTo = [2, 3].
    FEmptyFrom.assign(nfaStates.size() + 1, 0);
    FEmptyTo.clear();
    for (std::size_t v = 0; v < nfaStates.size(); ++v) {
        FEmptyFrom[v] = FEmptyTo.size();
        for (const RE_NFANode_t *m = nfaStates[v]; m != nullptr; m = m->Next)
            if (IsEmptyClass(m->CharClass)) FEmptyTo.push_back(m->TransitTo);
    }
    FEmptyFrom[nfaStates.size()] = FEmptyTo.size();
    // FindChains reads FEmptyFrom to mark the states that have empty moves, so it must come after
    // the index is built.
    FindChains();

    // The initial DFA state is the empty closure of the NFA's entry state.
    auto s = std::make_unique<TRE_NFAStateSet>(FNFAStateCount);
    s->Include(NFA->EntryState);
    Collect_Empty_Transition(*s);
    pInitialState = Register_DFA_State(s);

    // Register_DFA_State appends new states, and the cursor reaches them on later turns. The loop
    // ends once every registered state is visited.
    for (RE_pDFAState_t D = Fetch_Unvisited_D_state(); D != nullptr; D = Fetch_Unvisited_D_state()) {
        D->Visited = RE_DFA_TRUE;
        RE_DFATransList_t P = Compute_Reachable_N_state(D);
        // The check is written as a subtraction so that it cannot overflow. Every earlier pass
        // kept FSubs.size() within DFAMaxTransitions, so the difference never wraps.
        if (P.size() > Budget.DFAMaxTransitions - FSubs.size()) RE_Raise(RE_ErrorKind::TooComplex);
        // Classes that reach the same NFA states (the ranges of '.', of a negated class) share
        // one closure and one lookup: each takes the state of the nearest later class with an
        // equal set (later ones are taken first), found pairwise among a few classes and among
        // those of equal hash among many. A small NFA's closures cost less than the search.
        const bool share = P.size() > 1 && FNFAStateCount >= 32;
        if (share) {
            FBuild->SameAs.assign(P.size(), SIZE_MAX);
            if (P.size() <= 8) {
                for (std::size_t k = 1; k < P.size(); ++k)
                    for (std::size_t j = k; j-- > 0;)
                        if (FBuild->SameAs[j] == SIZE_MAX && P[j].ToNFAStateSet->Equals(*P[k].ToNFAStateSet)) {
                            FBuild->SameAs[j] = k;
                            break;
                        }
            } else {
                // The sort puts equal hashes next to each other, ordered by index within a hash,
                // so ByHash[j] always names an earlier class than ByHash[k].
                FBuild->ByHash.clear();
                for (std::size_t k = 0; k < P.size(); ++k) FBuild->ByHash.emplace_back(P[k].ToNFAStateSet->Hash(), k);
                std::sort(FBuild->ByHash.begin(), FBuild->ByHash.end());
                for (std::size_t k = 1; k < FBuild->ByHash.size(); ++k)
                    for (std::size_t j = k; j-- > 0 && FBuild->ByHash[j].first == FBuild->ByHash[k].first;)
                        if (P[FBuild->ByHash[j].second].ToNFAStateSet->Equals(*P[FBuild->ByHash[k].second].ToNFAStateSet)) {
                            FBuild->SameAs[FBuild->ByHash[j].second] = FBuild->ByHash[k].second;
                            break;
                        }
            }
            FBuild->Targets.assign(P.size(), nullptr);
        }
        // Taken last-appearing first, each put at the head of D's list: the list ends
        // up in order of first appearance, and new states are numbered in this order.
        for (std::size_t k = P.size(); k-- > 0;) {
            RE_DFATransNode_t &t = P[k];
            RE_pDFAStateSub_t sub = AddTransition(D, t.CharClass, nullptr);
            if (share && FBuild->SameAs[k] != SIZE_MAX) {
                sub->TransitTo = FBuild->Targets[FBuild->SameAs[k]];
            } else {
                Collect_Empty_Transition(*t.ToNFAStateSet);
                // A new set moves into the registered state. A set that is already known stays in
                // P and is freed with it.
                sub->TransitTo = Register_DFA_State(t.ToNFAStateSet);
            }
            if (share) FBuild->Targets[k] = sub->TransitTo;
        }
    }
}

// A state v joins a chain when every one of its moves is a character move to v - 1. States are
// grouped by their identical class lists, with at most kMostGroups groups; states that fit no
// group once that many exist are walked move by move. State 0 is skipped because it has no v - 1.
void TRE_DFA::FindChains() {
    // Below the budget's size the moves are made member by member as cheaply.
    constexpr std::size_t kMostGroups = 8;
    // For a small NFA no chain is found and InChain and HasEmpty stay null, so the closures and
    // the expansions walk every member.
    if (FNFAStateCount < Budget.DFAChainMinStates) return;
    const auto &states = NFA->StateList();
    std::vector<RECharClass_t> classes;
    for (std::size_t v = 1; v < states.size(); ++v) {
        classes.clear();
        bool chain = states[v] != nullptr;
        for (const RE_NFANode_t *m = states[v]; m != nullptr && chain; m = m->Next) {
            chain = !IsEmptyClass(m->CharClass) && m->TransitTo == static_cast<std::int32_t>(v) - 1;
            classes.push_back(m->CharClass);
        }
        if (!chain) continue;
        auto group = std::find_if(FBuild->Chains.begin(), FBuild->Chains.end(), [&](const TChainGroup &g) { return g.Classes == classes; });
        if (group == FBuild->Chains.end()) {
            if (FBuild->Chains.size() == kMostGroups) continue;
            FBuild->Chains.push_back({classes, std::make_unique<TRE_NFAStateSet>(FNFAStateCount)});
            group = std::prev(FBuild->Chains.end());
        }
        group->Members->Include(static_cast<std::int32_t>(v));
    }
    FBuild->InChain = std::make_unique<TRE_NFAStateSet>(FNFAStateCount);
    for (const TChainGroup &g : FBuild->Chains) FBuild->InChain->IncludeAll(*g.Members);
    FBuild->HasEmpty = std::make_unique<TRE_NFAStateSet>(FNFAStateCount);
    for (std::size_t v = 0; v < states.size(); ++v)
        if (FEmptyFrom[v + 1] > FEmptyFrom[v]) FBuild->HasEmpty->Include(static_cast<std::int32_t>(v));
}

// Once the index is released, its size no longer matches the NFA and the NFA's own lists are
// walked instead.
void TRE_DFA::Collect_Empty_Transition(TRE_NFAStateSet &s) const {
    const auto &states = NFA->StateList();
    const bool gathered = FEmptyFrom.size() == states.size() + 1;
    std::vector<std::int32_t> &stack = FClosureStack;
    stack.clear();
    // Members without empty moves add nothing: in a large NFA only the others are taken.
    if (gathered && FBuild && FBuild->HasEmpty) {
        CountWork(SetWords());
        s.ForEachMasked(*FBuild->HasEmpty, true, [&stack](std::int32_t i) { stack.push_back(i); });
    } else {
        s.ForEach([&stack](std::int32_t i) { stack.push_back(i); });
    }
    // Only states that are new to s are pushed, so each state is expanded at most once and cycles
    // of empty moves end.
    auto visit = [&s, &stack](std::int32_t to) {
        if (!s.Has(to)) {
            s.Include(to);
            stack.push_back(to);
        }
    };
    while (!stack.empty()) {
        const auto v = static_cast<std::size_t>(stack.back());
        stack.pop_back();
        CountWork(1 + (gathered ? FEmptyFrom[v + 1] - FEmptyFrom[v] : 0));
        if (gathered) {
            for (std::size_t k = FEmptyFrom[v]; k < FEmptyFrom[v + 1]; ++k) visit(FEmptyTo[k]);
        } else {
            for (const RE_NFANode_t *m = states[v]; m != nullptr; m = m->Next)
                if (IsEmptyClass(m->CharClass)) visit(m->TransitTo);
        }
    }
}

// FSetSlots is an open-addressed, linearly probed table that holds state index + 1, with 0 marking
// a free slot. While the table is empty, size() - 1 wraps around, but the lookup is then skipped
// and the growth branch below always runs.
RE_pDFAState_t TRE_DFA::Register_DFA_State(std::unique_ptr<TRE_NFAStateSet> &s) {
    assert(s != nullptr);
    const std::size_t h = s->Hash();
    std::size_t mask = FSetSlots.size() - 1;
    std::size_t slot = h & mask;
    if (!FSetSlots.empty())
        for (; FSetSlots[slot] != 0; slot = (slot + 1) & mask) {
            const std::size_t i = FSetSlots[slot] - 1;
            if (FSetHashes[i] == h && FStateList[i]->StateSet->Equals(*s)) return FStateList[i].get();
        }

    const std::size_t bytes = static_cast<std::size_t>(s->ByteCount());
    // Both limits are checked before anything is allocated for the new state.
    if (FStateList.size() >= Budget.DFAMaxStates || FSetBytes + bytes > Budget.DFAMaxSetBytes)
        RE_Raise(RE_ErrorKind::TooComplex);
    // Room first, so that nothing can fail once the state is made.
    const std::size_t count = FStateList.size() + 1;
    // The table is kept at most half full. It doubles from 16 until it holds 4 * count slots.
    // Example: count 9 needs 18 > 16 slots, so 16 grows through 32 to 64.
    if (2 * count > FSetSlots.size()) {
        std::size_t size = 16;
        while (size < 4 * count) size *= 2;
        std::vector<std::uint32_t> slots(size, 0);
        mask = slots.size() - 1;
        for (std::size_t i = 0; i < FSetHashes.size(); ++i) {
            std::size_t at = FSetHashes[i] & mask;
            while (slots[at] != 0) at = (at + 1) & mask;
            slots[at] = static_cast<std::uint32_t>(i + 1);
        }
        FSetSlots = std::move(slots);
        // The new state's slot is probed again, because the old one belonged to the smaller table.
        for (slot = h & mask; FSetSlots[slot] != 0;) slot = (slot + 1) & mask;
    }
    if (FSetHashes.capacity() < count) FSetHashes.reserve(2 * count);
    if (FStateList.capacity() < count) FStateList.reserve(2 * count);
    RE_DFAStateOwner_t state(&FStateStore.Add(), RE_DFAStateDelete(true));
    state->Number = static_cast<std::uint32_t>(FStateList.size());
    // A DFA state accepts when its NFA set contains the NFA's exit state.
    state->Accepted = s->Has(NFA->ExitState) ? RE_DFA_TRUE : RE_DFA_FALSE;
    state->StateSet = std::move(s);
    RE_pDFAState_t p = state.get();
    FStateList.push_back(std::move(state));
    FSetHashes.push_back(h);
    FSetSlots[slot] = static_cast<std::uint32_t>(count);
    FSetBytes += bytes;
    return p;
}

RE_pDFAState_t TRE_DFA::Fetch_Unvisited_D_state() {
    // States only ever become visited, and in registration order: everything before
    // the cursor is visited already.
    while (FNextUnvisited < FStateList.size() && FStateList[FNextUnvisited]->Visited != RE_DFA_FALSE)
        ++FNextUnvisited;
    return FNextUnvisited < FStateList.size() ? FStateList[FNextUnvisited].get() : nullptr;
}

// Gathers, class by class, the NFA states that D's members reach. Chain groups are handled a word
// at a time, and the other members move by move. When the classes overlap, they are cut into
// disjoint pieces.
RE_DFATransList_t TRE_DFA::Compute_Reachable_N_state(const RE_DFAState_t *D) const {
    assert(D->StateSet != nullptr);  // construction data not yet released
    const auto &states = NFA->StateList();
    constexpr std::size_t kScanLimit = 64;
    RE_DFATransList_t P;
    P.reserve(16);
    std::unordered_map<std::uint32_t, std::size_t> byClass;
    // The entry of P for a class, made when new.
    const auto entry = [&](RECharClass_t cc) -> std::size_t {
        const std::uint32_t key = RE_RangeKey(cc);
        // Few classes: a scan is cheapest; many: an index by class.
        std::size_t at = P.size();
        if (P.size() <= kScanLimit) {
            for (std::size_t k = 0; k < P.size(); ++k)
                if (P[k].CharClass == cc) {
                    at = k;
                    break;
                }
            CountWork(at == P.size() ? P.size() : at);
        } else {
            // The index is built only the first time P passes kScanLimit entries, from the entries
            // made so far.
            if (byClass.empty())
                for (std::size_t k = 0; k < P.size(); ++k) byClass.emplace(RE_RangeKey(P[k].CharClass), k);
            const auto found = byClass.find(key);
            if (found != byClass.end()) at = found->second;
        }
        if (at != P.size()) return at;
        CheckPendingSets(P.size() + 1);
        CountWork(SetWords());
        P.push_back({cc, std::make_unique<TRE_NFAStateSet>(FNFAStateCount)});
        if (!byClass.empty()) byClass.emplace(key, P.size() - 1);
        return P.size() - 1;
    };
    const TRE_NFAStateSet &set = *D->StateSet;
    for (const TChainGroup &g : FBuild->Chains) {
        CountWork(SetWords());
        if (!set.Intersects(*g.Members)) continue;
        for (const RECharClass_t &cc : g.Classes) {
            CountWork(SetWords());
            // A chain member v moves only to v - 1, so shifting the members of D that are in the
            // group down by one gives the targets of every class of the group at once.
            P[entry(cc)].ToNFAStateSet->IncludeMaskedShiftedDown(set, *g.Members);
        }
    }
    const auto walk = [&](std::int32_t i) {
        CountWork(1);
        for (const RE_NFANode_t *m = states[static_cast<std::size_t>(i)]; m != nullptr; m = m->Next) {
            CountWork(1);
            if (!IsEmptyClass(m->CharClass)) P[entry(m->CharClass)].ToNFAStateSet->Include(m->TransitTo);
        }
    };
    // Chain members were handled above, so only the members outside InChain are walked here.
    if (FBuild->InChain) set.ForEachMasked(*FBuild->InChain, false, walk);
    else set.ForEach(walk);

    // Overlapping classes: refine into disjoint pieces so that every character reaches
    // all the states it can reach.
    std::vector<RECharClass_t> &sorted = FBuild->Sorted;
    sorted.clear();
    for (const auto &t : P) sorted.push_back(t.CharClass);
    std::sort(sorted.begin(), sorted.end(),
              [](RECharClass_t a, RECharClass_t b) { return a.StartChar < b.StartChar; });
    bool overlap = false;
    for (std::size_t k = 1; k < sorted.size() && !overlap; ++k)
        overlap = sorted[k].StartChar <= sorted[k - 1].EndChar;
    if (!overlap) return P;

    // Cuts are placed at each start and at each end + 1. Each interval between two cuts takes the
    // union of the sets of the classes that cover it. Example: a-z to S1 and m-p to S2 give a-l to
    // S1, m-p to S1 and S2, and q-z to S1. The values are 32-bit so that end + 1 cannot wrap.
    std::vector<std::uint32_t> &cuts = FBuild->Cuts;
    cuts.clear();
    for (const auto &t : P) {
        cuts.push_back(t.CharClass.StartChar);
        cuts.push_back(std::uint32_t{t.CharClass.EndChar} + 1);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    RE_DFATransList_t pieces;
    pieces.reserve(cuts.size());
    std::vector<char> &cover = FBuild->Cover, &lastCover = FBuild->LastCover;
    cover.assign(P.size(), 0);
    lastCover.clear();
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const std::uint32_t lo = cuts[k];
        const std::uint32_t hi = cuts[k + 1] - 1;
        CountWork(P.size());
        bool any = false;
        for (std::size_t j = 0; j < P.size(); ++j) {
            cover[j] = P[j].CharClass.StartChar <= lo && P[j].CharClass.EndChar >= hi;
            any = any || cover[j];
        }
        // An interval covered by no class gets no piece, and it also breaks the joining of
        // neighbours below.
        if (!any) {
            lastCover.clear();
            continue;
        }
        // A piece right next to the previous one, with the same covering classes, extends that
        // piece instead of adding a new one.
        if (!pieces.empty() && cover == lastCover &&
            std::uint32_t{pieces.back().CharClass.EndChar} + 1 == lo) {
            pieces.back().CharClass.EndChar = static_cast<WChar_t>(hi);
            continue;
        }
        CheckPendingSets(pieces.size() + 1);
        CountWork(SetWords());
        RE_DFATransNode_t t{{static_cast<WChar_t>(lo), static_cast<WChar_t>(hi)},
                            std::make_unique<TRE_NFAStateSet>(FNFAStateCount)};
        for (std::size_t j = 0; j < P.size(); ++j)
            if (cover[j]) {
                CountWork(SetWords());
                t.ToNFAStateSet->IncludeAll(*P[j].ToNFAStateSet);
            }
        pieces.push_back(std::move(t));
        lastCover = cover;
    }
    return pieces;
}

// The count adds up across the whole construction, and each call site charges its own steps.
void TRE_DFA::CountWork(std::size_t steps) const {
    FWork += steps;
    if (FWork > Budget.DFAMaxWork) RE_Raise(RE_ErrorKind::TooComplex);
}

// The 64-bit words of one NFA set. Example: 100 states take 2 words.
std::size_t TRE_DFA::SetWords() const {
    return static_cast<std::size_t>(FNFAStateCount) / 64 + 1;
}

// The sets pending in one expansion are held to DFAMaxSetBytes on their own. Example: 1000 NFA
// states take 126 bytes a set, so at most 133152 sets fit in the default 16 MiB.
void TRE_DFA::CheckPendingSets(std::size_t count) const {
    const std::size_t bytes = static_cast<std::size_t>(FNFAStateCount) / 8 + 1;
    if (count > Budget.DFAMaxSetBytes / bytes) RE_Raise(RE_ErrorKind::TooComplex);
}

// The transition goes at the head of the list, so the lists come out in reverse order of insertion
// until they are sorted.
RE_pDFAStateSub_t TRE_DFA::AddTransition(RE_pDFAState_t state, RECharClass_t cc, RE_pDFAState_t to) {
    state->Next = &FSubs.Add({cc, to, state->Next});
    return state->Next;
}

// The sort is stable, so transitions with equal starts keep their relative order when the list is
// relinked.
void TRE_DFA::StateListSort() {
    std::vector<RE_pDFAStateSub_t> subs;
    for (const auto &state : FStateList) {
        subs.clear();
        for (RE_pDFAStateSub_t t = state->Next; t != nullptr; t = t->Next) subs.push_back(t);
        std::stable_sort(subs.begin(), subs.end(), [](RE_pDFAStateSub_t a, RE_pDFAStateSub_t b) {
            return a->CharClass.StartChar < b->CharClass.StartChar;
        });
        RE_pDFAStateSub_t next = nullptr;
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
            (*it)->Next = next;
            next = *it;
        }
        state->Next = next;
    }
}

// Walks from the initial state while each state has exactly one transition on a single code and
// does not accept. Reaching a state with no transitions makes the expression the plain string that
// was read. Example: "ab" gives SimpleRegExp "ab". For "ab*", the accepting state after 'a' ends
// the walk, so the expression is not simple. With no transitions at all, the string is empty.
void TRE_DFA::CheckIfRegExpIsSimple() {
    RegExpIsSimple = false;
    SimpleRegExp.clear();
    const RE_DFAState_t *D = pInitialState;
    // A chain visits each state at most once; a longer walk has met a cycle.
    for (std::size_t steps = 0; D != nullptr && steps <= FStateList.size(); ++steps) {
        const RE_DFAStateSub_t *t = D->Next;
        if (t == nullptr) {
            RegExpIsSimple = true;
            return;
        }
        // The string cannot spell a code with a zero byte (the zero ends it).
        if (t->Next != nullptr || t->CharClass.StartChar != t->CharClass.EndChar || D->Accepted != 0 ||
            (t->CharClass.StartChar & 0xFF) == 0)
            break;
        const WChar_t wc = t->CharClass.StartChar;  // as WCharToStr spells it
        if (IsCP932LeadByte(static_cast<unsigned char>(wc >> 8))) SimpleRegExp += static_cast<char>(wc >> 8);
        SimpleRegExp += static_cast<char>(wc & 0xFF);
        D = t->TransitTo;
    }
    SimpleRegExp.clear();
}

// Frees the NFA sets and repacks the transitions into one vector, each state's list kept in its
// order. The entries are first copied with their old links, and the links are then rewritten to
// point into the copy. If memory runs out, the transitions stay in FSubs.
void TRE_DFA::ReleaseConstructionData() noexcept {
    for (const auto &state : FStateList) state->StateSet.reset();
    FStateList.shrink_to_fit();
    // Transitions packed state by state, each list in its order.
    try {
        std::vector<RE_DFAStateSub_t> packed;
        packed.reserve(FSubs.size());
        for (const auto &state : FStateList)
            for (const RE_DFAStateSub_t *t = state->Next; t != nullptr; t = t->Next) packed.push_back(*t);
        std::size_t at = 0;
        for (const auto &state : FStateList) {
            RE_pDFAStateSub_t *link = &state->Next;
            for (; *link != nullptr; link = &(*link)->Next) {
                *link = &packed[at++];
            }
        }
        FPackedSubs = std::move(packed);
        FSubs.clear();
    } catch (const std::bad_alloc &) {
        // keep the transitions where they are
    }
    Release(FSetSlots);
    Release(FSetHashes);
    Release(FEmptyFrom);
    Release(FEmptyTo);
    Release(FClosureStack);
    FBuild.reset();
    FSetBytes = 0;
}

bool TRE_DFA::HoldsConstructionData() const noexcept {
    // Capacities are checked because Release gives the storage back, whereas clear() would keep
    // it.
    if (FSetSlots.capacity() != 0 || FSetHashes.capacity() != 0 || FSetBytes != 0 || FEmptyFrom.capacity() != 0 || FEmptyTo.capacity() != 0 ||
        FClosureStack.capacity() != 0 || FBuild)
        return true;
    for (const auto &state : FStateList)
        if (state->StateSet) return true;
    return false;
}

// The figure is an estimate: the per-set overhead and the pending table bytes are counted as fixed
// amounts.
std::size_t TRE_DFA::MemoryBytes() const noexcept {
    std::size_t bytes = sizeof(*this) + FStateList.capacity() * sizeof(void *) +
                        (FSubs.size() + FPackedSubs.capacity()) * sizeof(RE_DFAStateSub_t) + FRows.capacity() * sizeof(std::uint32_t) + FStatesById.capacity() * sizeof(RE_pDFAState_t) +
                        FAcceptedById.capacity() +
                        FClassBlocks.capacity() * sizeof(std::uint16_t) +
                        FWideMoves.capacity() * sizeof(RE_DFAWideMove_t) + FSetSlots.capacity() * sizeof(std::uint32_t) +
                        FSetHashes.capacity() * sizeof(std::size_t) +
                        FHints.Literal.capacity() + SimpleRegExp.capacity() + FPendingTableBytes +
                        (FClassMap ? sizeof(RE_DFAClassMap_t) : 0);
    for (const auto &state : FStateList) {
        bytes += sizeof(RE_DFAState_t);
        if (state->StateSet) bytes += sizeof(TRE_NFAStateSet) + static_cast<std::size_t>(state->StateSet->ByteCount()) + 8;
    }
    return bytes;
}

// A linear search over the states, giving -1 for a state that is not in the list.
int TRE_DFA::IndexOf(const RE_DFAState_t *state) const noexcept {
    for (std::size_t i = 0; i < FStateList.size(); ++i)
        if (FStateList[i].get() == state) return static_cast<int>(i);
    return -1;
}

// The containers are cleared but keep their storage. Resetting the cursor, the set bytes and the
// work count lets a later construction start from zero.
void TRE_DFA::DestroyStateList() {
    pInitialState = nullptr;
    FSetSlots.clear();
    FSetHashes.clear();
    FStateList.clear();
    FStateStore.clear();
    FSubs.clear();
    FPackedSubs.clear();
    FRows.clear();
    FStatesById.clear();
    FAcceptedById.clear();
    FClassBlocks.clear();
    FClassMap.reset();
    FWideMoves.clear();
    FNextUnvisited = 0;
    FSetBytes = 0;
    FWork = 0;
}
