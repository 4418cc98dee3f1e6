// qvexport: the native command-line export (see export_command.h).
#include <signal.h>

#include <iostream>

#include "export_command.h"
#include "terminal.h"

int main(int argc, char** argv)
{
    // A file that would pass the size limit fails with EFBIG, reported like a full disk.
    ::signal(SIGXFSZ, SIG_IGN);
    InstallInterruptHandlers();
    using namespace qv::terminal;
    const bool bar = ProgressBarByDefault(IsTerminal(2), IsTerminal(1) || IsRegularFile(1));
    return RunExportCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, bar,
                            [] { return Columns(2); });
}
