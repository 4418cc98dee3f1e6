// awkstr: the engine's AWK-style matcher as a command. match, sub, gsub, split and escape
// on one text or on every line of the input, with UTF-8 or CP932 (--raw) text, or hex byte
// strings (--hex) for scripts and differential tests.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace qv::awkstr {
constexpr int kMatched = 0;    // something matched or was replaced; split and escape done
constexpr int kNoMatch = 1;    // nothing matched
constexpr int kError = 2;      // an engine error or a usage error
}  // namespace qv::awkstr

// Runs the command with `args` (without the program name).
int RunAwkstr(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
