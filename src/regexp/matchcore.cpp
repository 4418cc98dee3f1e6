// Leftmost-longest matching over the current DFA.
//
// A search advances the walks of every start position together, one character at a
// time, so that no stretch of text is read twice: two walks standing in the same state
// at the same place have the same future, and only the one that began earlier can
// still give the leftmost match, so the later one is dropped there (keeping what it has
// already matched). At most one walk per DFA state is alive, and none begins once a
// match is known. Where no walk is alive, the search skips ahead (TSkipper): to the line
// of the next character every match holds, to the next byte or string that can begin a
// match; a plain string is found with strstr. A skip lands on a byte, and the parity of
// the lead-byte-range bytes before it tells whether it begins a character.
//
// Every walk ends at the terminator: the terminator is the end of the text, never a
// character, so a DFA with a move on code 0 cannot keep a walk standing on it.
//
// An expression whose DFA is made on demand is searched by its TRE_LazySearcher, with
// the same rules.
//
// Walks of different starts can stay apart for long (5,000 '.' then '$' keeps 5,000 of
// them alive), which makes a search quadratic. When an expression whose matches all end
// at a line end costs many walk steps per character, the search starts again backwards
// from each line end (TRE_TailScanner), which finds the same match.
#include "regexp/matchcore.h"

#include <cstring>
#include <memory>

#include "regexp/dfa.h"
#include "regexp/lazy_dfa.h"
#include "regexp/tail_scan.h"

namespace {

using cp932::BeginsChar;

// How a search steps its walks. Through the DFA's table: a walk's state is its number
// there, and a move is one index into a compact array of numbers.
class TTableSteps {
public:
    using Id = std::uint32_t;
    static constexpr Id None = 0;
    explicit TTableSteps(const RE_DFATable_t &t) : FT(t) {}
    Id Of(RE_pDFAState_t s) const noexcept { return s == nullptr ? 0 : s->Number + 1; }
    RE_pDFAState_t State(Id id) const noexcept { return FT.States[id]; }
    bool Accepted(Id id) const noexcept { return FT.Accepted[id] != 0; }
    std::uint32_t Key(Id id) const noexcept { return id; }
    // Moves on the character set last.
    void Set(WChar_t wc) noexcept { FClass = FT.ClassMap->Of(wc); }
    Id Move(Id id) const noexcept { return FT.Rows[(id - 1) * FT.Classes + FClass]; }

private:
    const RE_DFATable_t FT;  // a copy: its fields stay in registers
    std::size_t FClass = 0;
};

// Through the states themselves, for DFAs too large for a table.
class TStateSteps {
public:
    using Id = RE_pDFAState_t;
    static constexpr Id None = nullptr;
    Id Of(RE_pDFAState_t s) const noexcept { return s; }
    RE_pDFAState_t State(Id id) const noexcept { return id; }
    bool Accepted(Id id) const noexcept { return id->Accepted != 0; }
    std::uint32_t Key(Id id) const noexcept { return id->Number + 1; }
    void Set(WChar_t wc) noexcept { FWc = wc; }
    Id Move(Id id) const noexcept { return RE_NextDFAState(id, FWc); }

private:
    WChar_t FWc = 0;
};

// A walk begun at Start, standing in State; End is where it last accepted, or null.
template <typename Id>
struct TWalk {
    const char *Start;
    Id State;
    const char *End;
};

// Advances a few walks while no walk accepts, none has accepted before, and the walks
// stay few: the general loop with nothing to note. Walks that die or meet an earlier
// one are dropped, a walk beginning at each character is added unless it dies at once
// or meets one. Returns where it stopped; n becomes the new number of walks.
constexpr std::size_t kFewWalks = 4;
template <typename TSteps>
const char *AdvanceFewWalks(TSteps &steps, const char *q, typename TSteps::Id initial,
                            TWalk<typename TSteps::Id> *walks, std::size_t &n) noexcept {
    using Id = typename TSteps::Id;
    TWalk<Id> bufA[kFewWalks], bufB[kFewWalks];
    TWalk<Id> *cur = bufA, *next = bufB;
    std::size_t count = n;
    for (std::size_t k = 0; k < count; ++k) cur[k] = walks[k];
    // The usual shapes first: one walk that every new walk joins or outlives not at all;
    // two walks where the later joins the earlier and a new one takes its place (x+).
    if (count == 1) {
        for (Id s0 = cur[0].State; !steps.Accepted(s0);) {
            const char *p = q;
            const WChar_t c = PCharReadWChar(p);
            if (p == q) break;
            steps.Set(c);
            const Id n0 = steps.Move(s0), f = steps.Move(initial);
            if (n0 == TSteps::None || (f != TSteps::None && f != n0)) break;
            cur[0].State = s0 = n0;
            q = p;
        }
    } else if (count == 2) {
        for (Id s0 = cur[0].State, s1 = cur[1].State; !steps.Accepted(s0) && !steps.Accepted(s1);) {
            const char *p = q;
            const WChar_t c = PCharReadWChar(p);
            if (p == q) break;
            steps.Set(c);
            const Id n0 = steps.Move(s0), n1 = steps.Move(s1), f = steps.Move(initial);
            if (n0 == TSteps::None || (n1 != TSteps::None && n1 != n0) || f == TSteps::None || f == n0) break;
            cur[0].State = s0 = n0;
            cur[1] = {q, s1 = f, nullptr};
            q = p;
        }
    }
    for (;;) {
        bool accepting = false;
        for (std::size_t k = 0; k < count; ++k) accepting = accepting || steps.Accepted(cur[k].State);
        const char *p = q;
        const WChar_t c = PCharReadWChar(p);
        if (accepting || p == q) break;
        steps.Set(c);
        std::size_t m = 0;
        const auto keep = [&](const char *start, Id to) {
            if (to == TSteps::None) return true;
            for (std::size_t j = 0; j < m; ++j)
                if (next[j].State == to) return true;
            if (m == kFewWalks) return false;
            next[m++] = {start, to, nullptr};
            return true;
        };
        bool fits = true;
        for (std::size_t k = 0; k < count && fits; ++k) fits = keep(cur[k].Start, steps.Move(cur[k].State));
        if (!fits || !keep(q, steps.Move(initial))) break;
        std::swap(cur, next);
        count = m;
        q = p;
        if (count == 0) break;
    }
    for (std::size_t k = 0; k < count; ++k) walks[k] = cur[k];
    n = count;
    return q;
}

// Where no walk is alive and no match is known, moves a search over text where no walk
// can begin: to the line of the next character every match holds; to the next byte (or
// the string) that can begin a match, looking at once past an LF whose line begins with
// nothing a walk can use; or over characters the initial state has no move on.
template <typename TSteps>
class TSkipper {
public:
    using Id = typename TSteps::Id;
    enum TResult { Stay, Moved, NoMatch };

