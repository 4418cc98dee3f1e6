// Leftmost-longest search over DFA states made on demand, and the NFA simulation it falls
// back to. Both advance the attempts of every start position together, one character at
// a time: two attempts in the same state (the same DFA state, or the same NFA state) at
// the same place have the same future, so only the one that began earlier is kept. Line
// heads and tails follow the match core: a head attempt begins after LF (and at the text's
// start for EXHead), a tail is taken before the line-end character and at the terminator.
#include <algorithm>
#include <utility>

#include "regexp/lazy_dfa.h"
#include "regexp/tail_scan.h"

namespace {

// The best match offered so far: leftmost, then longest.
struct TBest {
    // Offer keeps the new match only when nothing is held yet, when it starts earlier, or when it
    // starts at the same place and ends later. Offering (5,8), then (3,4), then (3,6) leaves
    // (3,6).
    const char *Start = nullptr;
    const char *End = nullptr;
    void Offer(const char *s, const char *e) noexcept {
        if (Start == nullptr || s < Start || (s == Start && e > End)) {
            Start = s;
            End = e;
        }
    }
};

}  // namespace

TRE_LazySearcher::TRE_LazySearcher(std::shared_ptr<const TRE_Program> program, const TRE_Budget &budget)
    : FProgram(std::move(program)), FBudget(budget), FDFA(*FProgram, budget.LazyCacheBytes) {}

void TRE_LazySearcher::Search(const char *text, TRE_SearchKind kind, int lineEnd, const char *&pStart,
                              const char *&pEnd) {
    // Cleared first, because SearchByDFA sets it only when it yields.
    FYielded = false;
    // A DFA search that yields returns no match and does not fall back. Only a thrashing cache
    // (false) makes the NFA simulation search the whole text again.
    if (SearchByDFA(text, kind, lineEnd, pStart, pEnd) || FYielded) return;
    ++FFallbacks;
    SearchByNFA(text, kind, lineEnd, pStart, pEnd);
}

TRE_LazyDFA::Id TRE_LazySearcher::Hold(TRE_LazyDFA::Id s) { return FDFA.Hold(s); }

