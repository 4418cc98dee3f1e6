// POSIX extended syntax translated into the engine's, checked by what the translation finds
// (the engine's leftmost-longest match), and the constructs each syntax refuses with their
// positions. ソ and 表 end in a backslash byte, so an element cut at a trail byte shows up.
#include <gtest/gtest.h>

#include <string>

#include "pattern_syntax.h"
#include "regexp/awkstr.h"

namespace {

using qv::tools::CheckEngineSyntax;
using qv::tools::EPatternSyntax;
using qv::tools::TranslateBasic;
using qv::tools::TranslateExtended;

// The leftmost-longest match of a pattern in the engine's syntax in text, or "(none)".
std::string FirstEngineMatch(const std::string& pattern, const std::string& text)
{
    // Match reports a start counted from 1 and a length in bytes, or a result of zero or less when
    // nothing matches, hence start - 1. For a{2} in caaab the engine gives start 2 and length 2,
    // so substr(1, 2) is "aa".
    TAWKStr m;
    m.SetRegExp(pattern);
    int start = 0, len = 0;
    if (m.Match(text, start, len) <= 0) return "(none)";
    return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(len));
}

// Each extended pattern is translated first, so these tests judge the translation only by what it
// finds, not by its text.
std::string FirstMatch(const std::string& ere, const std::string& text)
{
    return FirstEngineMatch(TranslateExtended(ere), text);
}

// A pattern, the text to search and the expected leftmost-longest match or "(none)". The
// basic-syntax test reuses it, so ere may hold a basic pattern.
struct Translated {
    const char* ere;
    const char* text;
    const char* match;
};

TEST(ExtendedSyntax, TranslationsFindWhatPosixMeans)
{
    // ソ{2} and 表{3} show that an interval repeats the whole double-byte character, not its trail
    // byte. [ソ] against \ソ matches ソ, not the lone backslash. Inside brackets a backslash is
    // plain, so [\n] takes the backslash of a\b.
    const Translated cases[] = {
        {"a{2}", "caaab", "aa"},
        {"a{2,}", "caaab", "aaa"},
        {"a{1,2}b", "aaab", "aab"},
        {"a{0,1}b", "aab", "ab"},
        {"x(ab){2}", "xababab", "xabab"},
        {"(ab){2}{2}", "abababababx", "abababab"},
        {"ソ{2}", "ソソソ", "ソソ"},
        {"表{3}", "表表", "(none)"},
        {"a{", "xa{", "a{"},
        {"[[:digit:]]+", "ab123c", "123"},
        {"[[:alpha:]]+", "12漢字かなカナｶﾅabcΩд34", "漢字かなカナｶﾅabcΩд"},
        {"[[:upper:]]+", "aＡＢb", "ＡＢ"},
        {"[[:lower:]]", "Ａｂ", "ｂ"},
        {"[[:space:]]+", "a\t　 b", "\t　 "},
        {"[^[:alpha:][:space:]]", "漢 a1", "1"},
        {"[[:punct:]]+", "ab、。!?cd", "、。!?"},
        {"[[:xdigit:]]+", "xyzBEEFg", "BEEF"},
        {"\\w+", "--日本語_x1２--", "日本語_x1２"},
        {"\\W", "日本-語", "-"},
        {"\\d+", "x42y", "42"},
        {"\\D", "42y", "y"},
        {"\\s\\S", "a b", " b"},
        {"[\\n]", "a\\b", "\\"},
        {"[]a]", "x]", "]"},
        {"[a-]", "x-", "-"},
        {"[ソ]", "\\ソ", "ソ"},
        {"]", "a]", "]"},
        {"表\\.", "表x表.", "表."},
        {"a)", "(a)", "a)"},  // a ")" that closes no group is plain, as in GNU grep
    };
    for (const Translated& c : cases)
        EXPECT_EQ(FirstMatch(c.ere, c.text), c.match) << c.ere << " in " << c.text;
}

// The positions count bytes from 1, at the offending construct. (a{1000}){1000} gives 10, its
// second brace, and ソ\1 gives 3 because ソ takes two bytes. 0 stands for the pattern as a whole.
struct Refused {
    const char* pattern;
    std::size_t position;
};

