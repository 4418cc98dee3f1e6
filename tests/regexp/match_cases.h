// One set of match cases for every matcher: a row names an expression, a line mode, a text
// and the leftmost-longest match; TEveryMatcher asks each search procedure of the match core
// (through the DFA's table and state by state, and through DFA states made on demand: with
// the default cache, with a cache cleared at every step, giving up for the NFA simulation at
// once, and the NFA simulation itself; backwards from line ends where every match ends at
// one), MatchHead and MatchInside, TAWKStr::Match and both reference matchers, and names
// each one that answers otherwise.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "regexp/awkstr.h"
#include "regexp/lazy_dfa.h"
#include "regexp/matchcore.h"
#include "regexp/parser.h"
#include "regexp/tail_scan.h"
#include "regexp_reference.h"
#include "regexp_test_support.h"

namespace regexp_test {

// A match as a 0-based byte offset and a length in bytes, or no match.
struct TSpan {
    long start = -1;
    long len = 0;
    bool operator==(const TSpan &o) const { return start == o.start && len == o.len; }
    bool operator!=(const TSpan &o) const { return !(*this == o); }
};
constexpr TSpan kNoMatch{};
constexpr TSpan At(long start, long len) { return {start, len}; }

// "(start,len)", or "none".
inline std::string SpanText(TSpan s) {
    if (s.start < 0) return "none";
    return "(" + std::to_string(s.start) + "," + std::to_string(s.len) + ")";
}
inline std::ostream &operator<<(std::ostream &os, TSpan s) { return os << SpanText(s); }

// A match given as pointers into text (pStart null: none).
inline TSpan SpanOf(const char *text, const char *pStart, const char *pEnd) {
    if (pStart == nullptr) return kNoMatch;
    return {static_cast<long>(pStart - text), static_cast<long>(pEnd - pStart)};
}
// A match given as code indexes of a decoded text.
inline TSpan SpanOf(const Text &t, std::pair<long, long> codes) {
    if (codes.first < 0) return kNoMatch;
    const std::size_t s = t.offsets[static_cast<std::size_t>(codes.first)];
    return {static_cast<long>(s), static_cast<long>(t.offsets[static_cast<std::size_t>(codes.second)] - s)};
}

// What one search procedure of a core finds in text.
inline TSpan Search(const TMatchCORE &m, TMatchCOREMatchProc proc, const char *text) {
    const char *s = nullptr;
    const char *e = nullptr;
    (m.*proc)(text, s, e);
    return SpanOf(text, s, e);
}

// What the procedure a core chooses for expr finds, the text beginning a line.
inline TSpan Find(const std::string &expr, const std::string &text, TMatchCORE_LineSeparator mode = mcls_CRLF) {
    TMatchCORE m;
    m.LineSeparator = mode;
    m.SetRegExp(expr);
    return Search(m, m.ChooseMatchProc(), text.c_str());
}

inline const char *ModeName(TMatchCORE_LineSeparator mode) { return mode == mcls_LF ? "LF" : "CRLF"; }

// MatchEX_Inside answers as MatchEX unless the row says otherwise.
constexpr TSpan kSameAsFound{-2, 0};

// A case: `found` is the match where the text begins a line (MatchEX, the chosen procedure,
// TAWKStr::Match; MatchStd too when the expression has no anchors); `inside` is MatchEX_Inside's
// where the text start, not beginning a line, changes it.
struct MatchRow {
    const char *expr;
    TMatchCORE_LineSeparator mode;
    std::string text;
    TSpan found;
    TSpan inside = kSameAsFound;
};

inline void PrintTo(const MatchRow &r, std::ostream *os) {
    *os << Quoted(r.expr) << " in " << Quoted(r.text) << ' ' << ModeName(r.mode) << ": " << r.found;
    if (r.inside != kSameAsFound) *os << ", inside " << r.inside;
}

// Every matcher set to one expression in one line mode. The cores are kept from one
// expression to the next, as a user's matcher is, so their caches take part.
class TEveryMatcher {
public:
    explicit TEveryMatcher(bool withAWK) {
        FStates.Budget.DFAMaxRowEntries = 0;  // moves searched state by state
        FStates.Budget.DFAChainMinStates = 0;  // runs of single moves made a word at a time
        FOnDemand.Budget.DFAMaxStates = 0;  // states made on demand
        // A cache of one byte holds the start state only: cleared before every step.
        FClearedBudget.LazyCacheBytes = 1;
        FClearedBudget.LazyMinClears = SIZE_MAX;
        // Given up at the first fill.
        FGivenUpBudget.LazyCacheBytes = 1;
        FGivenUpBudget.LazyMinClears = 0;
        FGivenUpBudget.LazyMinBytesPerState = SIZE_MAX / 4;
        if (withAWK) FAWK = std::make_unique<TAWKStr>();
    }
    TEveryMatcher(const std::string &expr, TMatchCORE_LineSeparator mode) : TEveryMatcher(true) { Set(expr, mode); }

