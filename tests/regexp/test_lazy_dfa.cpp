// DFA states made on demand: expressions whose whole DFA the eager construction gives up
// on are answered, with the leftmost-longest match, through a bounded cache that is cleared
// when full and given up for the NFA simulation when cleared too often; one compiled
// program is searched from two threads at once, each with a searcher of its own.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "regexp/awkstr.h"
#include "regexp/lazy_dfa.h"
#include "regexp/matchcore.h"
#include "regexp/nfa.h"
#include "regexp/parser.h"

namespace {

// (a|b)*a followed by n (a|b): its whole DFA has 2^(n+1) states.
std::string AThenChoices(int n) {
    std::string e = "(a|b)*a";
    for (int i = 0; i < n; ++i) e += "(a|b)";
    return e;
}

std::string RandomAB(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string text(n, 'a');
    for (char &c : text) c = (rng() & 1) ? 'a' : 'b';
    return text;
}

// Leftmost-longest match of AThenChoices(n) in a text of a and b: from the text start to
// 21 characters past the last a that has n characters after it.
std::pair<long, long> ExpectedAThenChoices(const std::string &text, int n) {
    for (long j = static_cast<long>(text.size()) - n - 1; j >= 0; --j)
        if (text[static_cast<std::size_t>(j)] == 'a') return {0, j + n + 1};
    return {-1, 0};
}

std::pair<long, long> Span(const char *text, const char *s, const char *e) {
    if (s == nullptr) return {-1, 0};
    return {static_cast<long>(s - text), static_cast<long>(e - s)};
}

TEST(LazyDFA, BlowUpOfTwentyChoicesIsAnsweredWithTheLeftmostLongestMatch) {
    const std::string text = RandomAB(100000, 20);
    const auto expected = ExpectedAThenChoices(text, 20);
    ASSERT_EQ(expected.first, 0);
    TMatchCORE m;
    ASSERT_NO_THROW(m.SetRegExp(AThenChoices(20)));
    EXPECT_EQ(m.GetCurrentDFA(), nullptr);  // made on demand
    const char *s = nullptr, *e = nullptr;
    m.MatchStd(text.c_str(), s, e);
    EXPECT_EQ(Span(text.c_str(), s, e), expected);
    // A short text, through the match core and TAWKStr (1-based).
    const std::string tail = "bbb" + text.substr(text.size() - 40);
    const auto tailExpected = ExpectedAThenChoices(tail, 20);
    m.MatchStd(tail.c_str(), s, e);
    const auto got = Span(tail.c_str(), s, e);
    TAWKStr awk;
    awk.SetRegExp(AThenChoices(20));
    int start = 0, len = 0;
    awk.Match(tail, start, len);
    EXPECT_EQ(got, tailExpected);
    EXPECT_EQ(got.first + 1, start);
    EXPECT_EQ(got.second, len);
    // No a with 20 characters after it: no match.
    const std::string none = "a" + std::string(19, 'b');
    m.MatchStd(none.c_str(), s, e);
    EXPECT_EQ(s, nullptr);
}

TEST(LazyDFA, ACacheClearedTooOftenGivesWayToTheNFASimulation) {
    const std::string text = RandomAB(20000, 7);
    TMatchCORE m;
    m.SetRegExp(AThenChoices(20));
    const auto program = m.GetCurrentProgram();
    ASSERT_NE(program, nullptr);
    const auto expected = ExpectedAThenChoices(text, 20);
    const struct {
        const char *name;
        std::size_t cacheBytes, minClears;
        bool fallsBack;
    } cases[] = {
        {"small cache, never given up", 16 << 10, SIZE_MAX, false},
        {"small cache", 16 << 10, 3, true},
    };
    for (const auto &c : cases) {
        TRE_Budget budget;
        budget.LazyCacheBytes = c.cacheBytes;
        budget.LazyMinClears = c.minClears;
        TRE_LazySearcher searcher(program, budget);
        const char *s = nullptr, *e = nullptr;
        searcher.Search(text.c_str(), TRE_SearchKind::Std, 13, s, e);
        EXPECT_EQ(Span(text.c_str(), s, e), expected) << c.name;
        EXPECT_EQ(searcher.Fallbacks() > 0, c.fallsBack) << c.name;
        if (!c.fallsBack) {
            EXPECT_GT(searcher.DFA().Clears(), 3u) << c.name;
        }
        EXPECT_LE(searcher.DFA().MemoryBytes(), 4 * c.cacheBytes + (64 << 10)) << c.name;
    }
    // A search that fills no cache stays with the DFA.
    TRE_LazySearcher searcher(program, TRE_Budget());
    const std::string shortText = text.substr(0, 2000);
    const char *s = nullptr, *e = nullptr;
    searcher.Search(shortText.c_str(), TRE_SearchKind::Std, 13, s, e);
    EXPECT_EQ(Span(shortText.c_str(), s, e), ExpectedAThenChoices(shortText, 20));
    EXPECT_EQ(searcher.Fallbacks(), 0u);
    EXPECT_EQ(searcher.DFA().Clears(), 0u);
}

TEST(LazyDFA, ManyCharactersBeforeALineTailAreAnswered) {
    // 2,000 "." then "$" (the benchmark's pathological case has 5,000): the match is the
    // last 2,000 characters of the first line long enough.
    const std::string expr = std::string(2000, '.') + "$";
    std::string text = std::string(1500, 'x') + "\r\n" + std::string(4000, 'y') + "\r\nzz";
    for (std::size_t states : {TRE_Budget().DFAMaxStates, std::size_t{0}}) {
        TMatchCORE m;
        m.Budget.DFAMaxStates = states;
        ASSERT_NO_THROW(m.SetRegExp(expr));
        const char *s = nullptr, *e = nullptr;
        m.MatchEX(text.c_str(), s, e);
        EXPECT_EQ(Span(text.c_str(), s, e), std::make_pair(1502L + 2000, 2000L)) << states;
    }
}

TEST(LazyDFA, OneProgramSearchedFromTwoThreadsAtOnce) {
    TMatchCORE m;
    m.Budget.DFAMaxStates = 0;
    m.SetRegExp("(a|b)*a(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)$|^b+a");
    const std::shared_ptr<const TRE_Program> program = m.GetCurrentProgram();
    ASSERT_NE(program, nullptr);
    std::vector<std::string> texts;
    for (unsigned k = 0; k < 40; ++k) {
        std::string t = RandomAB(200 + 37 * k, k);
        t[t.size() / 2] = '\n';
        texts.push_back(t);
    }
    // Answers of one searcher alone, then of two searchers with small caches side by side.
    std::vector<std::pair<long, long>> expected;
    for (const std::string &t : texts) {
        const char *s = nullptr, *e = nullptr;
        m.MatchEX(t.c_str(), s, e);
        expected.push_back(Span(t.c_str(), s, e));
    }
    std::vector<int> wrong(2, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < 2; ++k)
        threads.emplace_back([&, k]() {
            TRE_Budget budget;
            budget.LazyCacheBytes = k == 0 ? 2048 : TRE_Budget().LazyCacheBytes;
            TRE_LazySearcher searcher(program, budget);
            for (int round = 0; round < 5; ++round)
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    const char *s = nullptr, *e = nullptr;
                    searcher.Search(texts[i].c_str(), TRE_SearchKind::EXHead, 13, s, e);
                    if (Span(texts[i].c_str(), s, e) != expected[i]) ++wrong[static_cast<std::size_t>(k)];
                }
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

}  // namespace
