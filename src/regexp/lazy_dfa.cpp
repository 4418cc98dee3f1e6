// The compiled program (flat NFA and its classes) and the cache of DFA states made from it.
#include "regexp/lazy_dfa.h"

#include <algorithm>
#include <map>
#include <utility>

// Lays the move lists out flat. State v's character moves are FMoves[FMovesFrom[v],
// FMovesFrom[v+1]) and its empty moves are FEmptyTo[FEmptyFrom[v], FEmptyFrom[v+1]). A move whose
// start code is RE_EMPTY_WCHAR counts as empty, and each list keeps the NFA's order.
TRE_Program::TRE_Program(const TRE_NFA &nfa) {
    const auto &states = nfa.StateList();
    FMovesFrom.assign(states.size() + 1, 0);
    FEmptyFrom.assign(states.size() + 1, 0);
    for (std::size_t v = 0; v < states.size(); ++v) {
        FMovesFrom[v] = static_cast<std::uint32_t>(FMoves.size());
        FEmptyFrom[v] = static_cast<std::uint32_t>(FEmptyTo.size());
        for (const RE_NFANode_t *m = states[v]; m != nullptr; m = m->Next) {
            if (m->CharClass.StartChar == RE_EMPTY_WCHAR) FEmptyTo.push_back(m->TransitTo);
            else FMoves.push_back({m->CharClass.StartChar, m->CharClass.EndChar, m->TransitTo});
        }
    }
    FMovesFrom[states.size()] = static_cast<std::uint32_t>(FMoves.size());
    FEmptyFrom[states.size()] = static_cast<std::uint32_t>(FEmptyTo.size());
    FMoves.shrink_to_fit();
    FEmptyTo.shrink_to_fit();
    FEntry = nfa.EntryState;
    FExit = nfa.ExitState;
    FHasLHead = nfa.HasLHead;
    FHasLTail = nfa.HasLTail;
    FLHead = nfa.LHeadWChar;
    FLTail = nfa.LTailWChar;
    BuildClasses();
}