// Each pattern must be refused by check, at its position.
template <class Check, std::size_t N>
void ExpectRefused(Check check, const Refused (&cases)[N])
{
    // A call that returns is a failure, and an EPatternSyntax must carry the expected position.
    for (const Refused& c : cases) {
        try {
            check(c.pattern);
            ADD_FAILURE() << c.pattern << " was taken";
        } catch (const EPatternSyntax& e) {
            EXPECT_EQ(e.Position(), c.position) << c.pattern << ": " << e.what();
        }
    }
}

TEST(ExtendedSyntax, WhatTheEngineCannotExpressIsRefusedWithItsPosition)
{
    // Back-references, word edges, multi-character collating elements, unknown classes, reversed
    // or oversized intervals, an interval with nothing to repeat, an open bracket and a trailing
    // backslash.
    const Refused cases[] = {
        {"(a)\\1", 4},       {"x\\bword", 2},    {"\\<a", 1},          {"a\\>", 2},
        {"[[=ab=]]", 2},     {"[[.ab.]]", 2},    {"[[:foo:]]", 2},     {"a{3,1}", 2},
        {"{2}", 1},          {"a{40000}", 2},    {"(a{1000}){1000}", 10},
        {"[abc", 1},         {"ab\\", 3},
    };
    ExpectRefused([](const std::string& p) { TranslateExtended(p); }, cases);
}

std::string FirstBasicMatch(const std::string& bre, const std::string& text)
{
    return FirstEngineMatch(TranslateBasic(bre), text);
}

TEST(BasicSyntax, OperatorsAreEscapedAndTheirBareCharactersPlain)
{
    // Escaped \{ \( \| \+ \? are operators and their bare forms are plain. A * is plain where
    // nothing stands before it: at the start, after \(, after \| or after a leading ^. ^ and $
    // anchor only at an edge, so x^y and a$b match themselves.
    const Translated cases[] = {
        {"a\\{2\\}", "caaab", "aa"},
        {"\\(ab\\)\\{2\\}", "xababab", "abab"},
        {"a\\|b", "xb", "b"},
        {"a\\+", "caab", "aa"},
        {"ab\\?c", "xac", "ac"},
        {"a+b", "aab a+b", "a+b"},
        {"(a)", "x(a)", "(a)"},
        {"a{2}", "aa a{2}", "a{2}"},
        {"a|b", "b a|b", "a|b"},
        {"a?", "a?", "a?"},
        {"*a", "x*a", "*a"},
        {"\\(*a\\)", "x*a", "*a"},
        {"x\\|*a", "*a", "*a"},
        {"^*a", "*a", "*a"},
        {"x^y", "x^y", "x^y"},
        {"a$b", "a$b", "a$b"},
        {"^ab$", "ab", "ab"},
        {"\\(^a\\)", "ab", "a"},
        {"b\\|^a", "ab", "a"},
        {"a$\\|x", "ba", "a"},
        {"[]*]\\+", "x]*]", "]*]"},
        {"[[:digit:]]\\{3\\}", "ab1234", "123"},
        {"ソ\\{2\\}", "ソソソ", "ソソ"},
        {"表*", "表表x", "表表"},
        {"\\.", "a.", "."},
        {"a\\{1,\\}", "caaa", "aaa"},
    };
    for (const Translated& c : cases)
        EXPECT_EQ(FirstBasicMatch(c.ere, c.text), c.match) << c.ere << " in " << c.text;

    // a\) is refused because it closes no group, whereas a stray ) is plain in extended syntax.
    const Refused refused[] = {
        {"\\(a\\)\\1", 6}, {"a\\<", 2}, {"a\\{3,1\\}", 2}, {"[abc", 1}, {"ab\\", 3}, {"a\\)", 2}, {"ソ\\1", 3},
    };
    ExpectRefused([](const std::string& p) { TranslateBasic(p); }, refused);
}

