// Expressions whose matches end at line ends, searched backwards from each line end: the
// same leftmost-longest match as the forward search on random CP932 text (lead-range trail
// bytes, dangling lead bytes, CR and LF), the expressions it must not take, and the
// search that used to take quadratic time.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "linesearch/grep.h"
#include "regexp/awkstr.h"
#include "regexp/lazy_dfa.h"
#include "regexp/matchcore.h"
#include "regexp/nfa.h"
#include "regexp/parser.h"
#include "regexp/tail_scan.h"

namespace {

// The line grep's anchors are line feeds.
std::shared_ptr<const TRE_Program> Reversed(const std::string &expr, WChar_t head = RE_LINEHEAD_WCHAR,
                                            WChar_t tail = RE_LINETAIL_WCHAR) {
    TRE_Budget budget;
    TREParser parser(expr, budget);
    parser.Run();
    TRE_NFA nfa(&parser, head, tail, budget);
    nfa.Run();
    return TRE_Program::ReversedFromTails(nfa);
}

std::pair<long, long> Span(const char *text, const char *s, const char *e) {
    if (s == nullptr) return {-1, 0};
    return {static_cast<long>(s - text), static_cast<long>(e - s)};
}

// Bytes that make the hard cases likely: lead bytes whose trail bytes are lead-range too
// (0x88 0x9F is 亜), ASCII trail bytes, CR and LF.
std::string RandomText(std::mt19937 &rng, std::size_t n) {
    static const unsigned char alphabet[] = {'a', 'b', 'x', '\r', '\n', 0x82, 0xA0, 0x88, 0x9F, 0xE0, 0x40, 0x5C};
    std::string t(n, 'a');
    for (char &c : t) c = static_cast<char>(alphabet[rng() % sizeof alphabet]);
    return t;
}

TEST(TailScan, FindsWhatTheForwardSearchFinds) {
    const std::vector<std::string> exprs = {
        "a$", "$", ".$", "ab*$", "x*$", "(a|\x82\xA0)+$", "[a-z]+$", "a$$", "(a|b$)x*$", "...$", "[^a]$",
        "\x88\x9F.*$", "[\x88\x9F-\x98\x72]$", "(\x82\xA0|\x9F\x40|@)+$", "a.*a$",
    };
    std::mt19937 rng(1234);
    std::vector<std::string> texts = {"", "a", "\x82", "a\r\nb", "\x88\x9F\x88\x9F\x88\x9F", "b\x88\r\na\n"};
    for (int i = 0; i < 300; ++i) texts.push_back(RandomText(rng, rng() % 24));
    int compared = 0, found = 0;
    for (const std::string &expr : exprs) {
        const auto reversed = Reversed(expr);
        ASSERT_NE(reversed, nullptr) << expr;
        TRE_TailScanner tails(reversed, TRE_Budget());
        for (const TMatchCORE_LineSeparator sep : {mcls_CRLF, mcls_LF}) {
            TMatchCORE m;
            m.LineSeparator = sep;
            m.SetRegExp(expr);
            for (const std::string &text : texts) {
                const char *s = nullptr, *e = nullptr;
                m.MatchEX(text.c_str(), s, e);
                const auto forward = Span(text.c_str(), s, e);
                tails.Search(text.c_str(), sep == mcls_CRLF ? 13 : 10, s, e);
                EXPECT_EQ(Span(text.c_str(), s, e), forward) << expr << " in " << ::testing::PrintToString(text);
                ++compared;
                found += forward.first >= 0;
            }
        }
    }
    EXPECT_GT(found, compared / 4);
}

std::vector<std::string> GrepMatches(TGrep &grep, const std::string &text) {
    std::vector<std::string> lines;
    grep.OnMatchText = [&](TGrep &, std::string_view line, std::int64_t) { lines.emplace_back(line); };
    grep.GrepText(text);
    return lines;
}

// Whether the line's last character is a lead byte alone (the line grep reads such a line
// with the next one).
bool EndsInLoneLead(const std::string &line) {
    std::size_t i = 0, last = std::string::npos;
    while (i < line.size()) {
        last = i;
        i += IsCP932LeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
    }
    return last != std::string::npos && last + 1 == line.size() && IsCP932LeadByte(static_cast<unsigned char>(line[last]));
}

TEST(TailScan, TellsTheLinesTheLineGrepSelects) {
    // Lines without line ends, none ending in a lead byte alone.
    static const unsigned char alphabet[] = {'a', 'b', 'x', 0x82, 0xA0, 0x88, 0x9F, 0xE0, 0x40, 0x5C, ' '};
    std::mt19937 rng(99);
    std::vector<std::string> lines = {"", "a", "\x88\x9F\x88\x9F", "\x9F\x88\x9F\x88 "};
    while (lines.size() < 300) {
        std::string line(rng() % 16, 'a');
        for (char &c : line) c = static_cast<char>(alphabet[rng() % sizeof alphabet]);
        if (!EndsInLoneLead(line)) lines.push_back(line);
    }
    for (const std::string expr : {"a$", "$", ".$", "x*$", "(a|\x82\xA0)+$", "\x88\x9F.*$", "(\x82\xA0|\x9F\x40|@)+$",
                                    "[\x88\x9F-\x98\x72]$", "@$", "\x88\x9F$"}) {
        const auto reversed = Reversed(expr, 0x0A, 0x0A);
        ASSERT_NE(reversed, nullptr) << expr;
        TRE_TailScanner tails(reversed, TRE_Budget());
        TGrep grep;
        grep.SetRegExp(expr);
        for (const std::string &line : lines) {
            const bool selected = !GrepMatches(grep, line + "\n").empty();
            EXPECT_EQ(tails.LineHasMatch(line.data(), line.data() + line.size()), selected)
                << expr << " in " << ::testing::PrintToString(line);
        }
    }
}

TEST(TailScan, LeavesExpressionsWhoseMatchesNeedNotEndAtALineEnd) {
    for (const char *expr : {"a", "^a$", "a|b$", "a$b", "a\n$", "[\r]$", "(a$)*", "x*"})
        EXPECT_EQ(Reversed(expr), nullptr) << expr;
}

TEST(TailScan, ManyCharactersBeforeTheLineEndAreFoundInOnePass) {
    const std::string expr = std::string(5000, '.') + "$";
    struct Case {
        std::string text;
        long start;
    };
    const std::string kanji = [] {
        std::string s;
        for (int i = 0; i < 20000; ++i) s += "\x88\x9F";  // 亜: both bytes lead-range
        return s;
    }();
    const std::vector<Case> cases = {
        {std::string(100 * 1024, 'a'), 100 * 1024 - 5000},
        {std::string(4000, 'a') + "\r\n" + std::string(100 * 1024, 'b'), 4002 + 100 * 1024 - 5000},
        {"x" + kanji, 1 + 2 * (20000 - 5000)},
        {std::string(4999, 'a'), -1},
    };
    // With the whole DFA, and with states made on demand (an eager limit of 10 states).
    for (const std::size_t eagerStates : {std::size_t{10000}, std::size_t{10}}) {
        TMatchCORE m;
        TAWKStr awk;
        m.Budget.DFAMaxStates = awk.Budget.DFAMaxStates = eagerStates;
        m.SetRegExp(expr);
        awk.SetRegExp(expr);
        ASSERT_EQ(m.GetCurrentDFA() == nullptr, eagerStates == 10);
        for (const Case &c : cases) {
            const char *s = nullptr, *e = nullptr;
            m.MatchEX(c.text.c_str(), s, e);
            EXPECT_EQ(Span(c.text.c_str(), s, e).first, c.start) << eagerStates;
            if (c.start >= 0) {
                EXPECT_EQ(e, c.text.c_str() + c.text.size());
            }
            int start = 0, len = 0;
            awk.Match(c.text, start, len);
            EXPECT_EQ(start, c.start + 1) << eagerStates;
        }
        // The line grep, on the same lines.
        TGrep grep;
        grep.Budget.DFAMaxStates = eagerStates;
        grep.SetRegExp(expr);
        std::string text;
        std::vector<std::string> selected;
        for (const Case &c : cases) {
            text += c.text + "\n";
            if (c.start >= 0) selected.push_back(c.text.substr(c.text.rfind('\n') + 1));
        }
        EXPECT_EQ(GrepMatches(grep, text), selected) << eagerStates;
    }
}

}  // namespace
