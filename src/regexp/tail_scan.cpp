// Backward search from line ends over CP932 text, which cannot be read backwards on its
// own: a known character start (the line's head) and the parity of lead-byte-range runs
// tell where each character before a known start begins.
#include "regexp/tail_scan.h"

#include <utility>

TRE_TailScanner::TRE_TailScanner(std::shared_ptr<const TRE_Program> reversed, const TRE_Budget &budget)
    : FProgram(std::move(reversed)), FDFA(*FProgram, budget.LazyCacheBytes) {}

const char *TRE_TailScanner::Leftmost(const char *head, const char *tail) {
    TRE_LazyDFA::Id s = FDFA.Start();
    const char *best = FDFA.Accepted(s) ? tail : nullptr;
    if (tail == head) return best;
    for (const char *p = cp932::PreviousChar(head, tail, tail); s != TRE_LazyDFA::None;) {
        s = FDFA.Hold(s);
        const char *r = p;
        s = FDFA.Next(s, RE_ReadTextChar(r, tail));
        if (s != TRE_LazyDFA::None && FDFA.Accepted(s)) best = p;
        if (p == head) break;
        p = cp932::PreviousChar(head, p, tail);
    }
    return best;
}

bool TRE_TailScanner::LineHasMatch(const char *begin, const char *end) { return Leftmost(begin, end) != nullptr; }

void TRE_TailScanner::Search(const char *text, int lineEnd, const char *&pStart, const char *&pEnd) {
    pStart = nullptr;
    pEnd = nullptr;
    for (const char *head = text;;) {
        // The line's end: its lineEnd character or the terminator.
        const char *tail = head;
        for (const char *q = head;;) {
            const char *at = q;
            const WChar_t c = PCharReadWChar(q);
            if (q == at || static_cast<int>(c) == lineEnd) {
                tail = at;
                break;
            }
        }
        const char *best = Leftmost(head, tail);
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