TEST(EngineSyntax, ConstructsOfOtherSyntaxesAreErrorsNotPlainCharacters)
{
    // Engine syntax has no intervals, Perl classes or POSIX class names, so these must be refused
    // rather than read as plain characters. A brace with nothing before it, or an escaped brace,
    // is still accepted.
    const char* accepted[] = {"abc", "a\\{2}", "[a-z]+", "ソ表", "\\x41\\n", "{2}", "(a|b)*c", "[\\]{]", "表{"};
    for (const char* p : accepted) EXPECT_NO_THROW(CheckEngineSyntax(p)) << p;

    const Refused refused[] = {
        {"\\w", 1}, {"a\\d+", 2}, {"\\bfoo", 1}, {"x\\S", 2}, {"[[:alpha:]]", 2}, {"[^x[:digit:]]", 4},
        {"[\\w]", 2}, {"a{2}", 2}, {"ソ{1,3}", 3}, {"(ab){2,}", 5},
    };
    ExpectRefused([](const std::string& p) { CheckEngineSyntax(p); }, refused);
}

// Each of these classes would take byte 0x0A: [\x01-z] spans it, and the negated ones take all but
// a few bytes. After a, the text a\nb offers only the line feed, so any match would show it was
// kept.
TEST(GrepEdges, NoTranslatedClassTakesTheLineFeed)
{
    // The engine takes the line feed for a character of the line: a class with it would
    // match at every line end.
    for (const char* ere : {"a[[:space:]]", "a\\s", "a[[:cntrl:]]", "a[\x01-z]", "a[^a]", "a\\S", "a\\W", "a[^[:print:]]"})
        EXPECT_EQ(FirstMatch(ere, "a\nb"), "(none)") << ere;
    EXPECT_EQ(FirstMatch("[[:space:]]+", "a\t\x0b b"), "\t\x0b ");
    // 0x7F and ~ (0x7E) lie above z (0x7A), so the run is tab, a, b.
    EXPECT_EQ(FirstMatch("[\x01-z]+", "\x7f\tab~"), "\tab");
    EXPECT_EQ(FirstBasicMatch("\\s", "a\n\tb"), "\t");
}

TEST(GrepEdges, FoldedEscapesStayWholeCharacters)
{
    // An escaped backslash is one character: the letter after it is not escaped again, and
    // the backslash still has to match (ソ ends in a backslash byte).
    EXPECT_EQ(FirstEngineMatch(qv::tools::FoldCase("\\\\c"), "ソc"), "(none)");
    // Folding makes the c match C while the escaped backslash stays a literal backslash.
    EXPECT_EQ(FirstEngineMatch(qv::tools::FoldCase("\\\\c"), "x\\C"), "\\C");
    // The escaped backslash is one bracket member, and the trail byte of ソ must still not match
    // it.
    EXPECT_EQ(FirstEngineMatch(qv::tools::FoldCase("[\\\\]c"), "ソc"), "(none)");
    EXPECT_EQ(FirstEngineMatch(qv::tools::FoldCase("ソc"), "ソC"), "ソC");
}

