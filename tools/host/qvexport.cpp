// qvexport: the native command-line export (see export_command.h).
#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "export_command.h"

int main(int argc, char** argv)
{
    // A file that would pass the size limit fails with EFBIG, reported like a full disk.
    ::signal(SIGXFSZ, SIG_IGN);
    InstallInterruptHandlers();
    return RunExportCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, ::isatty(2) == 1);
}
