// Worked match cases, each run through every matcher (the match core's procedures through
// the DFA's table and state by state, TAWKStr::Match, the parse-tree and NFA references):
// plain expressions, anchors in both line modes, and faults mended; then random expressions
// longer than the exhaustive comparison reaches (test_match_exhaustive_cp932.cpp), with
// repetitions, ranges and line-end escapes. Cases that need double-byte text are in
// test_match_cases_cp932.cpp.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "match_cases.h"
#include "regexp_test_support.h"

namespace {

using regexp_test::At;
using regexp_test::kNoMatch;
using regexp_test::MatchRow;
using namespace std::string_literals;

constexpr TMatchCORE_LineSeparator CRLF = mcls_CRLF;
constexpr TMatchCORE_LineSeparator LF = mcls_LF;

const MatchRow kPlain[] = {
    {"ab*", CRLF, "xabbby", At(1, 4)},
    {"a*", CRLF, "aab", At(0, 2)},
    {"a*", CRLF, "baa", At(0, 0)},
    {"a*", CRLF, "bbb", At(0, 0)},
    {"a*", CRLF, "", At(0, 0), kNoMatch},  // MatchEX_Inside: only a line tail in an empty text
    {"a", CRLF, "", kNoMatch},
    {"", CRLF, "xyz", At(0, 0)},
    {"b+", CRLF, "abbc", At(1, 2)},
    {"b+", CRLF, "xyz", kNoMatch},
    {"xyz|xy|x", CRLF, "axyxyz", At(1, 2)},
    {"a$b", CRLF, "xa$b", At(1, 3)},  // '$' in the middle is a plain character
    {"a.c", CRLF, "a\r\nc abc", At(5, 3)},
    {"b", CRLF, "a\0b"s, kNoMatch},  // a zero byte ends the text
};

// The text start begins a line for MatchEX, not for MatchEX_Inside; a position after LF
// begins one for both.
const MatchRow kAnchors[] = {
    {"^b", CRLF, "ab\r\nbc", At(4, 1)},
    {"^b", CRLF, "ab", kNoMatch},
    {"^b", LF, "a\nb", At(2, 1)},
    {"^b", CRLF, "b\nb", At(0, 1), At(2, 1)},
    {"c$", CRLF, "abc\r\n", At(2, 1)},
    {"c$", CRLF, "abc", At(2, 1)},
    {"c$", LF, "abc\r\n", kNoMatch},
    {"c$", LF, "abc\n", At(2, 1)},
    {"c$", LF, "abc\nd", At(2, 1)},
    {"c$", CRLF, "abc\nd", kNoMatch},
    {"$", CRLF, "ab", At(2, 0)},
    {"^", CRLF, "ab", At(0, 0), kNoMatch},
    {"^$", CRLF, "", At(0, 0), kNoMatch},
    {"^$", CRLF, "a\r\n\r\nb", At(3, 0)},
    {"^$", CRLF, "a\n", At(2, 0)},
    {"^a|b", CRLF, "xb", At(1, 1)},
    {"^ab|a", CRLF, "ab", At(0, 2), At(0, 1)},
    {"^a|ab", CRLF, "ab", At(0, 2)},
    {"^a*", CRLF, "b", At(0, 0), kNoMatch},
    {"x|^y", CRLF, "\ny", At(1, 1)},
    {"b$|bc", CRLF, "xbc", At(1, 2)},
    {"(^a)*", CRLF, "^a^a", At(0, 4)},  // '^' inside a repetition is a plain character
};

// Obvious faults mended: the terminator is the end of the text and never a character,
// so an expression that can repeat code 0 cannot keep a walk standing on it; a line tail
// counts where the expression could also read on through the line end; a character that
// both an anchor written mid-expression and a class can read follows both; at a line
// head, a match that does not need the line head still counts.
const MatchRow kMended[] = {
    {"\\0*", CRLF, "abc", At(0, 0)},
    {"\\0*", CRLF, "", At(0, 0), kNoMatch},
    {"a\\0*", CRLF, "xa", At(1, 1)},
    {"a\\0", CRLF, "a", kNoMatch},
    {"[\\0-a]*", CRLF, "aab", At(0, 2)},
    {"^\\0*$", CRLF, "", At(0, 0), kNoMatch},
    {"(\\0|a)*$", CRLF, "aa", At(0, 2)},
    {"^[\\0-z]*", CRLF, "abc", At(0, 3), kNoMatch},
    {"a$|a\\rx", CRLF, "a\r\n", At(0, 1)},
    {"a$|a\\nx", LF, "a\nb", At(0, 1)},
    {"a^b|a[^x]c", CRLF, "a^b", At(0, 3)},
    {"a^b|a[^x]c", CRLF, "a^c", At(0, 3)},
    {"^a|b*", CRLF, "", At(0, 0), kNoMatch},
    {"^a|()", CRLF, "", At(0, 0), kNoMatch},
};

class MatchCases : public ::testing::TestWithParam<MatchRow> {};

TEST_P(MatchCases, EveryMatcherAgrees) { EXPECT_TRUE(regexp_test::EveryMatcherAgrees(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Plain, MatchCases, ::testing::ValuesIn(kPlain));
INSTANTIATE_TEST_SUITE_P(Anchors, MatchCases, ::testing::ValuesIn(kAnchors));
INSTANTIATE_TEST_SUITE_P(Mended, MatchCases, ::testing::ValuesIn(kMended));

// A random text of up to six pieces.
std::string RandomText(std::mt19937 &rng, const std::vector<std::string> &letters) {
    std::string text;
    const int n = static_cast<int>(rng() % 7);
    for (int i = 0; i < n; ++i) text += letters[rng() % letters.size()];
    return text;
}

TEST(RandomMatchCases, PlainExpressionsAgreeWithTheParseTree) {
    std::mt19937 rng(2024);
    const std::vector<std::string> atoms = {"a", "b", "\x88\x9F", ".", "[ab]", "[^a]", "[b-\x88\x9F]", "()"};
    const std::vector<std::string> letters = {"a", "b", "c", "\x88\x9F"};
    regexp_test::TEveryMatcher m(false);
    int checked = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string e = regexp_test::RandomExpression(rng, atoms, 8, 3);
        try {
            m.Set(e, CRLF);
        } catch (const ERegExpParser &) {
            continue;
        }
        for (int t = 0; t < 8; ++t) {
            const std::string text = RandomText(rng, letters);
            const regexp_test::Text decoded = regexp_test::Decode(text.c_str());
            ASSERT_TRUE(regexp_test::AgreeOn(m, text, decoded));
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(RandomMatchCases, AnchoredExpressionsAgreeWithTheNFA) {
    std::mt19937 rng(4321);
    const std::vector<std::string> atoms = {"a", "b", "^", "$", "\\r", "\\n", ".", "[ab]", "[^a]", "[\\n-b]"};
    const std::vector<std::string> letters = {"a", "b", "^", "$", "\r", "\n"};
    regexp_test::TEveryMatcher m(false);
    int checked = 0;
    for (int round = 0; round < 500; ++round) {
        const std::string e = regexp_test::RandomExpression(rng, atoms, 7, 4);
        try {
            m.Set(e, CRLF);
        } catch (const ERegExpParser &) {
            continue;
        }
        if (!m.Core().GetHasLHead() && !m.Core().GetHasLTail()) continue;
        for (int t = 0; t < 8; ++t) {
            const std::string text = RandomText(rng, letters);
            const regexp_test::Text decoded = regexp_test::Decode(text.c_str());
            for (TMatchCORE_LineSeparator mode : {CRLF, LF}) {
                m.Set(e, mode);
                ASSERT_TRUE(regexp_test::AgreeOn(m, text, decoded));
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 500);
}

// Runs of states that move only to the next one, long enough to cross the words of an NFA set,
// on either side of the size from which the whole DFA makes their moves a word at a time: the
// same matches as a DFA built member by member (every matcher's state-by-state core also makes
// them a word at a time, whatever the size, in the other tables).
TEST(RandomMatchCases, LongRunsOfSingleMovesMatchAsMemberByMember) {
    const auto times = [](const std::string &s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // Each expression with a text it matches, which is then altered a character or two.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {".*" + times(".", 130), times("a", 131)},
        {times(".", 130) + "$", times("x", 130)},
        {"a" + times("[ab]", 100) + "b", "a" + times("ab", 50) + "b"},
        {"(x|" + times(".", 80) + ")y", times("a", 80) + "y"},
        {times("\x88\x9F", 70) + "a", times("\x88\x9F", 70) + "a"},
        {times("[^a]", 100) + ".*b", times("x", 100) + "ab"},
        {times("ab.", 45), times("abx", 45)},
        {"b" + times(".", 300), "b" + times("a", 300)},
        {"^" + times("[ab]", 260) + "$", times("ab", 130)},
    };
    std::mt19937 rng(77);
    const std::vector<std::string> letters = {"a", "b", "x", "y", "\x88\x9F", "\r\n"};
    int checked = 0;
    for (const auto &[e, sample] : cases) {
        std::vector<std::string> chars;  // the sample's characters
        for (std::size_t k = 0; k < sample.size(); k += static_cast<unsigned char>(sample[k]) >= 0x80 ? 2 : 1)
            chars.push_back(sample.substr(k, static_cast<unsigned char>(sample[k]) >= 0x80 ? 2 : 1));
        std::vector<std::string> texts;
        for (int t = 0; t < 16; ++t) {
            std::vector<std::string> c = chars;
            for (int edit = 0; edit < t % 3; ++edit) {
                const std::size_t at = rng() % c.size();
                switch (rng() % 3) {
                    case 0: c[at] = letters[rng() % letters.size()]; break;
                    case 1: c.erase(c.begin() + static_cast<std::ptrdiff_t>(at)); break;
                    default: c.insert(c.begin() + static_cast<std::ptrdiff_t>(at), letters[rng() % letters.size()]);
                }
            }
            std::string text;
            for (const std::string &x : c) text += x;
            texts.push_back(text);
        }
        for (TMatchCORE_LineSeparator mode : {CRLF, LF}) {
            TMatchCORE cores[3];
            cores[0].Budget.DFAChainMinStates = std::numeric_limits<std::int32_t>::max();  // member by member
            cores[1].Budget.DFAChainMinStates = 0;
            for (TMatchCORE &c : cores) {
                c.LineSeparator = mode;
                c.SetRegExp(e);
            }
            for (const std::string &text : texts) {
                for (const TMatchCOREMatchProc proc : {&TMatchCORE::MatchStd, &TMatchCORE::MatchEX, &TMatchCORE::MatchEX_Inside}) {
                    const auto expected = regexp_test::Search(cores[0], proc, text.c_str());
                    EXPECT_EQ(regexp_test::Search(cores[1], proc, text.c_str()), expected) << e << " in " << text;
                    EXPECT_EQ(regexp_test::Search(cores[2], proc, text.c_str()), expected) << e << " in " << text;
                }
                if (regexp_test::Search(cores[0], &TMatchCORE::MatchEX, text.c_str()) != kNoMatch) ++checked;
            }
        }
    }
    EXPECT_GT(checked, 150);  // texts where the expression matches
}

}  // namespace