TEST(GrepEdges, EmptyMatchesAndEdgeAnchors)
{
    // ^, ^$ and x*^ count as not matching empty here, while x*, a| and (x*)+ do. \* and [*] are
    // characters, not repetition.
    const struct {
        const char* pattern;
        bool empty;
    } empties[] = {
        {"x*", true},  {"a|", true},   {"()", true},    {"(a|)", true},   {"a?b?", true}, {"(ab)*", true},
        {"^", false},  {"^$", false},  {"x*^", false},  {"(a)+", false},  {"\\*", false}, {"[*]", false},
        {"a", false},  {"(x*)+", true},
    };
    for (const auto& c : empties) EXPECT_EQ(qv::tools::MatchesEmpty(c.pattern), c.empty) << c.pattern;

    // WithEdgeAnchors puts this negated class where an edge anchor cannot hold, so that part
    // matches nothing.
    const std::string none = "[^\\x0000-\\xFFFF]";
    const struct {
        const char* pattern;
        bool startHolds, endHolds;
        std::string out;
    } anchors[] = {
        {"^ab", true, true, "()ab"},
        {"^ab", false, true, none + "ab"},
        {"ab$", true, true, "ab()"},
        {"ab$", true, false, "ab" + none},
        {"(^a|b$)", true, true, "(()a|b())"},
        {"^^a$$", true, true, "()()a()()"},
        {"(^a)?b", true, true, "(()a)?b"},
        {"(^a)*b", true, true, "(^a)*b"},
        {"a^b$c", true, true, "a^b$c"},
        {"\\^a[$]", true, true, "\\^a[$]"},
    };
    // An anchor that holds becomes an empty group, as in ^ab to ()ab. (^a)*b and a^b$c come back
    // unchanged, while (^a)?b is rewritten.
    for (const auto& c : anchors)
        EXPECT_EQ(qv::tools::WithEdgeAnchors(c.pattern, c.startHolds, c.endHolds), c.out) << c.pattern;
    bool start = false, end = false;
    // In a^b|c$ the ^ stands inside its branch, so the start is not anchored; c$ ends its branch,
    // so the end is.
    qv::tools::EdgeAnchors("a^b|c$", start, end);
    EXPECT_FALSE(start);
    EXPECT_TRUE(end);
}

TEST(GrepEdges, IntervalsAndParenthesesAsGrepReadsThem)
{
    // {,2} means zero to two and {,} means any number. An unclosed a{ or {1, and a ) that closes
    // no group, are plain.
    const Translated cases[] = {
        {"a{,2}b", "aaab", "aab"}, {"a{,}b", "caab", "aab"}, {"a{", "xa{", "a{"}, {"{1", "x{1", "{1"},
        {")", "a)", ")"},          {"(a))", "a)", "a)"},
    };
    for (const Translated& c : cases) EXPECT_EQ(FirstMatch(c.ere, c.text), c.match) << c.ere;
    EXPECT_EQ(FirstBasicMatch("\\{1\\}", "x{1}"), "{1}");
    EXPECT_EQ(FirstBasicMatch("a\\{,2\\}b", "aaab"), "aab");
    // Malformed basic intervals are refused at their brace, and a lone \) at its backslash.
    const Refused refused[] = {{"a\\{", 2}, {"a\\{1", 2}, {"a\\{x\\}", 2}, {"a\\{1,a\\}", 2}, {"\\)", 1}};
    ExpectRefused([](const std::string& p) { TranslateBasic(p); }, refused);
}

struct Syntaxed {
    bool basic;
    const char* pattern;
    const char* text;
    const char* match;
};

std::string FirstMatchIn(const Syntaxed& c)
{
    return c.basic ? FirstBasicMatch(c.pattern, c.text) : FirstMatch(c.pattern, c.text);
}

// For x*^b, the b must stand at the start of the text, so it is found in bb but not in xb. a^b|c
// finds only c.
TEST(PosixAnchors, AnchorsHoldWhereverTheyStand)
{
    // ^ and $ inside a pattern: moved to its edge when what stands before (after) them can be
    // empty, matching nothing when it cannot.
    const Syntaxed cases[] = {
        {false, "a^b", "a^b", "(none)"},
        {false, "a$b", "a$b", "(none)"},
        {false, "a^b|c", "a^bc", "c"},
        {false, "a*(^b$)c*", "b", "b"},
        {true, "a*\\(^b$\\)c*", "b", "b"},
        {true, "a*\\(^b$\\)c*", "ab", "(none)"},
        {false, "x*^b", "bb", "b"},
        {false, "x*^b", "xb", "(none)"},
        {false, "b$x*", "ab", "b"},
        {false, "a(^b|a)", "a^baa", "aa"},
        {false, "x*(^b|a)", "ba", "b"},
        {false, "x*(^b|a)", "cxxa", "xxa"},
        {false, "(a|b$)y*", "cb", "b"},
        {false, "(^b)*a", "ba", "ba"},
        {false, "x*(^b)?a", "ba", "ba"},
        {false, "^*b", "ab", "b"},
        {false, "^^b$$", "b", "b"},
        {false, "$^", "", ""},
        {false, "(^a|b)(a|b$)", "ab", "ab"},
        {false, "\\^a[$]", "^a$", "^a$"},
        {true, "x^y$z", "x^y$z", "x^y$z"},  // plain characters in the middle of basic syntax
    };
    for (const Syntaxed& c : cases) EXPECT_EQ(FirstMatchIn(c), c.match) << c.pattern << " in " << c.text;
}

