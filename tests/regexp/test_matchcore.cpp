// Match core: the line-end test, the head and inside walks from a given state, the empty
// expression after a failed set, long texts, and the skipping searches against a walk from
// every position. Worked match cases for every matcher are in test_match_cases.cpp.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "match_cases.h"
#include "regexp/dfa.h"
#include "regexp/matchcore.h"

namespace {

using regexp_test::At;
using regexp_test::Find;
using regexp_test::kNoMatch;
using regexp_test::Search;
using regexp_test::SpanOf;
using regexp_test::TSpan;

TEST(MatchCore, IsLineEndFollowsTheMode) {
    TMatchCORE m;
    EXPECT_EQ(m.LineSeparator, mcls_CRLF);
    EXPECT_TRUE(m.IsLineEnd(13));
    EXPECT_FALSE(m.IsLineEnd(10));
    m.LineSeparator = mcls_LF;
    EXPECT_TRUE(m.IsLineEnd(10));
    EXPECT_FALSE(m.IsLineEnd(13));
    m.LineSeparator = static_cast<TMatchCORE_LineSeparator>(7);
    EXPECT_FALSE(m.IsLineEnd(10));
    EXPECT_FALSE(m.IsLineEnd(13));
}

TEST(MatchCore, HeadAndInsideFromAGivenState) {
    TMatchCORE m;
    m.SetRegExp("^ab|a");
    const std::string text = "ab";
    const char *p = text.c_str();
    EXPECT_EQ(m.MatchHead(p, m.GetpInitialDFAState()), p + 2);
    EXPECT_EQ(m.MatchInside(p, m.GetpInitialDFAState()), p + 1);
    EXPECT_EQ(m.MatchInside(p, nullptr), nullptr);
    m.SetRegExp("^x|a");
    EXPECT_EQ(m.MatchHead(p, m.GetpInitialDFAState()), p + 1);
    EXPECT_EQ(m.MatchHead(p, nullptr), nullptr);
}

TEST(MatchCore, EmptyExpressionAfterAFailedSetMatchesEverywhere) {
    TMatchCORE m;
    m.SetRegExp("^x");
    EXPECT_THROW(m.SetRegExp("("), ERegExpParser);
    EXPECT_EQ(Search(m, &TMatchCORE::MatchStd, "abc"), At(0, 0));
    EXPECT_EQ(Search(m, &TMatchCORE::MatchEX, "abc"), At(0, 0));
}

// Walks that restart at every position and run to the end of a long line would take
// time quadratic in the line; these finish at once.
TEST(MatchCore, LongFailingWalksStayLinear) {
    const std::string line(300000, 'a');
    EXPECT_EQ(Find(".*x", line), kNoMatch);
    EXPECT_EQ(Find("a*b", line), kNoMatch);
    EXPECT_EQ(Find("a*b|a*$", line + "\r\n" + line), At(0, 300000));
    EXPECT_EQ(Find("a*x$", line), kNoMatch);
    EXPECT_EQ(Find("^a*x|b", line + "\n" + line + "b"), At(600001, 1));
    EXPECT_EQ(Find("a+c|ab", line + "b"), At(299999, 2));
}

TEST(MatchCore, LongTextMatchAtTheEnd) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "\x82\xA0z";  // あz
    text += "needle";
    EXPECT_EQ(Find("ne+dle", text), At(60000, 6));
    EXPECT_EQ(Find("dle$", text), At(60003, 3));
}

// The searches skip ahead (plain strings, the string every match begins with, the bytes
// that can begin one) and advance all start positions together. They must find what a
// walk from every character position finds: here on long texts full of lead-byte-range
// bytes, where a skip often lands on a trail byte.
struct WalkEveryPosition {
    const TMatchCORE &m;

