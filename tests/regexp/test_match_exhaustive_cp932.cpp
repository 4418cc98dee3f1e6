// Every short expression over a small alphabet against every short text over another, in
// each line mode that can matter, through every matcher, with the NFA reference's answer
// as the expected one. The double-byte character ヂ ends in the byte of 'a', so a search
// that starts on its trail byte shows. Expressions that do not compile are skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match_cases.h"

namespace {

const std::vector<std::string> kTokens = {"a", "b", ".", "*", "|", "(", ")", "^", "$", "[ab]", "ヂ"};
// Without the second letter and the class, for the longer expressions.
const std::vector<std::string> kFewerTokens = {"a", ".", "*", "|", "(", ")", "^", "$", "ヂ"};
const std::vector<std::string> kLetters = {"a", "b", "ヂ", "\r", "\n"};

// Every sequence of 1 to maxLen pieces, or of 0 to maxLen with withEmpty.
std::vector<std::string> Sequences(const std::vector<std::string> &pieces, int maxLen, bool withEmpty) {
    std::vector<std::string> out;
    std::vector<std::string> level = {""};
    if (withEmpty) out.push_back("");
    for (int len = 1; len <= maxLen; ++len) {
        std::vector<std::string> longer;
        for (const std::string &s : level)
            for (const std::string &p : pieces) longer.push_back(s + p);
        out.insert(out.end(), longer.begin(), longer.end());
        level = std::move(longer);
    }
    return out;
}

// Checks every expression on every text; the first disagreement ends the test with the
// case and each matcher that disagrees.
void CheckAll(const std::vector<std::string> &tokens, int maxTokens, int maxLetters) {
    std::vector<std::pair<std::string, regexp_test::Text>> texts;
    for (const std::string &text : Sequences(kLetters, maxLetters, true))
        texts.emplace_back(text, regexp_test::Decode(text.c_str()));
    regexp_test::TEveryMatcher m(false);
    for (const std::string &expr : Sequences(tokens, maxTokens, false)) {
        // The line mode decides only where a line tail can be taken.
        const bool tail = expr.find('$') != std::string::npos;
        for (TMatchCORE_LineSeparator mode : {mcls_CRLF, mcls_LF}) {
            if (mode == mcls_LF && !tail) break;
            try {
                m.Set(expr, mode);
            } catch (const ERegExpParser &) {
                break;
            }
            for (const auto &text : texts) ASSERT_TRUE(regexp_test::AgreeOn(m, text.first, text.second));
        }
    }
}

TEST(ExhaustiveMatch, ExpressionsOfUpToThreeTokensOnTextsOfUpToThreeCharacters) { CheckAll(kTokens, 3, 3); }

TEST(ExhaustiveMatch, ExpressionsOfUpToTwoTokensOnTextsOfUpToFourCharacters) { CheckAll(kTokens, 2, 4); }

TEST(ExhaustiveMatch, ExpressionsOfUpToFourOfFewerTokensOnTextsOfUpToTwoCharacters) { CheckAll(kFewerTokens, 4, 2); }

}  // namespace
