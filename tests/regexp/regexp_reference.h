// Reference answers for the engine's tests and fuzz targets, computed without the DFA:
// whether an expression parses, leftmost-longest matches read off the parse tree, and
// matches with or without anchors from a direct simulation of the NFA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "regexp/matchcore.h"
#include "regexp/nfa.h"
#include "regexp/parser.h"

namespace regexp_test {

inline bool Parses(const std::string &expr) {
    try {
        TREParser parser(expr);
        parser.Run();
        return true;
    } catch (const ERegExpParser &) {
        return false;
    }
}

// The code indexes at which node n, started at code index i, can end. Anchor nodes have no
// meaning here: the caller keeps them out.
inline std::set<std::size_t> Ends(const RENode_t *n, const std::vector<WChar_t> &codes, std::size_t i) {
    std::set<std::size_t> out;
    switch (n->op) {
        case reop_Char:
            if (i < codes.size() && codes[i] >= n->CharClass.StartChar && codes[i] <= n->CharClass.EndChar)
                out.insert(i + 1);
            break;
        case reop_Concat:
            for (std::size_t j : Ends(n->Children.pLeft, codes, i))
                for (std::size_t k : Ends(n->Children.pRight, codes, j)) out.insert(k);
            break;
        case reop_Union:
            out = Ends(n->Children.pLeft, codes, i);
            for (std::size_t k : Ends(n->Children.pRight, codes, i)) out.insert(k);
            break;
        case reop_Closure: {
            out.insert(i);
            std::vector<std::size_t> todo{i};
            while (!todo.empty()) {
                const std::size_t j = todo.back();
                todo.pop_back();
                for (std::size_t k : Ends(n->Children.pLeft, codes, j))
                    if (out.insert(k).second) todo.push_back(k);
            }
            break;
        }
        case reop_Empty: out.insert(i); break;
        default: throw std::logic_error("anchor in a plain expression");
    }
    return out;
}

// A text as character codes, with the byte offset of each code and then the length.
struct Text {
    std::vector<WChar_t> codes;
    std::vector<std::size_t> offsets;
};

inline Text Decode(const char *p) {
    Text t;
    const char *const base = p;
    while (*p != '\0') {
        t.offsets.push_back(static_cast<std::size_t>(p - base));
        t.codes.push_back(PCharGetWChar(p));
    }
    t.offsets.push_back(static_cast<std::size_t>(p - base));
    return t;
}

// Leftmost-longest match of an anchor-free tree as (start, end) code indexes, or (-1, -1).
inline std::pair<long, long> TreeReference(const RENode_t *root, const Text &t) {
    const std::size_t starts = t.codes.empty() ? 1 : t.codes.size();
    for (std::size_t s = 0; s < starts; ++s) {
        const auto ends = Ends(root, t.codes, s);
        if (!ends.empty()) return {static_cast<long>(s), static_cast<long>(*ends.rbegin())};
    }
    return {-1, -1};
}

// Whether a tree holds an anchor node (TreeReference takes none).
inline bool HasAnchorNode(const RENode_t *n) {
    switch (n->op) {
        case reop_LHead:
        case reop_LTail: return true;
        case reop_Concat:
        case reop_Union: return HasAnchorNode(n->Children.pLeft) || HasAnchorNode(n->Children.pRight);
        case reop_Closure: return HasAnchorNode(n->Children.pLeft);
        default: return false;
    }
}

// How the NFA simulation treats the anchor moves: as MatchEX (the text begins a line),
// as MatchEX_Inside (only a position after LF begins a line) or as MatchStd (never).
enum class TAnchors { TextBeginsALine, TextInsideALine, Ignored };

// Leftmost-longest matches starting at code index `from` or later, by simulating the NFA,
// built once for any number of texts. A match (s, e) is a path from entry to exit over the
// codes from s to e, where the line-head move may be taken only at s and only when s begins
// a line (the text start or after LF), and the line-tail move only at e and only before a
// line end of the mode or at the end of the text.
class TNFAReference {
public:
    explicit TNFAReference(TREParser &parser) : FNFA(&parser, RE_LINEHEAD_WCHAR, RE_LINETAIL_WCHAR) {
        FNFA.Run();
        FMark.assign(FNFA.StateList().size(), 0);
        if (FNFA.StateList().size() <= 64) {
            for (std::size_t v = 0; v < FNFA.StateList().size(); ++v) {
                std::uint64_t closure = 0;
                for (int m : Closure({static_cast<int>(v)})) closure |= Bit(m);
                FClosure.push_back(closure);
            }
        }
    }

    std::pair<long, long> Find(const Text &t, TMatchCORE_LineSeparator mode, std::size_t from = 0,
                               TAnchors anchors = TAnchors::TextBeginsALine) const {
        // MatchEX_Inside tries no empty match in an empty text but the line tail's.
        const bool exitCounts = !t.codes.empty() || anchors != TAnchors::TextInsideALine;
        for (std::size_t s = from; s <= t.codes.size(); ++s) {
            const long e = Longest(t, mode, s, anchors, exitCounts);
            if (e >= 0) return {static_cast<long>(s), e};
        }
        return {-1, -1};
    }

    // The end of the longest match starting at code index s, or -1: what MatchHead (s
    // begins a line) and MatchInside (it does not) find from the initial state.
    long LongestAt(const Text &t, TMatchCORE_LineSeparator mode, std::size_t s, TAnchors anchors) const {
        return Longest(t, mode, s, anchors, true);
    }

private:
    static std::uint64_t Bit(int v) { return std::uint64_t{1} << v; }

    long Longest(const Text &t, TMatchCORE_LineSeparator mode, std::size_t s, TAnchors anchors,
                 bool exitCounts) const {
        return FClosure.empty() ? LongestBySets(t, mode, s, anchors, exitCounts)
                                : LongestByMasks(t, mode, s, anchors, exitCounts);
    }