std::shared_ptr<const TRE_Program> TRE_Program::ReversedFromTails(const TRE_NFA &nfa) {
    // Line-head moves cannot be met when reading back from a line end, so no reversal is offered.
    if (nfa.HasLHead) return nullptr;
    const auto &states = nfa.StateList();
    const std::size_t n = states.size();
    const auto covers = [](const RECharClass_t &cc, WChar_t wc) { return cc.StartChar <= wc && wc <= cc.EndChar; };
    const auto isEmpty = [](const RECharClass_t &cc) { return cc.StartChar == RE_EMPTY_WCHAR; };
    // A move on real characters (anything but the line-tail code alone).
    const auto isChar = [&](const RECharClass_t &cc) {
        return !isEmpty(cc) && !(cc.StartChar == nfa.LTailWChar && cc.EndChar == nfa.LTailWChar);
    };

    // Every match must end with a line-tail move: the exit is out of reach otherwise.
    std::vector<std::uint8_t> seen(n, 0);
    // Walks from the entry over empty and character moves only, so the states found are those
    // reachable before any line tail. A character move among them on the line-head code, LF or CR
    // also rules the reversal out.
    std::vector<std::int32_t> todo{nfa.EntryState};
    seen[static_cast<std::size_t>(nfa.EntryState)] = 1;
    while (!todo.empty()) {
        const std::int32_t v = todo.back();
        todo.pop_back();
        if (v == nfa.ExitState) return nullptr;
        for (const RE_NFANode_t *m = states[static_cast<std::size_t>(v)]; m != nullptr; m = m->Next) {
            if (isChar(m->CharClass) && (covers(m->CharClass, nfa.LHeadWChar) || covers(m->CharClass, 10) ||
                                         covers(m->CharClass, 13)))
                return nullptr;
            if ((isEmpty(m->CharClass) || isChar(m->CharClass)) && !seen[static_cast<std::size_t>(m->TransitTo)]) {
                seen[static_cast<std::size_t>(m->TransitTo)] = 1;
                todo.push_back(m->TransitTo);
            }
        }
    }

    // Nothing but line tails and empty moves may follow a line tail: where the tail is a
    // line feed read like any code (the line grep), a match could go on past it.
    std::fill(seen.begin(), seen.end(), 0);
    // Seeds the walk with the targets of every line-tail move in the NFA, whether reachable or
    // not.
    for (std::size_t v = 0; v < n; ++v)
        for (const RE_NFANode_t *m = states[v]; m != nullptr; m = m->Next)
            if (!isEmpty(m->CharClass) && !isChar(m->CharClass) && !seen[static_cast<std::size_t>(m->TransitTo)]) {
                seen[static_cast<std::size_t>(m->TransitTo)] = 1;
                todo.push_back(m->TransitTo);
            }
    while (!todo.empty()) {
        const std::int32_t v = todo.back();
        todo.pop_back();
        for (const RE_NFANode_t *m = states[static_cast<std::size_t>(v)]; m != nullptr; m = m->Next) {
            if (isChar(m->CharClass)) return nullptr;
            if (!seen[static_cast<std::size_t>(m->TransitTo)]) {
                seen[static_cast<std::size_t>(m->TransitTo)] = 1;
                todo.push_back(m->TransitTo);
            }
        }
    }

    // State n is the new entry.
    std::vector<std::vector<Move>> moves(n + 1);
    std::vector<std::vector<std::int32_t>> empties(n + 1);
    for (std::size_t v = 0; v < n; ++v)
        for (const RE_NFANode_t *m = states[v]; m != nullptr; m = m->Next) {
            const RECharClass_t &cc = m->CharClass;
            const auto to = static_cast<std::size_t>(m->TransitTo);
            if (isEmpty(cc)) {
                empties[to].push_back(static_cast<std::int32_t>(v));
                continue;
            }
            if (!isChar(cc)) {
                empties[n].push_back(static_cast<std::int32_t>(v));
                continue;
            }
            // Unlike the first pass, this covers every state, and a range that holds the line-tail
            // code among other codes counts as a character move, so it is caught here.
            if (covers(cc, nfa.LHeadWChar) || covers(cc, nfa.LTailWChar) || covers(cc, 10) || covers(cc, 13))
                return nullptr;
            moves[to].push_back({cc.StartChar, cc.EndChar, static_cast<std::int32_t>(v)});
        }
    // Built through the private default constructor. FHasLHead and FHasLTail keep their false
    // defaults, since the reversed program has no move of either kind left.
    std::shared_ptr<TRE_Program> p(new TRE_Program());
    p->FMovesFrom.assign(n + 2, 0);
    p->FEmptyFrom.assign(n + 2, 0);
    for (std::size_t v = 0; v <= n; ++v) {
        p->FMovesFrom[v] = static_cast<std::uint32_t>(p->FMoves.size());
        p->FEmptyFrom[v] = static_cast<std::uint32_t>(p->FEmptyTo.size());
        p->FMoves.insert(p->FMoves.end(), moves[v].begin(), moves[v].end());
        p->FEmptyTo.insert(p->FEmptyTo.end(), empties[v].begin(), empties[v].end());
    }
    p->FMovesFrom[n + 1] = static_cast<std::uint32_t>(p->FMoves.size());
    p->FEmptyFrom[n + 1] = static_cast<std::uint32_t>(p->FEmptyTo.size());
    p->FEntry = static_cast<std::int32_t>(n);
    // Acceptance is reaching the original entry, where a forward match would have begun.
    p->FExit = nfa.EntryState;
    p->FLHead = nfa.LHeadWChar;
    p->FLTail = nfa.LTailWChar;
    p->BuildClasses();
    return p;
}

