// The qvgrep command: grep's options and exit codes over the line search (TGrep) of CP932
// text. The pattern and the printed lines are UTF-8 unless --raw (CP932 bytes as they are).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qv::grep_command {
constexpr int kSelected = 0;  // some line was selected (-L: some file was listed)
constexpr int kNone = 1;      // nothing was selected
constexpr int kError = 2;     // a usage error, a bad expression, an unreadable file
}  // namespace qv::grep_command

// Runs the command with `args` (without the program name); lines and names go to `out`,
// messages to `err`. A FILE of "-", or none, is standard input.
int RunGrepCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