// In a{2}*, the * repeats pairs, so it takes 4 of 5 a's, or the empty string when there is no a.
// a** in "-" gives the empty match at the start.
TEST(PosixRepetition, SignsWithNothingOrARepetitionBefore)
{
    // A sign with nothing before it repeats the empty string; one after another repeats both.
    const Syntaxed cases[] = {
        {false, "*a", "-a", "a"},      {false, "a|*b", "b", "b"},      {false, "(+a)", "a", "a"},
        {false, "a**", "-", ""},       {false, "a*?", "aa", "aa"},     {false, "a+*", "aab", "aa"},
        {false, "a?+b", "aab", "aab"}, {false, "a++", "caa", "aa"},    {false, "a{2}*", "aaaaa", "aaaa"},
        {false, "a{2}*", "b", ""},     {true, "a**", "aa", "aa"},      {true, "a\\{2\\}*", "aaa", "aa"},
    };
    for (const Syntaxed& c : cases) EXPECT_EQ(FirstMatchIn(c), c.match) << c.pattern << " in " << c.text;
    // An empty interval after something is refused at its brace; with nothing before it, {} is
    // plain.
    const Refused refused[] = {{"a{}", 2}, {"(a){}", 4}};
    ExpectRefused([](const std::string& p) { TranslateExtended(p); }, refused);
    EXPECT_EQ(FirstMatch("{}", "x{}"), "{}");
}

// [[.-.]-0] is the range from - to 0, which includes /. A [:...:] standing as a set of its own
// holds plain characters: [:a-b:] takes :, a and b.
TEST(PosixBrackets, CollatingElementsAndMisplacedClasses)
{
    // A collating element or equivalence class of one character stands for it, in ranges too.
    const Syntaxed cases[] = {
        {false, "[[.a.]]", "ba", "a"},     {false, "[[=a=]]", "Aa", "a"},   {false, "[[.-.]-0]+", "a-/0", "-/0"},
        {false, "[a-[.a.]]", "ba", "a"},   {false, "[^[.a.]]", "ab", "b"},  {false, "[[.].]]", "a]", "]"},
        {false, "[[=ソ=]]", "\\ソ", "ソ"}, {true, "[[.^.]]", "a^", "^"},    {false, "[:]", "a:", ":"},
        {false, "[:a-b:]+", "x:ab:", ":ab:"}, {false, "[::]", "a:", ":"},
    };
    for (const Syntaxed& c : cases) EXPECT_EQ(FirstMatchIn(c), c.match) << c.pattern << " in " << c.text;

    // More than one character is an invalid collation character; [:space:] without its outer
    // brackets is refused as a whole (position 0), as grep does.
    const Refused refused[] = {
        {"[[.ab.]]", 2}, {"[[..]]", 2}, {"[[=ソ表=]]", 2}, {"x[[.a.]", 2}, {"[:space:]", 0}, {"[^:alpha:]", 0}, {"x[:a\\:]", 0},
    };
    ExpectRefused([](const std::string& p) { TranslateExtended(p); }, refused);
    ExpectRefused([](const std::string& p) { TranslateBasic(p); }, refused);
}

TEST(PatternPositions, CountCharactersNotBytes)
{
    // CharacterCount turns a byte position counted from 1 into the number of characters before it.
    // Byte 5 of ソ表a is the a, after two characters, and 3 in ab, one past the end, gives 2.
    EXPECT_EQ(qv::tools::CharacterCount("ソ表a", 1), 0u);
    EXPECT_EQ(qv::tools::CharacterCount("ソ表a", 5), 2u);
    EXPECT_EQ(qv::tools::CharacterCount("ab", 3), 2u);
}

}  // namespace