// Ranges whose moves are the same (same source and target states) act as one; the code
// space is cut at every range boundary, and pieces covered by the same such groups of
// ranges form one class.
void TRE_Program::BuildClasses() {
    // Each character move is labelled with its range, packed as start << 16 | end (the cuts below
    // unpack it that way), and with its source and target.
    struct Labelled {
        std::uint32_t key;  // the range
        std::uint64_t move; // from << 32 | to
    };
    std::vector<Labelled> moves;
    moves.reserve(FMoves.size());
    for (std::size_t v = 0; v + 1 < FMovesFrom.size(); ++v)
        for (std::uint32_t k = FMovesFrom[v]; k < FMovesFrom[v + 1]; ++k)
            moves.push_back({RE_RangeKey({FMoves[k].StartChar, FMoves[k].EndChar}),
                             std::uint64_t{static_cast<std::uint32_t>(v)} << 32 | static_cast<std::uint32_t>(FMoves[k].To)});
    // Sorting by range, then by move, puts each range's moves together in a fixed order, so any
    // two ranges with the same moves get identical deduplicated lists.
    std::sort(moves.begin(), moves.end(), [](const Labelled &a, const Labelled &b) {
        return a.key != b.key ? a.key < b.key : a.move < b.move;
    });
    std::vector<std::uint32_t> ranges;      // distinct ranges
    std::vector<std::uint32_t> groupOf;     // group of each distinct range
    std::map<std::vector<std::uint64_t>, std::uint32_t> groups;
    for (std::size_t i = 0; i < moves.size();) {
        std::size_t j = i;
        std::vector<std::uint64_t> list;
        for (; j < moves.size() && moves[j].key == moves[i].key; ++j)
            if (list.empty() || list.back() != moves[j].move) list.push_back(moves[j].move);
        ranges.push_back(moves[i].key);
        // A list seen before returns its existing group; a new one takes the next number, which is
        // the map's size before insertion.
        groupOf.push_back(groups.emplace(std::move(list), static_cast<std::uint32_t>(groups.size())).first->second);
        i = j;
    }

    // Every range start and every range end plus one is a cut, and with 0 and 0x10000 the cuts
    // split the 16-bit code space into pieces that no range boundary crosses. For the single range
    // 0x61..0x7A the pieces are [0,0x61), [0x61,0x7B) and [0x7B,0x10000).
    std::vector<std::uint32_t> cuts{0, 0x10000};
    for (std::uint32_t r : ranges) {
        cuts.push_back(r >> 16);
        cuts.push_back((r & 0xFFFFu) + 1);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const std::size_t nPieces = cuts.size() - 1;
    std::vector<std::vector<std::uint32_t>> cover(nPieces);
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        const std::uint32_t lo = ranges[r] >> 16, hi = ranges[r] & 0xFFFFu;
        // Each range's start is itself a cut, so lower_bound lands on its first piece, and the
        // loop runs through every piece that starts at or before the range's end.
        for (auto k = static_cast<std::size_t>(std::lower_bound(cuts.begin(), cuts.end(), lo) - cuts.begin());
             k < nPieces && cuts[k] <= hi; ++k)
            cover[k].push_back(groupOf[r]);
    }
    std::map<std::vector<std::uint32_t>, std::uint32_t> classes;
    std::vector<std::uint32_t> classOfPiece(nPieces);
    // Pieces with the same set of groups share a class. Classes are numbered in code order of
    // their first piece, whose start code becomes the class's representative. In the single-range
    // example the two outer pieces both have no groups, which gives two classes, with codes 0 and
    // 0x61.
    for (std::size_t k = 0; k < nPieces; ++k) {
        std::vector<std::uint32_t> &c = cover[k];
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        const auto found = classes.emplace(std::move(c), static_cast<std::uint32_t>(FClassCode.size()));
        if (found.second) FClassCode.push_back(static_cast<WChar_t>(cuts[k]));
        classOfPiece[k] = found.first->second;
    }
    FClassCode.shrink_to_fit();

    // Blocks of 256 class numbers by high byte: one for each high byte with a cut inside,
    // one for each class that fills a whole high byte.
    std::vector<std::uint16_t> uniformBlock(FClassCode.size(), 0xFFFF);
    std::uint16_t blocks = 0;
    for (std::uint32_t hi = 0, k = 0; hi < 256; ++hi) {
        while (cuts[k + 1] <= hi << 8) ++k;
        // When the piece reaches past the high byte's last code, all 256 codes share one class and
        // reuse that class's uniform block. In the example, high byte 0 gets its own block and
        // high bytes 1 to 255 share one block of class 0, 512 entries in all.
        if (cuts[k + 1] >= (hi + 1) << 8) {
            std::uint16_t &b = uniformBlock[classOfPiece[k]];
            if (b == 0xFFFF) {
                b = blocks++;
                FClassBlocks.insert(FClassBlocks.end(), 256, classOfPiece[k]);
            }
            FBlock[hi] = b;
            continue;
        }
        FBlock[hi] = blocks++;
        for (std::uint32_t wc = hi << 8, j = k; wc < (hi + 1) << 8; ++wc) {
            while (cuts[j + 1] <= wc) ++j;
            FClassBlocks.push_back(classOfPiece[j]);
        }
    }
    FClassBlocks.shrink_to_fit();
}

