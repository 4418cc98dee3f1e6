// qvgrep: search CP932 text files for lines that hold a match (see grep_command.h).
#include <iostream>

#include "grep_command.h"

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    return RunGrepCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