    TSkipper(TSteps &steps, const RE_DFASearchHints_t &hints, const std::string &startBytes, Id initial, Id headState,
             bool initialTail, WChar_t lineTail, int lineEnd)
        : FSteps(steps), FHints(hints), FStartBytes(startBytes), FInitial(initial), FHeadState(headState),
          FLineEnd(lineEnd) {
        const bool initialAccepted = steps.Accepted(initial);
        FCanSkip = !initialAccepted && (!startBytes.empty() || !hints.Prefix.empty());
        FQuiet = !initialAccepted && headState == TSteps::None && !initialTail;
        FHeadTail = headState != TSteps::None && RE_NextDFAState(steps.State(headState), lineTail) != nullptr;
        steps.Set(10);
        FProbe = headState != TSteps::None && !initialAccepted && !initialTail && !steps.Accepted(headState) &&
                 steps.Move(initial) == TSteps::None;
    }

    // q moves on to where a walk may begin; lineHead tells whether q begins a line.
    TResult Skip(const char *&q, bool &lineHead) {
        if (lineHead && FHeadState != TSteps::None) return Stay;  // a head walk begins here
        if (!FHints.Required.empty()) {
            const TResult r = ToRequiredLine(q, lineHead);
            if (r != Stay) return r;
        }
        if (FCanSkip) return ToStartByte(q, lineHead);
        if (FQuiet) OverQuietChars(q, lineHead);
        return Stay;
    }

private:
    TResult ToRequiredLine(const char *&q, bool &lineHead) {
        if (FRequiredAt == nullptr || FRequiredAt < q) {
            FRequiredAt = nullptr;
            for (const char *from = q;;) {
                const char *hit = std::strstr(from, FHints.Required.c_str());
                if (hit == nullptr || BeginsChar(from, hit)) {
                    FRequiredAt = hit;
                    break;
                }
                from = hit + 1;
            }
            if (FRequiredAt == nullptr) return NoMatch;
            FRequiredLine = q;
            for (const char *x = FRequiredAt; x > q; --x)
                if (x[-1] == '\n' && BeginsChar(q, x - 1)) {  // an LF, not a trail byte
                    FRequiredLine = x;
                    break;
                }
        }
        if (FRequiredLine <= q) return Stay;
        q = FRequiredLine;
        lineHead = true;
        return Moved;
    }

