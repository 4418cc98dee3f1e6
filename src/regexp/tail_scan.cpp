// Backward search from line ends over CP932 text, which cannot be read backwards on its
// own: a known character start (the line's head) and the parity of lead-byte-range runs
// tell where each character before a known start begins.
#include "regexp/tail_scan.h"

#include <utility>

namespace {

inline bool Lead(const char *p) noexcept { return IsCP932LeadByte(static_cast<unsigned char>(*p)); }

// The start of the character that ends at p, which begins a character that is not the
// terminator; head (< p) begins a character. A byte of the lead range right before p is
// a trail byte; otherwise the run of lead-range bytes before that byte decides.
inline const char *PreviousChar(const char *head, const char *p) noexcept {
    if (p - head >= 2 && Lead(p - 1)) return p - 2;
    const char *r = p - 1;
    while (r > head && Lead(r - 1)) --r;
    return ((p - 1 - r) & 1) != 0 ? p - 2 : p - 1;
}

}  // namespace

TRE_TailScanner::TRE_TailScanner(std::shared_ptr<const TRE_Program> reversed, const TRE_Budget &budget)
    : FProgram(std::move(reversed)), FDFA(*FProgram, budget.LazyCacheBytes) {}

const char *TRE_TailScanner::Leftmost(const char *head, const char *last, const char *tail, const char *limit) {
    TRE_LazyDFA::Id s = FDFA.Start();
    const char *best = FDFA.Accepted(s) ? tail : nullptr;
    for (const char *p = last; p != nullptr && s != TRE_LazyDFA::None;) {
        if (FDFA.Full()) {
            FKeep = FDFA.Set(s);
            FDFA.Clear();
            s = FDFA.Intern(FKeep);
        }
        const char *r = p;
        const WChar_t c = p + 1 == limit ? static_cast<unsigned char>(*p) : PCharReadWChar(r);
        s = FDFA.Next(s, c);
        if (s != TRE_LazyDFA::None && FDFA.Accepted(s)) best = p;
        p = p > head ? PreviousChar(head, p) : nullptr;
    }
    return best;
}

bool TRE_TailScanner::LineHasMatch(const char *begin, const char *end) {
    const char *last = nullptr;
    if (end > begin) {
        // A run of lead-range bytes at the end: pairs from its start, an odd one alone.
        const char *r = end;
        while (r > begin && Lead(r - 1)) --r;
        last = ((end - r) & 1) != 0 ? end - 1 : end - r >= 2 ? end - 2 : PreviousChar(begin, end);
    }
    return Leftmost(begin, last, end, end) != nullptr;
}

void TRE_TailScanner::Search(const char *text, int lineEnd, const char *&pStart, const char *&pEnd) {
    pStart = nullptr;
    pEnd = nullptr;
    for (const char *head = text;;) {
        // The line's end (its lineEnd character or the terminator) and its last character.
        const char *tail = head;
        const char *last = nullptr;
        WChar_t c = 0;
        for (const char *q = head;;) {
            const char *at = q;
            c = PCharReadWChar(q);
            if (q == at || static_cast<int>(c) == lineEnd) {
                tail = at;
                break;
            }
            last = at;
        }
        const char *best = Leftmost(head, last, tail, nullptr);
        if (best != nullptr) {
            pStart = best;
            pEnd = tail;
            return;
        }
        if (*tail == '\0') return;
        const char *next = tail;
        PCharReadWChar(next);
        head = next;
    }
}
