// The engine's error texts, one per kind; this unit is compiled to CP932 bytes.
#include <string>

#include "regexp/errors.h"

namespace {

// Pairs each text with its kind only so that the order can be checked when compiling; the lookup
// below reads just the text.
struct KindText {
    RE_ErrorKind kind;
    const char *text;
};

// In the order of RE_ErrorKind.
constexpr KindText kTexts[] = {
    {RE_ErrorKind::InvalidDBCS, "不正な２バイト文字コードです。"},
    {RE_ErrorKind::NeedCharAfterYen, "\"\\\"の次には文字が必要です。"},
    {RE_ErrorKind::InvalidHex, "不正な１６進数コード表記です。"},
    {RE_ErrorKind::InvalidOct, "不正な８進数コード表記です。"},
    {RE_ErrorKind::NeedRBracket, "右ブラケット\"]\"が必要です"},
    {RE_ErrorKind::InvalidCharRange, "不正なキャラクタ範囲です"},
    {RE_ErrorKind::ExtraChars, "正規表現に余分な文字があります"},
    {RE_ErrorKind::NeedRPar, "右(閉じ)括弧が必要です"},
    {RE_ErrorKind::NeedCharOrLPar, "普通の文字、または左括弧\"(\"が必要です"},
    {RE_ErrorKind::InvalidCharClass, "不正なキャラクタクラス指定です。"},
    {RE_ErrorKind::GroupTooDeep, "括弧の入れ子が深すぎます"},
    {RE_ErrorKind::TooComplex, "正規表現が複雑すぎて処理できません。"},
    {RE_ErrorKind::ParseTreeFatal, "TREParseTree : 致命的エラー"},
    {RE_ErrorKind::NFAFatal, "This cannot happen in TRE_NFA.GenerateStateList"},
};
// A kind added without a text, or a text left over after a kind is removed, stops the build here.
static_assert(sizeof kTexts / sizeof kTexts[0] == RE_ERROR_KIND_COUNT, "one text per kind");

// Entry k must hold kind k. That lets RE_ErrorMessage index the table by the kind's value instead
// of searching it.
constexpr bool InKindOrder() {
    for (int k = 0; k < RE_ERROR_KIND_COUNT; ++k)
        if (static_cast<int>(kTexts[k].kind) != k) return false;
    return true;
}
static_assert(InKindOrder(), "texts in the order of the kinds");

}  // namespace

// Kinds at or past RE_ERROR_KIND_COUNT give an empty string rather than a read past the table.
const char *RE_ErrorMessage(RE_ErrorKind kind) noexcept {
    const int k = static_cast<int>(kind);
    return k < RE_ERROR_KIND_COUNT ? kTexts[k].text : "";
}

// Builds the text as Message(), then ErrorPos in decimal digits between full-width parentheses
// with the fixed suffix; an ErrorPos of 7 adds the digit 7 there.
std::string RE_ErrorText(const ERegExpParser &e) {
    return e.Message() + "（" + std::to_string(e.ErrorPos) + " バイト目）";
}