    // Throws ERegExpParser when the expression does not compile.
    void Set(const std::string &expr, TMatchCORE_LineSeparator mode) {
        FExpr = expr;
        FMode = mode;
        FTable.LineSeparator = mode;
        FTable.SetRegExp(expr);
        FStates.LineSeparator = mode;
        FStates.SetRegExp(expr);
        FOnDemand.LineSeparator = mode;
        FOnDemand.SetRegExp(expr);
        if (FAWK) {
            FAWK->LineSeparator = mode;
            FAWK->SetRegExp(expr);
        }
        FNFA.reset();
        FParser = std::make_unique<TREParser>(expr);
        FParser->Run();
        FHasAnchors = HasAnchorNode(FParser->ParseTree.pHeadNode);
        FNFA = std::make_unique<TNFAReference>(*FParser);
        // One program, searched by searchers of their own.
        TRE_NFA nfa(FParser.get(), RE_LINEHEAD_WCHAR, RE_LINETAIL_WCHAR);
        nfa.Run();
        const auto program = std::make_shared<const TRE_Program>(nfa);
        FCleared = std::make_unique<TRE_LazySearcher>(program, FClearedBudget);
        FGivenUp = std::make_unique<TRE_LazySearcher>(program, FGivenUpBudget);
        // Expressions whose matches all end at a line end, also searched backwards.
        const auto reversed = TRE_Program::ReversedFromTails(nfa);
        FTails = reversed ? std::make_unique<TRE_TailScanner>(reversed, TRE_Budget()) : nullptr;
    }

    const std::string &Expression() const { return FExpr; }
    TMatchCORE_LineSeparator Mode() const { return FMode; }
    bool HasAnchors() const { return FHasAnchors; }
    const TMatchCORE &Core() const { return FTable; }
    const TREParser &Tree() const { return *FParser; }
    const TNFAReference &Reference() const { return *FNFA; }

    // "name: answer, expected e" for every matcher that does not answer `found` (or
    // `inside`, MatchEX_Inside's), one per line; empty when all agree.
    std::string Disagreements(const std::string &text, TSpan found, TSpan inside = kSameAsFound) const {
        const Text t = Decode(text.c_str());
        return Compare(text, t, found, inside == kSameAsFound ? found : inside, SpanOf(t, FNFA->Find(t, FMode)),
                       SpanOf(t, FNFA->Find(t, FMode, 0, TAnchors::TextInsideALine)));
    }

