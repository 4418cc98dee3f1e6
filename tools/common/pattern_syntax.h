// Patterns as the command-line tools take them, in CP932 bytes: the engine's own syntax,
// checked for constructs of POSIX or Perl syntax that it would otherwise take as plain
// characters, and POSIX extended syntax (grep -E) translated into the engine's.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace qv::tools {

// A construct the syntax cannot express; Position() is the 1-based byte position in the
// pattern where it starts, or 0 when the message names the whole pattern's fault.
class EPatternSyntax : public std::runtime_error {
public:
    EPatternSyntax(const std::string& message, std::size_t position)
        : std::runtime_error(message), position_(position) {}
    std::size_t Position() const noexcept { return position_; }

private:
    std::size_t position_;
};

// Raises EPatternSyntax for what reads as another syntax's construct but would be plain
// characters in the engine's: \w \W \d \D \s \S \b \B \< \>, [[:alpha:]] and the like, and
// intervals such as {2} or {1,3}.
void CheckEngineSyntax(const std::string& pattern);

// What a zero byte of a pattern becomes in the engine's syntax, outside and inside brackets.
// The engine ends its patterns at a zero byte and reads a zero byte of the text as a space,
// so no character of its can stand for one: the zero byte matches nothing, rather than
// ending the pattern or matching spaces.
inline const char kZeroByte[] = "[^\\x0000-\\xFFFF]";
inline const char kZeroByteMember[] = "\\xFD00";  // a code no text holds

// The expansion of intervals stops at this many bytes.
constexpr std::size_t kMaxTranslatedLength = std::size_t{1} << 16;

// POSIX extended syntax translated into the engine's: intervals {m} {m,} {m,n} by expansion,
// bracket classes ([[:alpha:]] ...; letters of every script CP932 has, as in a Japanese
// locale), \w \W \d \D \s \S, backslashes inside brackets as plain characters. Raises
// EPatternSyntax for back-references, word boundaries, collating elements and equivalence
// classes of more than one character ([.c.] and [=c=] stand for c), unknown class names, a
// class written without its brackets ([:space:]), bad intervals and an expansion past
// maxLength. ^ and $ are anchors wherever they stand: an anchor that cannot hold makes its
// alternative match nothing (a^b), one after parts that can be empty is moved first (a*^b
// as ^b). A * + ? with nothing before it repeats the empty string and is left out.
std::string TranslateExtended(const std::string& pattern, std::size_t maxLength = kMaxTranslatedLength);

// POSIX basic syntax (grep -G) translated into the engine's, as GNU grep reads it: \( \) \{ \}
// \| \+ \? are the operators and ( ) { } | + ? plain characters; * is plain at the start of
// the pattern or of a group or alternative; ^ and $ are anchors only there and at the end of
// one, plain characters elsewhere. Then as TranslateExtended, with the same refusals; error
// positions are the pattern's own.
std::string TranslateBasic(const std::string& pattern, std::size_t maxLength = kMaxTranslatedLength);

// An engine-syntax pattern (as CheckEngineSyntax accepts it, or as TranslateExtended writes
// it) made to match letters in either case, as grep -i does in a Japanese locale: ASCII,
// full-width Latin, Greek and Cyrillic, inside brackets and ranges too. Escapes that stand
// for a letter (\x41) fold as the letter does.
std::string FoldCase(const std::string& pattern);

// Whether an engine-syntax pattern matches the empty string with no ^ or $ taking part (x*,
// a|, ()): such a pattern has a match, an empty one, in every line, as grep finds.
bool MatchesEmpty(const std::string& pattern);

// The engine takes ^ and $ for the line feeds around a line, so that a pattern put inside
// ^(...)$ (grep -x) or between word edges (grep -w) cannot use its own. Edge anchors are the
// ^ that nothing but anchors and group openings can precede (^a, (^a|b)) and the $ that
// nothing but anchors and group closings can follow. EdgeAnchors tells which kinds the
// pattern has; WithEdgeAnchors writes the pattern with those at the start left out
// (startHolds: the caller matches it at the line's start) or made to match nothing, and
// likewise those at the end. Other anchors stay as they are.
void EdgeAnchors(const std::string& pattern, bool& start, bool& end);
std::string WithEdgeAnchors(const std::string& pattern, bool startHolds, bool endHolds);

// Word characters as grep -w counts them: letters of every script, digits, underscore.
bool IsWordCode(unsigned code);
// The engine's bracket expression of the word characters, or of every other character.
std::string WordClass(bool negated);

// The number of characters before the 1-based byte position `position` of a CP932 text (a
// pattern typed in UTF-8 counts in the characters the user typed).
std::size_t CharacterCount(const std::string& text, std::size_t position);

}  // namespace qv::tools
