/*
 * Calls UseBinaryStdio, unties the C++ streams from C stdio, then returns RunAwkstr's result for
 * the arguments after the program name.
 */
#include <iostream>

#include "awkstr_command.h"
#include "text_convert.h"

int main(int argc, char** argv)
{
    qv::text::UseBinaryStdio();
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunAwkstr(args, std::cin, std::cout, std::cerr);
}
