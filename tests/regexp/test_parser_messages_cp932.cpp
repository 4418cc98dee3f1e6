// The engine's error texts, one per kind, as the CP932 bytes the user sees (this unit is
// compiled to CP932, so the Japanese literals below are those bytes); and the kind and
// position of every syntax error of the character model, the scanner and the parser.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "regexp/chars.h"
#include "regexp/errors.h"
#include "regexp/parser.h"
#include "regexp/scanner.h"

namespace {

using K = RE_ErrorKind;

TEST(Messages, OneCP932TextPerKind) {
    const struct {
        RE_ErrorKind kind;
        std::string text;
    } table[] = {
        {K::InvalidDBCS, "不正な２バイト文字コードです。"},
        {K::NeedCharAfterYen, "\"\\\"の次には文字が必要です。"},
        {K::InvalidHex, "不正な１６進数コード表記です。"},
        {K::InvalidOct, "不正な８進数コード表記です。"},
        {K::NeedRBracket, "右ブラケット\"]\"が必要です"},
        {K::InvalidCharRange, "不正なキャラクタ範囲です"},
        {K::ExtraChars, "正規表現に余分な文字があります"},
        {K::NeedRPar, "右(閉じ)括弧が必要です"},
        {K::NeedCharOrLPar, "普通の文字、または左括弧\"(\"が必要です"},
        {K::InvalidCharClass, "不正なキャラクタクラス指定です。"},
        {K::GroupTooDeep, "括弧の入れ子が深すぎます"},
        {K::TooComplex, "正規表現が複雑すぎて処理できません。"},
        {K::ParseTreeFatal, "TREParseTree : 致命的エラー"},
        {K::NFAFatal, "This cannot happen in TRE_NFA.GenerateStateList"},
    };
    static_assert(sizeof table / sizeof table[0] == RE_ERROR_KIND_COUNT, "every kind");
    for (const auto &row : table) {
        EXPECT_EQ(RE_ErrorMessage(row.kind), row.text) << static_cast<int>(row.kind);
        if (row.kind < K::ParseTreeFatal) {
            const ERegExpParser e(row.kind, 7);
            EXPECT_EQ(e.Message(), row.text);
            EXPECT_STREQ(e.what(), row.text.c_str());
            EXPECT_EQ(RE_ErrorText(e), row.text + "（7 バイト目）");
        } else {
            EXPECT_STREQ(ERegExpInternal(row.kind).what(), row.text.c_str());
        }
    }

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