bool TRE_LazySearcher::SearchByDFA(const char *text, TRE_SearchKind kind, int lineEnd, const char *&pStart,
                                   const char *&pEnd) {
    using Id = TRE_LazyDFA::Id;
    using Walk = TWalk;
    pStart = pEnd = nullptr;
    const TRE_Program &program = *FProgram;
    TRE_LazyDFA &dfa = FDFA;
    const bool ex = kind != TRE_SearchKind::Std;
    const WChar_t lineTail = program.LTailWChar();
    Id initial = dfa.Start();
    // For Std on an empty text, the only candidate is the empty match at its start.
    if (!ex && *text == '\0') {
        if (dfa.Accepted(initial)) pStart = pEnd = text;
        return true;
    }
    const bool hasLHead = ex && program.HasLHead();
    // The state reached from the start on the line-head code, or None when the expression has no
    // such move. It seeds the attempts that begin at line heads.
    Id head = hasLHead ? dfa.Next(initial, program.LHeadWChar()) : TRE_LazyDFA::None;
    // When the start can take a line tail, an empty match at the terminator counts (see the
    // tailRule branch below).
    const bool tailRule = ex && program.HasLTail() && dfa.Next(initial, lineTail) != TRE_LazyDFA::None;

    std::vector<Walk> &cur = FCur, &nxt = FNext;
    cur.clear();
    std::vector<std::uint32_t> &seen = FSeen;
    std::uint32_t stamp = 0;
    // seen[id] == stamp marks a DFA state already taken in this step. Walks are stepped in order
    // of their start, so the earliest attempt claims each state.
    std::fill(seen.begin(), seen.end(), 0);
    TBest best;
    const std::size_t clearsBefore = dfa.Clears();
    const char *lastClear = text;
    const char *q = text;
    bool lineHead = kind == TRE_SearchKind::EXHead;
    TRE_StepMeter meter;
    for (;;) {
        if (YieldToTails && meter.Over(cur.size())) {
            FYielded = true;
            return true;
        }
        // Gives up (false) when the cache has been cleared at least LazyMinClears times in this
        // search and fewer than LazyMinBytesPerState bytes per held state were read since the last
        // clear.
        if (dfa.Full()) {
            // Cleared too often for the text read since: the NFA simulation does better.
            if (dfa.Clears() - clearsBefore >= FBudget.LazyMinClears &&
                static_cast<std::size_t>(q - lastClear) < FBudget.LazyMinBytesPerState * dfa.StateCount())
                return false;
            lastClear = q;
            // The NFA sets of every live walk and of the head state are copied out before Clear
            // and then interned again, so each walk keeps its place under a new id. The head set
            // goes in last and comes out first.
            std::vector<std::vector<std::int32_t>> sets;
            sets.reserve(cur.size() + 1);
            for (const Walk &w : cur) sets.push_back(dfa.Set(w.State));
            if (head != TRE_LazyDFA::None) sets.push_back(dfa.Set(head));
            dfa.Clear();
            initial = dfa.Start();
            if (head != TRE_LazyDFA::None) {
                head = dfa.Intern(sets.back());
                sets.pop_back();
            }
            for (std::size_t i = 0; i < cur.size(); ++i) cur[i].State = dfa.Intern(sets[i]);
        }
        const char *next = q;
        const WChar_t wc = PCharReadWChar(next);
        // PCharReadWChar leaves next unmoved only at the terminator.
        const bool ended = next == q;
        const bool tailHere = ex && (ended || wc == lineEnd);
        if (++stamp == 0) {
            std::fill(seen.begin(), seen.end(), 0);
            stamp = 1;
        }
        nxt.clear();
        // Offers [start, q) when the state accepts or can take the line tail here. It then moves
        // on wc, dropping dead moves and states that an earlier attempt already holds.
        const auto step = [&](const char *start, Id state) {
            if (dfa.Accepted(state) || (tailHere && dfa.Next(state, lineTail) != TRE_LazyDFA::None))
                best.Offer(start, q);
            if (ended) return;
            const Id to = dfa.Next(state, wc);
            if (to == TRE_LazyDFA::None) return;
            if (seen.size() <= to) seen.resize(std::size_t{to} * 2 + 16, 0);
            if (seen[to] == stamp) return;
            seen[to] = stamp;
            nxt.push_back({start, to});
        };
        for (const Walk &w : cur) step(w.Start, w.State);
        // New attempts begin only while no match is known. They are stepped after the carried
        // walks, so they lose any tie on a state.
        if (best.Start == nullptr) {
            if (!ended) {
                step(q, initial);
                if (lineHead && head != TRE_LazyDFA::None) step(q, head);
            } else if (ex) {
                // At the terminator, new attempts matter only for empty matches at a line head:
                // step offers a match and returns without moving. Otherwise an empty match can
                // come only from tailRule.
                if ((q == text && kind == TRE_SearchKind::EXHead) || (lineHead && hasLHead)) {
                    step(q, initial);
                    if (head != TRE_LazyDFA::None) step(q, head);
                } else if (tailRule) {
                    best.Offer(q, q);
                }
            }
        }
        if (best.Start != nullptr)  // later starts can no longer win
            while (!nxt.empty() && nxt.back().Start > best.Start) nxt.pop_back();
        cur.swap(nxt);
        // Stops at the terminator, or when a match is known and no walk can extend or beat it.
        // With no match and no walks left, the scan goes on to try later starts.
        if (ended || (cur.empty() && best.Start != nullptr)) break;
        // The next position is a line head when this character was LF (10).
        lineHead = wc == 10;
        q = next;
    }
    pStart = best.Start;
    pEnd = best.End;
    return true;
}