    static const char *Step(const char *p) {
        PCharGetWChar(p);
        return p;
    }
    TSpan Std(const char *text) const {
        const RE_pDFAState_t initial = m.GetpInitialDFAState();
        if (*text == '\0') return initial->Accepted != 0 ? At(0, 0) : kNoMatch;
        for (const char *s = text; *s != '\0'; s = Step(s)) {
            const char *end = nullptr;
            const char *q = s;
            for (RE_pDFAState_t state = initial; state != nullptr;) {
                if (state->Accepted != 0) end = q;
                const char *at = q;
                const WChar_t wc = PCharGetWChar(q);
                if (q == at) break;
                state = TRegularExpression::NextDFAState(state, wc);
            }
            if (end != nullptr) return SpanOf(text, s, end);
        }
        return kNoMatch;
    }
    TSpan EX(const char *text, bool lineHead) const {
        const RE_pDFAState_t initial = m.GetpInitialDFAState();
        if (lineHead) {
            if (const char *e = m.MatchHead(text, initial)) return SpanOf(text, text, e);
        }
        const char *s = text;
        for (; *s != '\0'; s = Step(s)) {
            if (const char *e = m.MatchInside(s, initial)) return SpanOf(text, s, e);
            if (*s == '\n' && m.GetHasLHead()) {
                if (const char *e = m.MatchHead(s + 1, initial)) return SpanOf(text, s + 1, e);
            }
        }
        if (m.GetHasLTail() && TRegularExpression::NextDFAState(initial, m.GetLineTailWChar()) != nullptr)
            return SpanOf(text, s, s);
        return kNoMatch;
    }
};

TEST(MatchCore, SkippingSearchesAgreeWithAWalkFromEveryPosition) {
    const char *exprs[] = {
        "\x88\x9F", "\x9F\x88", "a\x88\x9F", "\x88\x9F+", "\x88\x9F\x88\x9F[ab]", "(\x88\x9F|a)b",
        "[\x88\x9F-\x88\xFC]+a", "[^a\x81\x42]+\x81\x42", "a[^b]*b", "^\x88\x9F", "\x88\x9F$", "^a|b$",
        "^[ab]+$", "b*$", "^", "$", "\x81\x42", "(ab|\x88\x88)\x88\x9F", "a.*\x88\x9F", "[0-9]+ *a",
        "(a|b)[^\x81\x42]*\x88\x9F", "^[ab]*\x88\x88$", "b[^a]*a|\x81\x42",
    };
    const std::vector<std::string> pieces = {"a", "b", "\x88", "\x9F", "\x88\x9F", "\x88\x88", "\x81\x42",
                                             "\n", "\r\n", "0", " ", "\xE0\x40"};
    std::mt19937 rng(1111);
    for (const char *e : exprs) {
        for (bool rows : {true, false}) {
            TMatchCORE m;
            if (!rows) m.Budget.DFAMaxRowEntries = 0;  // moves searched state by state
            m.SetRegExp(e);
            ASSERT_EQ(m.GetpInitialDFAState()->Row != nullptr, rows);
            const WalkEveryPosition ref{m};
            for (int round = 0; round < 150; ++round) {
                std::string text;
                const int n = static_cast<int>(rng() % 120);
                // Long stretches of one piece make many skips and long lead-byte runs.
                for (int i = 0; i < n;) {
                    const std::string &piece = pieces[rng() % pieces.size()];
                    const int repeat = rng() % 4 == 0 ? 1 + static_cast<int>(rng() % 40) : 1;
                    for (int r = 0; r < repeat && i < n; ++r, ++i) text += piece;
                }
                for (TMatchCORE_LineSeparator mode : {mcls_CRLF, mcls_LF}) {
                    m.LineSeparator = mode;
                    const char *p = text.c_str();
                    ASSERT_EQ(Search(m, &TMatchCORE::MatchStd, p), ref.Std(p)) << "MatchStd " << e << " in " << text;
                    ASSERT_EQ(Search(m, &TMatchCORE::MatchEX, p), ref.EX(p, true)) << "MatchEX " << e << " in " << text;
                    ASSERT_EQ(Search(m, &TMatchCORE::MatchEX_Inside, p), ref.EX(p, false))
                        << "MatchEX_Inside " << e << " in " << text;
                }
            }
        }
    }
}

}  // namespace