    TResult ToStartByte(const char *&q, bool &lineHead) {
        const char *hit = !FHints.Prefix.empty() ? std::strstr(q, FHints.Prefix.c_str())
                          : FStartBytes.size() == 1 ? std::strchr(q, FStartBytes[0])
                                                    : std::strpbrk(q, FStartBytes.c_str());
        if (hit == nullptr) hit = q + std::strlen(q);
        if (hit == q) return Stay;
        // Hits that turn up every few characters cost more than they save.
        FSkipped += static_cast<std::size_t>(hit - q);
        FCanSkip = ++FSkips < 16 || FSkipped >= 16 * FSkips;
        lineHead = false;  // an LF that could begin a head walk is a skip byte
        q = *hit != '\0' && !BeginsChar(q, hit) ? hit + 1 : hit;
        if (FProbe && *q == '\n') {
            const char *first = q + 1;
            const char *after = first;
            const WChar_t c = PCharReadWChar(after);
            FSteps.Set(c);
            if (after != first && FSteps.Move(FHeadState) == TSteps::None &&
                FSteps.Move(FInitial) == TSteps::None && !(c == FLineEnd && FHeadTail)) {
                q = after;
                lineHead = c == 10;
            }
        }
        return Moved;
    }

    void OverQuietChars(const char *&q, bool &lineHead) {
        const char *at = q;
        for (const char *p = q;;) {
            at = p;
            const WChar_t c = PCharReadWChar(p);
            if (p == at) break;
            FSteps.Set(c);
            if (FSteps.Move(FInitial) != TSteps::None) break;
        }
        if (at != q) {
            lineHead = false;  // no head walk can begin: nothing to remember
            q = at;
        }
    }

    TSteps &FSteps;
    const RE_DFASearchHints_t &FHints;
    const std::string &FStartBytes;
    const Id FInitial;
    const Id FHeadState;
    const int FLineEnd;
    bool FCanSkip = false;
    bool FQuiet = false;
    bool FHeadTail = false;  // the head walk may end at once before a line end
    bool FProbe = false;     // a skip landing on LF may look at the next line's first character
    std::size_t FSkips = 0;
    std::size_t FSkipped = 0;
    const char *FRequiredAt = nullptr;    // next required character at or after q
    const char *FRequiredLine = nullptr;  // the start of its line
};

}  // namespace

bool TMatchCORE::IsLineEnd(WChar_t wc) const noexcept {
    switch (LineSeparator) {
        case mcls_CRLF: return wc == 13;
        case mcls_LF: return wc == 10;
    }
    return false;
}

TMatchCOREMatchProc TMatchCORE::ChooseMatchProc() const noexcept {
    return GetHasLHead() || GetHasLTail() ? &TMatchCORE::MatchEX : &TMatchCORE::MatchStd;
}

const char *TMatchCORE::MatchInside(const char *pText, RE_pDFAState_t state) const {
    return Inside(pText, state);
}

const char *TMatchCORE::MatchHead(const char *pText, RE_pDFAState_t state) const {
    if (!GetHasLHead()) return Inside(pText, state);
    // With or without the line-head move, whichever reaches further. A match that does
    // not need the line head counts too: otherwise an expression such as '^a|b*' would
    // find nothing in the empty text.
    const char *r1 = Inside(pText, state == nullptr ? nullptr : RE_NextDFAState(state, GetLineHeadWChar()));
    const char *r2 = Inside(pText, state);
    if (r1 == nullptr) return r2;
    return r2 != nullptr && r2 >= r1 ? r2 : r1;
}

const char *TMatchCORE::Inside(const char *pText, RE_pDFAState_t state) const {
    if (state == nullptr) return nullptr;
    const WChar_t lineTail = GetLineTailWChar();
    const char *r = nullptr;
    const char *q = pText;
    for (;;) {
        if (state->Accepted != 0) r = q;
        const char *at = q;
        const WChar_t wc = PCharReadWChar(q);
        const bool ended = q == at;
        // A line tail can be taken before a line end or the terminator; the longest
        // such place counts, also when the expression could read on through it.
        if ((ended || IsLineEnd(wc)) && RE_NextDFAState(state, lineTail) != nullptr) r = at;
        if (ended) break;
        state = RE_NextDFAState(state, wc);
        if (state == nullptr) break;
    }
    return r;
}

void TMatchCORE::MatchStd(const char *pText, const char *&pStart, const char *&pEnd) const {
    Search(pText, TSearchKind::Std, pStart, pEnd);
}

