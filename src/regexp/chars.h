// Character model of the regular-expression engine: 16-bit character codes over
// code-page-932 byte strings, character ranges, escape decoding, metacharacter
// quoting. Includes the engine's errors, which every stage raises.
#pragma once

#include <cstdint>
#include <string>

#include "text/cp932.h"

#include "regexp/errors.h"

// One character: a single byte b is code b; a double-byte character is lead * 256 + trail.
using WChar_t = std::uint16_t;
using PWChar_t = WChar_t *;

// Codes the text never yields; later stages use them as markers.
constexpr WChar_t RE_ANYCHAR_MAX = 0xFCFC;   // highest code of the any-character set
constexpr WChar_t RE_LINEHEAD_WCHAR = 0xFFFD;
constexpr WChar_t RE_LINETAIL_WCHAR = 0xFFFE;
constexpr WChar_t RE_EMPTY_WCHAR = 0xFFFF;   // empty transition
// A zero byte of the text: a character of its own (0 ends strings and files), matched by this
// code written as an escape (\xFD00), '.' and negated classes. No CP932 character has it.
constexpr WChar_t RE_NUL_WCHAR = 0xFD00;

// A closed range of codes, compared unsigned.
struct RECharClass_t {
    WChar_t StartChar;
    WChar_t EndChar;
};

constexpr bool operator==(RECharClass_t a, RECharClass_t b) {
    return a.StartChar == b.StartChar && a.EndChar == b.EndChar;
}
constexpr bool operator!=(RECharClass_t a, RECharClass_t b) { return !(a == b); }

// A range as one 32-bit key (start in the high half), for indexes by range.
constexpr std::uint32_t RE_RangeKey(RECharClass_t r) { return (std::uint32_t{r.StartChar} << 16) | r.EndChar; }

// Labels an empty transition; stands for no character at all.
constexpr RECharClass_t CONST_EMPTYCharClass = {RE_EMPTY_WCHAR, RE_EMPTY_WCHAR};

// The twelve metacharacters, in their fixed order: ^ ( | ) + * ? . [ ] $ backslash.
constexpr int METACHARS_COUNT = 12;
extern const WChar_t METACHARS[METACHARS_COUNT];

// Fixed code-page-932 lead-byte test (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsCP932LeadByte(unsigned char b) { return cp932::IsLeadByte(b); }

// The character at p of zero-terminated text, p moved past it: 0 at the terminator (p stays);
// a lead byte just before the terminator is a character of its own.
inline WChar_t PCharReadWChar(const char *&p) noexcept { return cp932::ReadChar(p); }

// The character at p of the text [p, end), p moved past it; a zero byte is RE_NUL_WCHAR.
inline WChar_t RE_ReadTextChar(const char *&p, const char *end) noexcept {
    const WChar_t c = cp932::ReadChar(p, end);
    return c == 0 ? RE_NUL_WCHAR : c;
}

// Reads the character at S[Index] (1-based) and advances Index by 1 or 2.
// Returns 0 without moving when Index lies outside S; a zero byte reads as 0.
WChar_t GetWChar(const std::string &S, int &Index);
// Moves Index back to the start of the character that ends just before it.
void UnGetWChar(const std::string &S, int &Index);
// Reads one character from a zero-terminated buffer; 0 at the terminator (P unmoved).
// A lead byte right before the terminator reads as its single byte value.
WChar_t PCharGetWChar(const char *&P);
WChar_t PCharGetWChar(char *&P);
// One or two bytes for a code; a high byte that is no lead byte is dropped.
std::string WCharToStr(WChar_t C);
// Decodes the escape that follows a backslash; Index is just after the backslash.
// Nothing to decode (the end of S, or a zero byte, which reads like it) is an error.
WChar_t GetQuotedWChar(const std::string &S, int &Index);
// One to four hexadecimal digits.
int HexStrToInt(const std::string &S, int &Index);
// One to six octal digits, value at most 0xFFFF.
int OctStrToInt(const std::string &S, int &Index);
int HexWCharToInt(WChar_t C);
int OctWCharToInt(WChar_t C);
// Characters up to (not including) Delim, which is consumed; else the rest of S.
std::string WCharGetToken(const std::string &S, int &Index, WChar_t Delim);
// Puts a backslash before every metacharacter of S.
std::string QuoteMetaWChar(const std::string &S);
// True when C is one of METACHARS.
bool IsMetaWChar(WChar_t C);