    // The same with the NFA reference's answers as the expected ones; t is text decoded.
    std::string Disagreements(const std::string &text, const Text &t) const {
        const TSpan found = SpanOf(t, FNFA->Find(t, FMode));
        const TSpan inside = SpanOf(t, FNFA->Find(t, FMode, 0, TAnchors::TextInsideALine));
        return Compare(text, t, found, inside, found, inside);
    }

private:
    std::string Compare(const std::string &text, const Text &t, TSpan found, TSpan inside, TSpan refFound,
                        TSpan refInside) const {
        const char *p = text.c_str();
        std::string out;
        const auto check = [&out](const char *name, TSpan got, TSpan expected) {
            if (got != expected)
                out += std::string(name) + ": " + SpanText(got) + ", expected " + SpanText(expected) + "\n";
        };
        // Without anchors MatchStd finds what the others find; with them it takes no
        // anchor move, as the reference does when told to ignore them.
        const TSpan plain = FHasAnchors ? SpanOf(t, FNFA->Find(t, FMode, 0, TAnchors::Ignored)) : found;
        check("NFA reference", refFound, found);
        check("NFA reference inside a line", refInside, inside);
        if (!FHasAnchors) check("parse-tree reference", SpanOf(t, TreeReference(FParser->ParseTree.pHeadNode, t)), found);
        const TSpan byStd = Search(FTable, &TMatchCORE::MatchStd, p);
        const TSpan byEX = Search(FTable, &TMatchCORE::MatchEX, p);
        check("MatchStd", byStd, plain);
        check("MatchEX", byEX, found);
        check("MatchEX_Inside", Search(FTable, &TMatchCORE::MatchEX_Inside, p), inside);
        const TMatchCOREMatchProc chosen = FTable.ChooseMatchProc();
        check("chosen procedure", chosen == &TMatchCORE::MatchEX ? byEX : byStd, found);
        // The longest match from the text start alone, as MatchHead and MatchInside give it.
        const RE_pDFAState_t initial = FTable.GetpInitialDFAState();
        const auto walk = [p](const char *end) { return end == nullptr ? kNoMatch : At(0, end - p); };
        const auto longest = [&](TAnchors anchors) {
            const long e = FNFA->LongestAt(t, FMode, 0, anchors);
            return e < 0 ? kNoMatch : SpanOf(t, {0, e});
        };
        check("MatchHead", walk(FTable.MatchHead(p, initial)), longest(TAnchors::TextBeginsALine));
        check("MatchInside", walk(FTable.MatchInside(p, initial)), longest(TAnchors::TextInsideALine));
        check("MatchStd state by state", Search(FStates, &TMatchCORE::MatchStd, p), plain);
        check("MatchEX state by state", Search(FStates, &TMatchCORE::MatchEX, p), found);
        check("MatchEX_Inside state by state", Search(FStates, &TMatchCORE::MatchEX_Inside, p), inside);
        check("MatchStd on demand", Search(FOnDemand, &TMatchCORE::MatchStd, p), plain);
        check("MatchEX on demand", Search(FOnDemand, &TMatchCORE::MatchEX, p), found);
        check("MatchEX_Inside on demand", Search(FOnDemand, &TMatchCORE::MatchEX_Inside, p), inside);
        const int lineEnd = FMode == mcls_LF ? 10 : 13;
        const auto search = [&](TRE_LazySearcher &searcher, TRE_SearchKind kind, bool nfa) {
            const char *s = nullptr, *e = nullptr;
            if (nfa) searcher.SearchByNFA(p, kind, lineEnd, s, e);
            else searcher.Search(p, kind, lineEnd, s, e);
            return SpanOf(p, s, e);
        };
        const struct {
            const char *name;
            TRE_LazySearcher &searcher;
            bool nfa;
        } searchers[] = {{"cache cleared at every step", *FCleared, false},
                         {"given up for the NFA simulation", *FGivenUp, false},
                         {"NFA simulation", *FGivenUp, true}};
        for (const auto &x : searchers) {
            check((std::string("Std, ") + x.name).c_str(), search(x.searcher, TRE_SearchKind::Std, x.nfa), plain);
            check((std::string("EXHead, ") + x.name).c_str(), search(x.searcher, TRE_SearchKind::EXHead, x.nfa), found);
            check((std::string("EXInside, ") + x.name).c_str(), search(x.searcher, TRE_SearchKind::EXInside, x.nfa),
                  inside);
        }
        if (FTails) {
            const char *s = nullptr, *e = nullptr;
            FTails->Search(p, lineEnd, s, e);
            check("backwards from line ends", SpanOf(p, s, e), found);
            check("backwards from line ends, inside a line", SpanOf(p, s, e), inside);
        }
        if (FAWK) {
            // 1-based position and length, 0 and 0 for none.
            int start = -1, len = -1;
            const int result = FAWK->Match(text, start, len);
            const long at = found.start + 1;
            if (result != at || start != at || len != found.len)
                out += "TAWKStr::Match: " + std::to_string(result) + " (start " + std::to_string(start) + ", len " +
                       std::to_string(len) + "), expected " + std::to_string(at) + " (start " + std::to_string(at) +
                       ", len " + std::to_string(found.len) + ")\n";
        }
        return out;
    }

    std::string FExpr;
    std::unique_ptr<TREParser> FParser;
    TMatchCORE_LineSeparator FMode = mcls_CRLF;
    TMatchCORE FTable;
    TMatchCORE FStates;
    TMatchCORE FOnDemand;
    TRE_Budget FClearedBudget, FGivenUpBudget;
    std::unique_ptr<TRE_LazySearcher> FCleared, FGivenUp;
    std::unique_ptr<TRE_TailScanner> FTails;
    std::unique_ptr<TAWKStr> FAWK;
    bool FHasAnchors = false;
    std::unique_ptr<TNFAReference> FNFA;
};

// The matchers on one text with the NFA reference's answers expected; the failure names
// the case and each matcher that disagrees.
inline ::testing::AssertionResult AgreeOn(const TEveryMatcher &m, const std::string &text, const Text &t) {
    const std::string wrong = m.Disagreements(text, t);
    if (wrong.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Quoted(m.Expression()) << " in " << Quoted(text) << ' '
                                         << ModeName(m.Mode()) << "\n" << wrong;
}

// A row through every matcher; the failure names the row and each matcher that disagrees.
inline ::testing::AssertionResult EveryMatcherAgrees(const MatchRow &r) {
    const std::string wrong = TEveryMatcher(r.expr, r.mode).Disagreements(r.text, r.found, r.inside);
    if (wrong.empty()) return ::testing::AssertionSuccess();
    std::ostringstream row;
    PrintTo(r, &row);
    return ::testing::AssertionFailure() << row.str() << "\n" << wrong;
}

}  // namespace regexp_test
