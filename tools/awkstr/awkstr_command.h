// awkstr: the engine's AWK-style matcher as a command, a sed for CP932 files. match, sub,
// gsub, split and escape on every line of files or standard input (edited in place with -i),
// or on one text (-s), with hex byte strings (--hex) for scripts and differential tests.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace qv::awkstr {
constexpr int kMatched = 0;    // something matched or was replaced; split and escape done
constexpr int kNoMatch = 1;    // nothing matched
constexpr int kError = 2;      // an engine or usage error, a file that could not be read or edited
}  // namespace qv::awkstr

// Runs the command with `args` (without the program name).
int RunAwkstr(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
