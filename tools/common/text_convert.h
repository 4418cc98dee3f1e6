// Text conversion for the command-line tools: the engine and the export work in CP932, the
// terminal speaks UTF-8. A byte that does not convert is passed on as it is, so nothing is lost.
#pragma once

#include <string>

namespace qv::text {

std::string Cp932ToUtf8(const std::string& text);
std::string Utf8ToCp932(const std::string& text);

}  // namespace qv::text
