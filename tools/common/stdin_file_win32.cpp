// Windows has no file name for a pipe on standard input: its bytes are copied to a temporary file.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "stdin_file.h"

namespace qv::text {

StdinFile::StdinFile()
{
    char dir[MAX_PATH + 1] = {};
    char name[MAX_PATH + 1] = {};
    if (!::GetTempPathA(sizeof dir, dir) || !::GetTempFileNameA(dir, "qvg", 0, name))
        throw std::runtime_error("cannot create a temporary file for standard input");
    path_ = name;
    temporary_ = true;
    std::FILE* out = std::fopen(name, "wb");
    if (!out) throw std::runtime_error(std::string("cannot write ") + name);
    ::_setmode(::_fileno(stdin), _O_BINARY);
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) std::fwrite(buffer, 1, n, out);
    std::fclose(out);
}

StdinFile::~StdinFile()
{
    if (temporary_) ::DeleteFileA(path_.c_str());
}

}  // namespace qv::text