// Marks are generation stamps, so a call needn't clear them: a state counts as seen when its mark
// equals the current stamp. The marks are reset when the scratch was sized for another program or
// when the stamp wraps to zero.
void TRE_Program::Close(std::vector<std::int32_t> &s, TCloseScratch &x) const {
    const std::size_t n = FMovesFrom.size() - 1;
    if (x.Mark.size() != n) {
        x.Mark.assign(n, 0);
        x.Stamp = 0;
    }
    if (++x.Stamp == 0) {
        std::fill(x.Mark.begin(), x.Mark.end(), 0);
        x.Stamp = 1;
    }
    std::vector<std::int32_t> &todo = x.Todo;
    todo.clear();
    for (std::int32_t v : s)
        if (x.Mark[static_cast<std::size_t>(v)] != x.Stamp) {
            x.Mark[static_cast<std::size_t>(v)] = x.Stamp;
            todo.push_back(v);
        }
    s.clear();
    while (!todo.empty()) {
        const auto v = static_cast<std::size_t>(todo.back());
        todo.pop_back();
        // States with only empty moves are passed through but not kept, since they add no move to
        // a DFA state. The exit is kept so that acceptance can be read off the set.
        if (FMovesFrom[v + 1] > FMovesFrom[v] || static_cast<std::int32_t>(v) == FExit)
            s.push_back(static_cast<std::int32_t>(v));
        for (std::uint32_t k = FEmptyFrom[v]; k < FEmptyFrom[v + 1]; ++k) {
            const auto to = static_cast<std::size_t>(FEmptyTo[k]);
            if (x.Mark[to] != x.Stamp) {
                x.Mark[to] = x.Stamp;
                todo.push_back(FEmptyTo[k]);
            }
        }
    }
    // Sorted so that equal sets compare equal in Intern and the exit can be found by binary
    // search.
    std::sort(s.begin(), s.end());
}

void TRE_Program::Step(const std::vector<std::int32_t> &s, WChar_t wc, std::vector<std::int32_t> &out) const {
    for (std::int32_t v : s)
        for (const Move *m = MovesBegin(v), *end = MovesEnd(v); m != end; ++m)
            if (m->StartChar <= wc && wc <= m->EndChar) out.push_back(m->To);
}

bool TRE_Program::MovesOn(std::int32_t v, WChar_t wc) const noexcept {
    for (const Move *m = MovesBegin(v), *end = MovesEnd(v); m != end; ++m)
        if (m->StartChar <= wc && wc <= m->EndChar) return true;
    return false;
}