void TMatchCORE::MatchEX(const char *pText, const char *&pStart, const char *&pEnd) const {
    Search(pText, TSearchKind::EXHead, pStart, pEnd);
}

void TMatchCORE::MatchEX_Inside(const char *pText, const char *&pStart, const char *&pEnd) const {
    Search(pText, TSearchKind::EXInside, pStart, pEnd);
}

void TMatchCORE::Search(const char *pText, TSearchKind kind, const char *&pStart, const char *&pEnd) const {
    pStart = nullptr;
    pEnd = nullptr;
    if (TRE_LazySearcher *searcher = CurrentSearcher()) {
        const int lineEnd = LineSeparator == mcls_CRLF ? 13 : LineSeparator == mcls_LF ? 10 : -1;
        const TRE_SearchKind k = kind == TSearchKind::Std      ? TRE_SearchKind::Std
                                 : kind == TSearchKind::EXHead ? TRE_SearchKind::EXHead
                                                               : TRE_SearchKind::EXInside;
        searcher->YieldToTails = k != TRE_SearchKind::Std && GetHasLTail() && !GetHasLHead();
        searcher->Search(pText, k, lineEnd, pStart, pEnd);
        if (searcher->Yielded()) {
            if (TRE_TailScanner *tails = CurrentTailScanner()) {
                tails->Search(pText, lineEnd, pStart, pEnd);
                return;
            }
            searcher->YieldToTails = false;
            searcher->Search(pText, k, lineEnd, pStart, pEnd);
        }
        return;
    }
    // A plain string is found without the lookup tables: they are built only when a
    // walk needs them.
    const TRE_DFA &dfa = *CurrentEntryDFA();
    const RE_pDFAState_t initial = dfa.pInitialState;
    const RE_DFASearchHints_t &hints = dfa.SearchHints();
    const bool ex = kind != TSearchKind::Std;

    if (!ex) {
        if (*pText == '\0') {
            if (initial->Accepted != 0) pStart = pEnd = pText;
            return;
        }
        if (!hints.Literal.empty()) {
            for (const char *from = pText;;) {
                const char *hit = std::strstr(from, hints.Literal.c_str());
                if (hit == nullptr) return;
                if (BeginsChar(from, hit)) {
                    pStart = hit;
                    pEnd = hit + hints.Literal.size();
                    return;
                }
                from = hit + 1;  // hit is the trail byte of the character before it
            }
        }
    }

    if (const RE_DFATable_t *table = GetCurrentDFA()->Table())
        SearchWith(TTableSteps(*table), pText, kind, pStart, pEnd);
    else
        SearchWith(TStateSteps(), pText, kind, pStart, pEnd);
}

