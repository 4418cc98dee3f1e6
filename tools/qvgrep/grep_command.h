// The qvgrep command: grep's options and exit codes over the line search (TGrep) of CP932
// text. The pattern and the printed lines are UTF-8 unless --raw (CP932 bytes as they are).
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace qv::grep_command {
constexpr int kSelected = 0;  // some line was selected (-L: some file was listed)
constexpr int kNone = 1;      // nothing was selected
constexpr int kError = 2;     // a usage error, a bad expression, an unreadable file, a write error
constexpr int kMaxThreads = 256;  // the most -j takes

// Starts a worker thread of the search running body; raises std::system_error when the system
// gives no more threads. Tests put in one that refuses, to see the search go on with fewer.
using ThreadStarter = std::thread (*)(std::function<void()> body);
extern ThreadStarter StartThread;
}  // namespace qv::grep_command

// Runs the command with `args` (without the program name); lines and names go to `out`,
// messages to `err`. A FILE of "-", or none, is standard input. When `out` is std::cout and
// standard output is a regular file, that file is not searched.
int RunGrepCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
