// The engine's error texts in English, one per kind, for the command-line tools.
#include "regexp/errors.h"

namespace {

// Kind and text side by side, so that the compile-time checks below can prove the table's order;
// lookups use only the text.
struct KindText {
    RE_ErrorKind kind;
    const char *text;
};

// In the order of RE_ErrorKind.
constexpr KindText kTexts[] = {
    {RE_ErrorKind::InvalidDBCS, "incomplete double-byte character"},
    {RE_ErrorKind::NeedCharAfterYen, "trailing backslash"},
    {RE_ErrorKind::InvalidHex, "invalid hexadecimal code"},
    {RE_ErrorKind::InvalidOct, "invalid octal code"},
    {RE_ErrorKind::NeedRBracket, "unmatched ["},
    {RE_ErrorKind::InvalidCharRange, "invalid character range"},
    {RE_ErrorKind::ExtraChars, "extra characters after the expression"},
    {RE_ErrorKind::NeedRPar, "unmatched ("},
    {RE_ErrorKind::NeedCharOrLPar, "a character or \"(\" expected"},
    {RE_ErrorKind::InvalidCharClass, "invalid character class"},
    {RE_ErrorKind::GroupTooDeep, "groups nested too deeply"},
    {RE_ErrorKind::TooComplex, "regular expression too complex"},
    {RE_ErrorKind::ParseTreeFatal, "internal error in the parse tree"},
    {RE_ErrorKind::NFAFatal, "internal error in the NFA builder"},
};
// Keeps the table and RE_ErrorKind the same length, so a new kind cannot be left without its
// English text.
static_assert(sizeof kTexts / sizeof kTexts[0] == RE_ERROR_KIND_COUNT, "one text per kind");

// Proves entry k is kind k for every k, which is what makes the direct index in
// RE_ErrorMessageEnglish correct.
constexpr bool InKindOrder() {
    for (int k = 0; k < RE_ERROR_KIND_COUNT; ++k)
        if (static_cast<int>(kTexts[k].kind) != k) return false;
    return true;
}
static_assert(InKindOrder(), "texts in the order of the kinds");

}  // namespace

// Indexes by the kind's value. Kinds at or beyond RE_ERROR_KIND_COUNT fall back to an empty
// string.
const char *RE_ErrorMessageEnglish(RE_ErrorKind kind) noexcept {
    const int k = static_cast<int>(kind);
    return k < RE_ERROR_KIND_COUNT ? kTexts[k].text : "";
}
