// Errors of the regular-expression engine: what went wrong (a kind), where (a byte
// position), and the one table of CP932 texts the user sees for each kind.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

enum class RE_ErrorKind : std::uint8_t {
    // Syntax errors, raised as ERegExpParser.
    InvalidDBCS,        // a lead byte with nothing after it
    NeedCharAfterYen,   // a backslash at the end
    InvalidHex,         // \x without hexadecimal digits
    InvalidOct,         // octal digits missing or above 0xFFFF
    NeedRBracket,       // a class without its "]"
    InvalidCharRange,   // a range whose end lies below its start
    ExtraChars,         // text after a complete expression
    NeedRPar,           // a group without its ")"
    NeedCharOrLPar,     // an operator where an operand must stand
    InvalidCharClass,   // an empty class
    GroupTooDeep,       // groups nested past the budget
    TooComplex,         // compilation would pass a budget
    // Internal faults of the engine, raised as ERegExpInternal.
    ParseTreeFatal,     // a parse-tree rewrite lost a node
    NFAFatal,           // the NFA builder met an unknown node
};
constexpr int RE_ERROR_KIND_COUNT = static_cast<int>(RE_ErrorKind::NFAFatal) + 1;

// The CP932 text of a kind (messages_cp932.cpp).
const char *RE_ErrorMessage(RE_ErrorKind kind) noexcept;
// The English text of a kind (messages_english.cpp), for the command-line tools.
const char *RE_ErrorMessageEnglish(RE_ErrorKind kind) noexcept;

// Syntax error of the engine: its kind, its CP932 message and the 1-based byte position
// at which it was found (16 bits: larger positions are reported modulo 65536).
class ERegExpParser : public qv::Exception {
public:
    ERegExpParser(RE_ErrorKind kind, std::uint16_t errorPos);
    RE_ErrorKind Kind() const noexcept { return FKind; }
    const std::string &Message() const noexcept { return FMessage; }

    int ErrorPos;

private:
    RE_ErrorKind FKind;
    std::string FMessage;
};

// An inconsistency inside the engine, never the expression's fault: no syntax error.
class ERegExpInternal : public qv::Exception {
public:
    explicit ERegExpInternal(RE_ErrorKind kind);
    RE_ErrorKind Kind() const noexcept { return FKind; }

private:
    RE_ErrorKind FKind;
};

// Raises the error of kind at pos: ERegExpParser for a syntax error, ERegExpInternal for
// an internal fault (pos unused).
[[noreturn]] void RE_Raise(RE_ErrorKind kind, int pos = 1);

// The error's message followed by its position, as shown to the user:
// "<message>（<position> バイト目）".
std::string RE_ErrorText(const ERegExpParser &e);