std::size_t TRE_Program::MemoryBytes() const noexcept {
    return sizeof(*this) + FMovesFrom.capacity() * sizeof(std::uint32_t) + FMoves.capacity() * sizeof(Move) +
           FEmptyFrom.capacity() * sizeof(std::uint32_t) + FEmptyTo.capacity() * sizeof(std::int32_t) +
           FClassBlocks.capacity() * sizeof(std::uint32_t) + FClassCode.capacity() * sizeof(WChar_t);
}

TRE_LazyDFA::TRE_LazyDFA(const TRE_Program &program, std::size_t capacityBytes)
    : FProgram(program), FCapacity(capacityBytes), FClasses(program.ClassCount()) {
    // The start state is made at once, so the cache always holds it (kMinStates).
    Start();
}

TRE_LazyDFA::Id TRE_LazyDFA::Start() {
    if (FStart == None) {
        FWork.assign(1, FProgram.Entry());
        FProgram.Close(FWork, FScratch);
        FStart = Intern(FWork);
    }
    return FStart;
}

namespace {

// A 64-bit xor-multiply hash over the state numbers, mixed with the set's size. Collisions are
// settled in Intern by comparing whole sets.
std::uint64_t HashSet(const std::vector<std::int32_t> &set) {
    std::uint64_t h = 0xCBF29CE484222325u;
    for (std::int32_t v : set) h = (h ^ static_cast<std::uint32_t>(v)) * 0x100000001B3u;
    return h ^ set.size();
}

}  // namespace

TRE_LazyDFA::Id TRE_LazyDFA::Intern(const std::vector<std::int32_t> &set) {
    const std::uint64_t h = HashSet(set);
    const auto range = FIndex.equal_range(h);
    for (auto it = range.first; it != range.second; ++it)
        if (FSets[it->second - 1] == set) return it->second;
    // A new state takes the next id (its index plus one). It also gets an acceptance flag, set
    // when the sorted set holds the exit, and a row of FClasses entries, all unknown.
    FSets.push_back(set);
    FAccepted.push_back(std::binary_search(set.begin(), set.end(), FProgram.Exit()) ? 1 : 0);
    FRows.resize(FRows.size() + FClasses, kUnknown);
    const auto id = static_cast<Id>(FSets.size());
    FIndex.emplace(h, id);
    // An estimate of the state's cost: its set, its row and a fixed 96 for overhead. A set of 4
    // NFA states with 3 classes counts 16 + 12 + 96 = 124 bytes.
    FBytes += set.size() * sizeof(std::int32_t) + FClasses * sizeof(Id) + 96;
    return id;
}

TRE_LazyDFA::Id TRE_LazyDFA::Compute(Id s, WChar_t wc) {
    FWork.clear();
    FProgram.Step(FSets[s - 1], wc, FWork);
    Id t = None;
    // A step on wc that reaches no state, or that closes to an empty set, leaves t as None. That
    // dead move is cached like any other.
    if (!FWork.empty()) {
        FProgram.Close(FWork, FScratch);
        if (!FWork.empty()) t = Intern(FWork);
    }
    // Written after Intern, which grows FRows. The entry then answers Next for every code in wc's
    // class.
    FRows[(std::size_t{s} - 1) * FClasses + FProgram.ClassOf(wc)] = t;
    return t;
}

TRE_LazyDFA::Id TRE_LazyDFA::Hold(Id s) {
    if (!Full()) return s;
    // The set is copied before Clear drops it and is then interned again, so the returned id may
    // differ from s.
    std::vector<std::int32_t> set = FSets[s - 1];
    Clear();
    return Intern(set);
}

void TRE_LazyDFA::Clear() {
    FSets.clear();
    FAccepted.clear();
    FRows.clear();
    FIndex.clear();
    FBytes = 0;
    FStart = None;
    ++FClears;
    // The start state is made again at once, so it is id 1 after every clear. FClears lets the
    // searcher tell how often the cache has thrashed.
    Start();
}

std::size_t TRE_LazyDFA::MemoryBytes() const noexcept {
    return sizeof(*this) + FBytes + FRows.capacity() * sizeof(Id) + FSets.capacity() * sizeof(FSets[0]);
}