template <typename TSteps>
void TMatchCORE::SearchWith(const TSteps &stepsIn, const char *pText, TSearchKind kind, const char *&pStart,
                            const char *&pEnd) const {
    using Id = typename TSteps::Id;
    TSteps steps = stepsIn;
    const TRE_DFA &dfa = *GetCurrentDFA();
    const RE_pDFAState_t initialState = dfa.pInitialState;
    const Id initial = steps.Of(initialState);
    const RE_DFASearchHints_t &hints = dfa.SearchHints();
    const bool ex = kind != TSearchKind::Std;

    // Anchor codes and the line end, read once.
    const bool hasLHead = ex && dfa.HasLHead;
    const Id headState = steps.Of(hasLHead ? RE_NextDFAState(initialState, GetLineHeadWChar()) : nullptr);
    const WChar_t lineTail = ex ? GetLineTailWChar() : 0;
    const bool initialTail = ex && RE_NextDFAState(initialState, lineTail) != nullptr;
    const bool tailRule = dfa.HasLTail && initialTail;
    const bool initialAccepted = initialState->Accepted != 0;
    const int lineEnd = LineSeparator == mcls_CRLF ? 13 : LineSeparator == mcls_LF ? 10 : -1;
    TSkipper<TSteps> skipper(steps, hints, ex ? hints.EXStartBytes : hints.StdStartBytes, initial, headState,
                             initialTail, lineTail, lineEnd);

    // Alive walks never outnumber the states (no two stand in the same one), plus the
    // two that begin at a position.
    const std::size_t nStates = dfa.StateList().size();
    if (FSeen.size() < nStates + 1) FSeen.resize(nStates + 1, 0);
    const std::size_t walkBytes = 2 * (nStates + 2) * sizeof(TWalk<Id>);
    if (FWalkSpace.size() * sizeof(std::max_align_t) < walkBytes)
        FWalkSpace.resize(walkBytes / sizeof(std::max_align_t) + 1);
    std::uint32_t *const seen = FSeen.data();
    std::uint32_t stamp = FStamp;
    auto *cur = reinterpret_cast<TWalk<Id> *>(FWalkSpace.data());
    std::uninitialized_default_construct_n(cur, 2 * (nStates + 2));
    TWalk<Id> *nxt = cur + nStates + 2;
    std::size_t nCur = 0;
    const char *bestStart = nullptr;
    const char *bestEnd = nullptr;
    const auto offer = [&](const char *s, const char *e) {
        if (bestStart == nullptr || s < bestStart || (s == bestStart && e > bestEnd)) {
            bestStart = s;
            bestEnd = e;
        }
    };

    const char *q = pText;
    bool lineHead = kind == TSearchKind::EXHead;  // q begins a line
    bool tailScan = ex && dfa.HasLTail && !dfa.HasLHead;
    TRE_StepMeter meter;
    for (;;) {
        if (tailScan && meter.Over(nCur)) {
            tailScan = false;
            if (TRE_TailScanner *tails = CurrentTailScanner()) {
                FStamp = stamp;
                tails->Search(pText, lineEnd, pStart, pEnd);
                return;
            }
        }
        if (nCur == 0 && bestStart == nullptr) {
            const auto skip = skipper.Skip(q, lineHead);
            if (skip == TSkipper<TSteps>::NoMatch) break;
            if (skip == TSkipper<TSteps>::Moved) continue;
        }
        if (!ex && nCur > 0 && nCur <= kFewWalks && bestStart == nullptr && !initialAccepted)
            q = AdvanceFewWalks(steps, q, initial, cur, nCur);
        const char *next = q;
        const WChar_t wc = PCharReadWChar(next);
        const bool ended = next == q;
        const bool tailHere = ex && (ended || wc == lineEnd);
        steps.Set(wc);
        if (++stamp == 0) {
            std::fill(FSeen.begin(), FSeen.end(), 0);
            stamp = 1;
        }
        std::size_t nNext = 0;
        // One step of a walk: notes where it accepts, and keeps it while it can go on
        // and no walk that began earlier stands in the same state.
        const auto step = [&](const char *start, Id state, const char *end) {
            if (steps.Accepted(state) || (tailHere && RE_NextDFAState(steps.State(state), lineTail) != nullptr))
                end = q;
            if (end != nullptr) offer(start, end);
            if (ended) return;
            const Id to = steps.Move(state);
            if (to == TSteps::None || seen[steps.Key(to)] == stamp) return;
            seen[steps.Key(to)] = stamp;
            nxt[nNext++] = {start, to, end};
        };
        if (!tailHere && !ended) {
            // The common step, without line ends to look at.
            for (std::size_t i = 0; i < nCur; ++i) {
                const TWalk<Id> &w = cur[i];
                if (steps.Accepted(w.State)) {
                    step(w.Start, w.State, w.End);
                    continue;
                }
                const Id to = steps.Move(w.State);
                if (to != TSteps::None && seen[steps.Key(to)] != stamp) {
                    seen[steps.Key(to)] = stamp;
                    nxt[nNext++] = {w.Start, to, w.End};
                } else if (w.End != nullptr) {
                    offer(w.Start, w.End);
                }
            }
        } else {
            for (std::size_t i = 0; i < nCur; ++i) step(cur[i].Start, cur[i].State, cur[i].End);
        }
        if (bestStart == nullptr) {  // walks beginning here
            if (!ended) {
                step(q, initial, nullptr);
                if (lineHead && headState != TSteps::None) step(q, headState, nullptr);
            } else if (ex) {
                // At the terminator: the line head of the text or after LF counts in full;
                // elsewhere only a line tail reached from the initial state.
                if ((q == pText && kind == TSearchKind::EXHead) || (lineHead && hasLHead)) {
                    step(q, initial, nullptr);
                    if (headState != TSteps::None) step(q, headState, nullptr);
                } else if (tailRule) {
                    offer(q, q);
                }
            }
        }
        if (bestStart != nullptr)  // later starts can no longer win
            while (nNext > 0 && nxt[nNext - 1].Start > bestStart) --nNext;
        std::swap(cur, nxt);
        nCur = nNext;
        if (ended || (nCur == 0 && bestStart != nullptr)) break;
        lineHead = wc == 10;
        q = next;
    }
    FStamp = stamp;
    pStart = bestStart;
    pEnd = bestEnd;
}
