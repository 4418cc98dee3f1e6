// Leftmost-longest matching over the current DFA.
//
// A search advances the walks of every start position together, one character at a
// time, so that no stretch of text is read twice: two walks standing in the same state
// at the same place have the same future, and only the one that began earlier can
// still give the leftmost match, so the later one is dropped there (keeping what it has
// already matched). At most one walk per DFA state is alive, and none begins once a
// match is known. Where no walk is alive, the search skips to the next byte that can
// begin a match; a plain string is found with strstr. A skip lands on a byte, and the
// parity of the lead-byte-range bytes before it tells whether it begins a character.
//
// Every walk ends at the terminator: the terminator is the end of the text, never a
// character, so a DFA with a move on code 0 cannot keep a walk standing on it.
#include "regexp/matchcore.h"

#include <cstring>

#include "regexp/dfa.h"

namespace {

inline WChar_t ReadChar(const char *&p) noexcept {
    const auto b = static_cast<unsigned char>(*p);
    if (b == 0) return 0;
    if (IsCP932LeadByte(b) && p[1] != '\0') {
        const auto c = static_cast<WChar_t>(b << 8 | static_cast<unsigned char>(p[1]));
        p += 2;
        return c;
    }
    ++p;
    return b;
}

// Whether p begins a character, known is a position that does (known <= p): the bytes
// between are read as characters from known.
inline bool BeginsChar(const char *known, const char *p) noexcept {
    const char *r = p;
    while (r > known && IsCP932LeadByte(static_cast<unsigned char>(r[-1]))) --r;
    return ((p - r) & 1) == 0;
}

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
        const WChar_t wc = ReadChar(q);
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
    const TRE_DFA &dfa = *GetCurrentDFA();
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

    // Anchor codes and the line end, read once.
    const bool hasLHead = ex && dfa.HasLHead;
    const RE_pDFAState_t headState = hasLHead ? RE_NextDFAState(initial, GetLineHeadWChar()) : nullptr;
    const WChar_t lineTail = ex ? GetLineTailWChar() : 0;
    const bool tailRule = ex && dfa.HasLTail && RE_NextDFAState(initial, lineTail) != nullptr;
    const int lineEnd = LineSeparator == mcls_CRLF ? 13 : LineSeparator == mcls_LF ? 10 : -1;
    const std::string &skipBytes = ex ? hints.EXStartBytes : hints.StdStartBytes;
    const bool canSkip = initial->Accepted == 0 && !skipBytes.empty();

    const std::size_t nStates = dfa.StateList().size();
    if (FSeen.size() < nStates) FSeen.resize(nStates, 0);
    std::vector<TWalk> &walks = FWalks;
    walks.clear();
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
    for (;;) {
        const bool atEnd = *q == '\0';
        if (bestStart == nullptr) {
            if (!atEnd) {
                if (walks.empty() && canSkip && !(lineHead && headState != nullptr)) {
                    const char *hit = std::strpbrk(q, skipBytes.c_str());
                    if (hit == nullptr) hit = q + std::strlen(q);
                    if (hit != q) {
                        lineHead = false;  // an LF that could begin a head walk is a skip byte
                        if (*hit != '\0' && !BeginsChar(q, hit)) {
                            q = hit + 1;
                            continue;
                        }
                        q = hit;
                        continue;
                    }
                }
                walks.push_back({q, initial, nullptr});
                if (lineHead && headState != nullptr) walks.push_back({q, headState, nullptr});
            } else if (ex) {
                // At the terminator: the line head of the text or after LF counts in full;
                // elsewhere only a line tail reached from the initial state.
                if ((q == pText && kind == TSearchKind::EXHead) || (lineHead && hasLHead)) {
                    walks.push_back({q, initial, nullptr});
                    if (headState != nullptr) walks.push_back({q, headState, nullptr});
                } else if (tailRule) {
                    offer(q, q);
                }
            }
        }
        if (walks.empty()) break;

        const char *next = q;
        const WChar_t wc = ReadChar(next);
        const bool ended = next == q;
        const bool tailHere = ex && (ended || wc == lineEnd);
        if (++FStamp == 0) {
            std::fill(FSeen.begin(), FSeen.end(), 0);
            FStamp = 1;
        }
        std::size_t alive = 0;
        for (std::size_t i = 0; i < walks.size(); ++i) {
            TWalk w = walks[i];
            if (w.State->Accepted != 0 || (tailHere && RE_NextDFAState(w.State, lineTail) != nullptr)) w.End = q;
            const RE_pDFAState_t to = ended ? nullptr : RE_NextDFAState(w.State, wc);
            if (to == nullptr || FSeen[to->Number] == FStamp) {
                if (w.End != nullptr) offer(w.Start, w.End);
                continue;
            }
            FSeen[to->Number] = FStamp;
            w.State = to;
            if (w.End != nullptr) offer(w.Start, w.End);
            walks[alive++] = w;
        }
        walks.resize(alive);
        if (bestStart != nullptr)  // later starts can no longer win
            while (!walks.empty() && walks.back().Start > bestStart) walks.pop_back();
        if (ended) break;
        lineHead = wc == 10;
        q = next;
    }
    pStart = bestStart;
    pEnd = bestEnd;
}