void TRE_LazySearcher::SearchByNFA(const char *text, TRE_SearchKind kind, int lineEnd, const char *&pStart,
                                   const char *&pEnd) {
    pStart = pEnd = nullptr;
    const TRE_Program &program = *FProgram;
    const bool ex = kind != TRE_SearchKind::Std;
    const WChar_t lineTail = program.LTailWChar();
    const std::int32_t exitState = program.Exit();
    TRE_Program::TCloseScratch &scratch = FScratch;

    // The entry's closure plays the part of the DFA start state, and head and tailRule are derived
    // from it as in SearchByDFA.
    std::vector<std::int32_t> &initial = FInitial;
    initial.assign(1, program.Entry());
    program.Close(initial, scratch);
    const bool initialAccepted = std::binary_search(initial.begin(), initial.end(), exitState);
    if (!ex && *text == '\0') {
        if (initialAccepted) pStart = pEnd = text;
        return;
    }
    const bool hasLHead = ex && program.HasLHead();
    std::vector<std::int32_t> &head = FHead;
    head.clear();
    if (hasLHead) {
        program.Step(initial, program.LHeadWChar(), head);
        if (!head.empty()) program.Close(head, scratch);
    }
    bool initialTail = false;
    for (std::int32_t v : initial) initialTail = initialTail || program.MovesOn(v, lineTail);
    const bool tailRule = ex && program.HasLTail() && initialTail;

    // Threads in order of their start; one per NFA state, the earliest.
    std::vector<TWalk> &cur = FCur, &stand = FStand, &nxt = FNext;
    cur.clear();
    std::vector<std::int32_t> &targets = FTargets;
    const std::size_t n = static_cast<std::size_t>(program.StateCount());
    std::vector<std::uint32_t> &taken = FSeen;
    taken.assign(n, 0);
    std::uint32_t takenStamp = 0;
    const auto newStamp = [&]() {
        if (++takenStamp == 0) {
            std::fill(taken.begin(), taken.end(), 0);
            takenStamp = 1;
        }
    };
    // Only the first thread to reach a state in a stage is kept, so the order of calls decides
    // priority.
    const auto add = [&](std::vector<TWalk> &to, std::int32_t v, const char *start) {
        if (taken[static_cast<std::size_t>(v)] == takenStamp) return;
        taken[static_cast<std::size_t>(v)] = takenStamp;
        to.push_back({start, static_cast<std::uint32_t>(v)});
    };
    TBest best;
    const char *q = text;
    bool lineHead = kind == TRE_SearchKind::EXHead;
    TRE_StepMeter meter;
    for (;;) {
        if (YieldToTails && meter.Over(cur.size())) {
            FYielded = true;
            pStart = pEnd = nullptr;
            return;
        }
        const char *next = q;
        const WChar_t wc = PCharReadWChar(next);
        const bool ended = next == q;
        const bool tailHere = ex && (ended || wc == lineEnd);
        // The threads standing here: those carried on, then those beginning here.
        newStamp();
        stand.clear();
        for (const TWalk &t : cur) add(stand, static_cast<std::int32_t>(t.State), t.Start);
        if (best.Start == nullptr) {
            bool starts = !ended;
            bool heads = !ended && lineHead;
            if (ended && ex) {
                // As in SearchByDFA, attempts at the terminator exist only to offer empty matches
                // at a line head.
                if ((q == text && kind == TRE_SearchKind::EXHead) || (lineHead && hasLHead)) starts = heads = true;
                else if (tailRule) best.Offer(q, q);
            }
            if (starts)
                for (std::int32_t v : initial) add(stand, v, q);
            if (heads)
                for (std::int32_t v : head) add(stand, v, q);
        }
        for (const TWalk &t : stand) {
            const auto v = static_cast<std::int32_t>(t.State);
            // A thread accepts when it stands on the exit or can take the line tail before the
            // line end.
            if (v == exitState || (tailHere && program.MovesOn(v, lineTail))) best.Offer(t.Start, q);
        }
        if (ended) break;
        newStamp();
        nxt.clear();
        for (const TWalk &t : stand) {
            // stand is in start order (carried threads first, then those starting at q), so once
            // one thread starts after the match, every later one does too.
            if (best.Start != nullptr && t.Start > best.Start) break;
            targets.clear();
            const auto v = static_cast<std::int32_t>(t.State);
            for (const TRE_Program::Move *m = program.MovesBegin(v), *e = program.MovesEnd(v); m != e; ++m)
                if (m->StartChar <= wc && wc <= m->EndChar) targets.push_back(m->To);
            if (targets.empty()) continue;
            // Each thread's targets are closed separately so they keep its start, and add drops
            // states that an earlier thread already reached.
            program.Close(targets, scratch);
            for (std::int32_t v : targets) add(nxt, v, t.Start);
        }
        cur.swap(nxt);
        // Ends once a match is known and no thread is left. With no match known, the scan goes on
        // to later starts.
        if (cur.empty() && best.Start != nullptr) break;
        lineHead = wc == 10;
        q = next;
    }
    pStart = best.Start;
    pEnd = best.End;
}