    // For NFAs of up to 64 states: a set of states is a bit mask.
    long LongestByMasks(const Text &t, TMatchCORE_LineSeparator mode, std::size_t s, TAnchors anchors,
                        bool exitCounts) const {
        const auto move = [this](std::uint64_t set, WChar_t wc) {
            std::uint64_t out = 0;
            for (std::size_t v = 0; v < FClosure.size(); ++v)
                if ((set & Bit(static_cast<int>(v))) != 0)
                    for (const RE_NFANode_t *m = FNFA.StateList()[v]; m != nullptr; m = m->Next)
                        if (m->CharClass.StartChar != RE_EMPTY_WCHAR && wc >= m->CharClass.StartChar &&
                            wc <= m->CharClass.EndChar)
                            out |= FClosure[static_cast<std::size_t>(m->TransitTo)];
            return out;
        };
        const WChar_t lineEnd = mode == mcls_CRLF ? 13 : 10;
        const std::size_t n = t.codes.size();
        const bool useAnchors = anchors != TAnchors::Ignored;
        const std::uint64_t exit = Bit(FNFA.ExitState);
        std::uint64_t cur = FClosure[static_cast<std::size_t>(FNFA.EntryState)];
        if (LineHead(t, s, anchors)) cur |= move(cur, RE_LINEHEAD_WCHAR);
        long best = -1;
        for (std::size_t pos = s;; ++pos) {
            if (exitCounts && (cur & exit) != 0) best = static_cast<long>(pos);
            if (useAnchors && (pos == n || t.codes[pos] == lineEnd) && move(cur, RE_LINETAIL_WCHAR) != 0)
                best = static_cast<long>(pos);
            if (pos == n) break;
            cur = move(cur, t.codes[pos]);
            if (cur == 0) break;
        }
        return best;
    }

    // For NFAs of any size: a set of states is a list.
    long LongestBySets(const Text &t, TMatchCORE_LineSeparator mode, std::size_t s, TAnchors anchors,
                       bool exitCounts) const {
        const WChar_t lineEnd = mode == mcls_CRLF ? 13 : 10;
        const std::size_t n = t.codes.size();
        const bool useAnchors = anchors != TAnchors::Ignored;
        std::vector<int> cur = Closure({FNFA.EntryState});
        if (LineHead(t, s, anchors)) cur = Closure(Union(cur, Move(cur, RE_LINEHEAD_WCHAR)));
        long best = -1;
        for (std::size_t pos = s;; ++pos) {
            if (exitCounts && Has(cur, FNFA.ExitState)) best = static_cast<long>(pos);
            if (useAnchors && (pos == n || t.codes[pos] == lineEnd) && !Move(cur, RE_LINETAIL_WCHAR).empty())
                best = static_cast<long>(pos);
            if (pos == n) break;
            cur = Closure(Move(cur, t.codes[pos]));
            if (cur.empty()) break;
        }
        return best;
    }

    // Whether code index s begins a line: the text start when the text begins one, and
    // every position after LF.
    static bool LineHead(const Text &t, std::size_t s, TAnchors anchors) {
        if (anchors == TAnchors::Ignored) return false;
        return s == 0 ? anchors == TAnchors::TextBeginsALine : t.codes[s - 1] == 10;
    }

    static bool Has(const std::vector<int> &set, int v) {
        for (int m : set)
            if (m == v) return true;
        return false;
    }
    std::vector<int> Union(std::vector<int> a, const std::vector<int> &b) const {
        for (int v : b)
            if (!Has(a, v)) a.push_back(v);
        return a;
    }
    // The states reachable by empty moves, the set's own included.
    std::vector<int> Closure(std::vector<int> set) const {
        for (int v : set) FMark[static_cast<std::size_t>(v)] = 1;
        for (std::size_t i = 0; i < set.size(); ++i)
            for (const RE_NFANode_t *m = FNFA.StateList()[static_cast<std::size_t>(set[i])]; m != nullptr; m = m->Next)
                if (m->CharClass.StartChar == RE_EMPTY_WCHAR && FMark[static_cast<std::size_t>(m->TransitTo)] == 0) {
                    FMark[static_cast<std::size_t>(m->TransitTo)] = 1;
                    set.push_back(m->TransitTo);
                }
        for (int v : set) FMark[static_cast<std::size_t>(v)] = 0;
        return set;
    }
    // The targets of the moves on wc, without their closure.
    std::vector<int> Move(const std::vector<int> &set, WChar_t wc) const {
        std::vector<int> out;
        for (int v : set)
            for (const RE_NFANode_t *m = FNFA.StateList()[static_cast<std::size_t>(v)]; m != nullptr; m = m->Next)
                if (m->CharClass.StartChar != RE_EMPTY_WCHAR && wc >= m->CharClass.StartChar &&
                    wc <= m->CharClass.EndChar && FMark[static_cast<std::size_t>(m->TransitTo)] == 0) {
                    FMark[static_cast<std::size_t>(m->TransitTo)] = 1;
                    out.push_back(m->TransitTo);
                }
        for (int v : out) FMark[static_cast<std::size_t>(v)] = 0;
        return out;
    }

    TRE_NFA FNFA;
    std::vector<std::uint64_t> FClosure;  // per state, its closure; empty for NFAs of over 64 states
    mutable std::vector<char> FMark;  // scratch of Closure and Move, all zero between calls
};

inline std::pair<long, long> NFAReference(TREParser &parser, const Text &t, TMatchCORE_LineSeparator mode,
                                          std::size_t from = 0) {
    return TNFAReference(parser).Find(t, mode, from);
}

}  // namespace regexp_test
