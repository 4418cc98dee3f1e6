// qvgrep's messages to its user, each with its English text (GNU grep's wording where grep has
// the message) and its Japanese text side by side; the user's locale chooses between them.
#pragma once

#include <cstddef>
#include <string>

class ERegExpParser;

namespace qv::grep_messages {

std::string UsageHint();  // the line after a usage error
std::string InvalidOption(const std::string& letter);
std::string UnrecognizedOption(const std::string& argument);
std::string AmbiguousOption(const std::string& argument);  // followed by the candidates
std::string NoArgumentAllowed(const std::string& longName);
std::string UnknownDevicesMethod();
std::string TooManyThreads(int most);
std::string InvalidMatcher(const std::string& name);
std::string ConflictingMatchers();
std::string PerlUnsupported();
std::string OutOfMemory();
std::string WriteError(int error);  // "write error: <system text>"
std::string ReadError();
std::string IsADirectory();
std::string RecursiveLoop();
std::string BinaryFileMatches(const std::string& label);  // the whole line, without its newline
std::string LooksUtf8(const std::string& label);          // the whole line, without its newline
std::string InputIsOutput();
std::string PatternUnconvertible(std::size_t number, bool numbered, const std::string& reason);

// The engine's error text of e in the console's encoding.
std::string EngineError(const ERegExpParser& e);
// Where in the pattern an error lies: 1-based character position, and the pattern's number
// when there are several (count > 1).
std::string Position(std::size_t character, std::size_t number, std::size_t count);
// Which pattern of several an error lies in (no position known).
std::string InPattern(std::size_t number);
// The hint after an -E syntax error met in -X awk syntax.
std::string AwkSyntaxHint();

}  // namespace qv::grep_messages
