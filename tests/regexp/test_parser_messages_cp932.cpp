// The engine's error texts, one per kind, as the CP932 bytes the user sees (this unit is
// compiled to CP932, so the Japanese literals below are those bytes); and the kind and
// position of every syntax error of the character model, the scanner and the parser.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "regexp/chars.h"
#include "regexp/errors.h"
#include "regexp/parser.h"
#include "regexp/scanner.h"

namespace {

using K = RE_ErrorKind;

TEST(Messages, OneEnglishTextPerKind) {
    // The command-line tools' English texts: one of its own per kind, plain ASCII; the
    // CP932 text (the plug-in's) stays what it is.
    std::set<std::string> texts;
    for (int k = 0; k < RE_ERROR_KIND_COUNT; ++k) {
        const std::string text = RE_ErrorMessageEnglish(static_cast<RE_ErrorKind>(k));
        EXPECT_FALSE(text.empty()) << k;
        EXPECT_TRUE(texts.insert(text).second) << "English text of kind " << k << " repeats another";
        for (const char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << k << ": " << text;
    }
    EXPECT_STREQ(RE_ErrorMessageEnglish(K::NeedRPar), "unmatched (");
    EXPECT_STREQ(RE_ErrorMessageEnglish(K::NeedCharAfterYen), "trailing backslash");
}

TEST(Messages, OneCP932TextPerKind) {
    // Every kind has a text of its own, carried by the error raised for it.
    std::set<std::string> texts;
    for (int k = 0; k < RE_ERROR_KIND_COUNT; ++k) {
        const auto kind = static_cast<RE_ErrorKind>(k);
        const std::string text = RE_ErrorMessage(kind);
        EXPECT_FALSE(text.empty()) << k;
        EXPECT_TRUE(texts.insert(text).second) << "text of kind " << k << " repeats another";
        if (kind < K::ParseTreeFatal) {
            const ERegExpParser e(kind, 7);
            EXPECT_EQ(e.Kind(), kind);
            EXPECT_EQ(e.Message(), text);
            EXPECT_STREQ(e.what(), text.c_str());
            EXPECT_EQ(RE_ErrorText(e), text + "（7 バイト目）");
        } else {
            EXPECT_STREQ(ERegExpInternal(kind).what(), text.c_str());
        }
    }
    EXPECT_EQ(std::string(RE_ErrorMessage(K::TooComplex)), "正規表現が複雑すぎて処理できません。");
    EXPECT_EQ(std::string(RE_ErrorMessage(K::NeedRPar)), "右(閉じ)括弧が必要です");
    EXPECT_EQ(std::string(RE_ErrorMessage(K::GroupTooDeep)), "括弧の入れ子が深すぎます");

    // Independent check of the conversion, byte by byte.
    EXPECT_EQ(std::string(RE_ErrorMessage(K::InvalidDBCS)),
              "\x95\x73\x90\xB3\x82\xC8\x82\x51\x83\x6F\x83\x43\x83\x67\x95\xB6\x8E\x9A\x83\x52"
              "\x81\x5B\x83\x68\x82\xC5\x82\xB7\x81\x42");
    EXPECT_EQ(std::string(RE_ErrorMessage(K::NeedCharAfterYen)),
              "\x22\x5C\x22\x82\xCC\x8E\x9F\x82\xC9\x82\xCD\x95\xB6\x8E\x9A\x82\xAA\x95\x4B\x97"
              "\x76\x82\xC5\x82\xB7\x81\x42");
    EXPECT_EQ(std::string(RE_ErrorMessage(K::ParseTreeFatal)),
              "TREParseTree : \x92\x76\x96\xBD\x93\x49\x83\x47\x83\x89\x81\x5B");
    EXPECT_EQ(std::string(RE_ErrorMessage(K::TooComplex)).substr(0, 2), "\x90\xB3");  // 正
}

struct ErrorCase {
    std::string input;
    RE_ErrorKind kind;
    int pos;
};

void ExpectError(const std::function<void()> &run, const ErrorCase &c) {
    try {
        run();
        ADD_FAILURE() << "no error for " << c.input;
    } catch (const ERegExpParser &e) {
        EXPECT_EQ(e.Kind(), c.kind) << c.input;
        EXPECT_EQ(e.ErrorPos, c.pos) << c.input;
    }
}

TEST(Messages, CharacterModel) {
    const std::vector<ErrorCase> reads = {
        {"ab\x88", K::InvalidDBCS, 3},
    };
    for (const auto &c : reads)
        ExpectError([&] { int i = 3; GetWChar(c.input, i); }, c);

    const std::vector<ErrorCase> escapes = {
        {"\\", K::NeedCharAfterYen, 2},
        {"\\xg", K::InvalidHex, 4},
        {"\\x", K::InvalidHex, 3},
        {"\\200000", K::InvalidOct, 8},
        {"\\\x88", K::InvalidDBCS, 2},
        {std::string("\\\0", 2), K::NeedCharAfterYen, 3},  // a replacement ending in a backslash reaches this
    };
    for (const auto &c : escapes)
        ExpectError([&] { int i = 2; GetQuotedWChar(c.input, i); }, c);

    ExpectError([] { int i = 1; OctStrToInt("9", i); }, {"9", K::InvalidOct, 2});
    ExpectError([] { int i = 1; HexStrToInt("", i); }, {"", K::InvalidHex, 1});
}

TEST(Messages, ScannerAndParser) {
    const int deep = TRE_Budget().MaxGroupDepth;
    const std::vector<ErrorCase> cases = {
        // Character model, reached through the scanner.
        {"a\x88", K::InvalidDBCS, 2},
        {"ab\\", K::NeedCharAfterYen, 4},
        {"[a\\", K::NeedCharAfterYen, 4},
        {"\\xq", K::InvalidHex, 4},
        {"[\\x]", K::InvalidHex, 5},
        {"a\\200000", K::InvalidOct, 9},
        // Scanner.
        {"[", K::NeedRBracket, 2},
        {"[a", K::NeedRBracket, 3},
        {"[a-", K::NeedRBracket, 4},
        {"[^", K::NeedRBracket, 3},
        {"a[b-c", K::NeedRBracket, 6},
        {"[z-a]", K::InvalidCharRange, 5},
        {"[ン-ア]", K::InvalidCharRange, 7},
        // Parser.
        {"a)", K::ExtraChars, 3},
        {"(a))", K::ExtraChars, 5},
        {"(a", K::NeedRPar, 3},
        {"(a|b", K::NeedRPar, 5},
        {"a**", K::NeedCharOrLPar, 4},
        {"a+?", K::NeedCharOrLPar, 4},
        {"*a", K::NeedCharOrLPar, 2},
        {"]", K::NeedCharOrLPar, 2},
        {"a|+", K::NeedCharOrLPar, 4},
        {"[]", K::InvalidCharClass, 3},
        {"[^]", K::InvalidCharClass, 4},
        {std::string(static_cast<std::size_t>(deep) + 1, '(') + ")", K::GroupTooDeep, deep + 2},
    };
    for (const auto &c : cases)
        ExpectError([&] { TREParser parser(c.input); parser.Run(); }, c);
}

TEST(Messages, FatalParseTreeError) {
    TREParseTree tree;
    RENode_t *leaf = tree.MakeLeaf('a', 'a');
    try {
        tree.ChangeLeaftoNode(leaf, nullptr, leaf);
        FAIL() << "no error";
    } catch (const ERegExpParser &) {
        FAIL() << "an internal error is no syntax error";
    } catch (const ERegExpInternal &e) {
        EXPECT_EQ(e.Kind(), K::ParseTreeFatal);
    }
}

}  // namespace
