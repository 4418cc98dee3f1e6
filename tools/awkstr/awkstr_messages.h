// awkstr's messages to its user, each with its English and Japanese text side by side; the
// user's locale chooses between them.
#pragma once

#include <cstddef>
#include <string>

class ERegExpParser;

namespace qv::awkstr_messages {

std::string HelpHint();  // the line after a command line that cannot be read
std::string TextAndFilesExclusive();
std::string HexNeedsText();
std::string InPlaceSubOnly();
std::string InPlaceNotText();
std::string InPlaceNeedsFiles();
std::string StdinNotEditable();
std::string NotRegularFile(const std::string& file);
std::string CannotRead(const std::string& label, std::size_t lineNo);
std::string LookalikeWarning(const std::string& lookalike);  // after "awkstr: "
std::string OutOfMemory(const std::string& doing);
std::string WriteError(int error);
std::string FileError(const std::string& file, int error);  // "<file>: <system text>"
// The engine's error text of e and its 1-based character position.
std::string EngineError(const ERegExpParser& e, std::size_t character);
// A syntax error of awkstr's own checks (text in CP932) and its 1-based character position.
std::string SyntaxError(const std::string& cp932, std::size_t character);

}  // namespace qv::awkstr_messages
