// The native export command (qvexport): runs one export command of the plug-in on a mail store
// (our folder format, a Maildir or an mbox). The stand-in host serves the store with its mails
// decoded as the real host decodes them, the headless toolkit answers the export dialog with the
// options given, and the run is the plug-in's own (folder-name rule, settings file, selection
// and write passes). Texts from the command line are UTF-8 and converted to CP932 (unless --raw).
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qv::export_command {
// Exit codes.
constexpr int kOk = 0;        // exported, cancelled, or nothing to do for a bracketed folder
constexpr int kFailed = 1;    // an error ended the command: the message went to `err`
constexpr int kBadUsage = 2;  // unknown option, missing argument, missing or invalid --dir
constexpr int kOutOfMemory = 2;  // something did not fit in memory: the message says what
}  // namespace qv::export_command

// Makes SIGINT and SIGTERM end a run after the mail in hand instead of killing the process: the
// run keeps what it did, prints its summary and exits with 128 + the signal's number.
void InstallInterruptHandlers();

// Whether the progress bar is drawn unless --progress or --no-progress says: only where it is
// watched (standard error a terminal) and where the listing cannot mix with it on the way
// (standard output a terminal or a regular file, not a pipe to tee or less).
bool ProgressBarByDefault(bool errIsTerminal, bool outIsTerminalOrFile);

// Runs the command with `args` (without the program name); reports on `out`, errors and
// progress on `err`: a bar (when `barByDefault` or --progress) fitted to the width `columns`
// tells at each redraw (80 when empty), else a line per pass.
int RunExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     bool barByDefault = false, const std::function<int()>& columns = {});
