// qvexport's own messages to its user, each with its English and Japanese text side by side;
// the user's locale chooses between them. The plug-in's messages stay its own (Japanese).
#pragma once

#include <cstddef>
#include <string>

class ERegExpParser;

namespace qv::export_messages {

std::string TryHelp();  // the line after a usage error
std::string DirRequired();
std::string FilesWrittenBeforeError(std::size_t written);
std::string NotExported(const std::string& what);
std::string OutOfMemory(const std::string& activity);  // activity may be empty
std::string InterruptedBeforeRun(const std::string& signal);
// The engine's error text of e with its byte position, in CP932 as the plug-in's texts are.
std::string EngineError(const ERegExpParser& e);

}  // namespace qv::export_messages
