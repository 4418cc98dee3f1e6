// The preprocessor as the compiled expression drives it: the two options, compiling
// again when an option is switched, the cache keyed by the rewritten expression, and
// preprocessor errors leaving the current expression alone. Literals are CP932 bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "regexp/fuzzy_dictionary.h"
#include "regexp/matchcore.h"

namespace {

class PreProcessorWiring : public ::testing::Test {
protected:
    // Each test starts with one default dictionary of equivalent characters; the rewrites the
    // tests expect once the fuzzy option is on, such as (Ａ|ａ|A|a) for a, come from it.
    PreProcessorWiring() { re_.GetListOfFuzzyCharDic().push_back(RE_FuzzyCharDic()); }

    // The matched text, or "<none>".
    std::string Match(const std::string &text) const {
        const char *start = nullptr;
        const char *end = nullptr;
        re_.MatchStd(text.c_str(), start, end);
        return start == nullptr ? std::string("<none>") : std::string(start, end);
    }

    // gtest builds a fresh fixture for each test, so each test begins with only the empty
    // expression cached and both options off.
    TMatchCORE re_;
};

TEST_F(PreProcessorWiring, OptionsAreOffUntilSwitchedOn) {
    EXPECT_FALSE(re_.GetUseFuzzyCharDic());
    EXPECT_FALSE(re_.GetUseSynonymDic());
    re_.SetRegExp("ab");
    EXPECT_EQ(re_.GetProcessedRegExp(), "ab");
    // Without rewriting, the full-width pair is passed over and the match is the ASCII pair after
    // the space.
    EXPECT_EQ(Match("ＡＢ ab"), "ab");
}

TEST_F(PreProcessorWiring, SwitchingTheFuzzyOptionCompilesAgainAndBack) {
    re_.SetRegExp("ab");
    const TRE_DFA *plain = re_.GetCurrentDFA();
    EXPECT_EQ(Match("ＡＢ"), "<none>");

    re_.SetUseFuzzyCharDic(true);
    EXPECT_TRUE(re_.GetUseFuzzyCharDic());
    EXPECT_EQ(re_.RegExp(), "ab");
    EXPECT_EQ(re_.GetProcessedRegExp(), "(Ａ|ａ|A|a)(Ｂ|ｂ|B|b)");
    // The cache now holds the empty entry, ab and the rewritten expression, since entries are
    // keyed by the rewritten text rather than by the source.
    EXPECT_EQ(re_.RegExpList().size(), 3u);
    EXPECT_EQ(Match("xxＡｂ"), "Ａｂ");
    EXPECT_EQ(Match("aＢ"), "aＢ");

    // Switching off selects the earlier entry without compiling it again.
    re_.SetUseFuzzyCharDic(false);
    EXPECT_EQ(re_.GetProcessedRegExp(), "ab");
    EXPECT_EQ(re_.GetCurrentDFA(), plain);
    EXPECT_EQ(re_.RegExpList().size(), 3u);
    EXPECT_EQ(Match("ＡＢ"), "<none>");
}

TEST_F(PreProcessorWiring, EquivalentSpellingsMatchAndShareOneCacheEntry) {
    re_.SetUseFuzzyCharDic(true);
    re_.SetRegExp("ｶﾞｽ");
    const TRE_DFA *dfa = re_.GetCurrentDFA();
    EXPECT_EQ(Match("都市ガスの"), "ガス");
    EXPECT_EQ(Match("か゛す"), "か゛す");
    EXPECT_EQ(Match("カス"), "<none>");
    const std::size_t entries = re_.RegExpList().size();
    re_.SetRegExp("がス");  // another spelling, same rewritten expression
    // Both spellings rewrite to one expression, so the lookup is a hit: the same DFA and no new
    // entry, while RegExp still reports the spelling given.
    EXPECT_EQ(re_.GetCurrentDFA(), dfa);
    EXPECT_EQ(re_.RegExpList().size(), entries);
    EXPECT_EQ(re_.RegExp(), "がス");
}

TEST_F(PreProcessorWiring, SynonymsThenEquivalentCharacters) {
    re_.GetListOfSynonymDic().push_back(std::make_shared<const REDictionary_t>(REDictionary_t{{"color", "colour"}}));
    re_.SetRegExp("colors?");
    re_.SetUseSynonymDic(true);
    // The rewrite applies although the expression was set before the option, because switching an
    // option compiles the current source again.
    EXPECT_EQ(re_.GetProcessedRegExp(), "(color|colour)s?");
    EXPECT_EQ(Match("the colours"), "colours");
    EXPECT_EQ(Match("COLOR"), "<none>");
    re_.SetUseFuzzyCharDic(true);
    // With both options on, equivalent characters are applied to the synonym alternatives too, so
    // the full-width spelling of colours matches whole.
    EXPECT_EQ(Match("ＣＯＬＯＵＲＳ"), "ＣＯＬＯＵＲＳ");
}

TEST_F(PreProcessorWiring, PreprocessorErrorsLeaveTheCurrentExpression) {
    re_.SetUseFuzzyCharDic(true);
    re_.SetRegExp("ab");
    const int current = re_.CurrentIndex();
    const std::size_t entries = re_.RegExpList().size();
    try {
        re_.SetRegExp("x[a");
        ADD_FAILURE() << "no error";
    } catch (const ERegExpParser &e) {
        EXPECT_EQ(e.Kind(), RE_ErrorKind::NeedRBracket);
        EXPECT_EQ(e.ErrorPos, 4);
    }
    // The preprocessor throws before any lookup or compilation, so the source, the index, the
    // entry count and the matching all stay as they were.
    EXPECT_EQ(re_.RegExp(), "ab");
    EXPECT_EQ(re_.CurrentIndex(), current);
    EXPECT_EQ(re_.RegExpList().size(), entries);
    EXPECT_EQ(Match("Ａb"), "Ａb");
}

TEST_F(PreProcessorWiring, WithOptionsOffTheParserReportsTheError) {
    re_.SetRegExp("ab");
    // With both options off nothing is rewritten, so the text reaches the parser unchanged and the
    // parser is what throws.
    EXPECT_THROW(re_.SetRegExp("x[a"), ERegExpParser);
    // A compilation failure selects the empty expression.
    EXPECT_EQ(re_.RegExp(), "");
    EXPECT_EQ(re_.CurrentIndex(), 0);
}

}  // namespace
