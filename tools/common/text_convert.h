// Text conversion for the command-line tools: the engine and the export work in CP932, the
// terminal speaks UTF-8. A byte that does not convert is passed on as it is, so nothing is lost.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qv::text {

std::string Cp932ToUtf8(const std::string& text);
std::string Utf8ToCp932(const std::string& text);

// Standard input and output pass bytes unchanged (Windows would otherwise turn LF into CR LF
// and back), so that each line keeps the end it came with.
void UseBinaryStdio();

// The line end the tools put after what they print: CR LF on Windows, LF elsewhere.
constexpr const char* kNewLine = QV_CONSOLE_CP932 ? "\r\n" : "\n";

// One conversion kept open for many texts (a tool printing many lines); the same results as
// the functions above.
class Converter {
public:
    Converter(const char* to, const char* from);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    std::string operator()(const std::string& text);
    // The same conversion handed to `sink` piece by piece, so that a long text never needs a
    // second whole copy (or four) in memory.
    void Write(std::string_view text, const std::function<void(const char*, std::size_t)>& sink);

private:
    void* cd_;  // iconv_t; (void*)-1 when the conversion is not available
    unsigned to_ = 0, from_ = 0;  // code pages, where the system converts by code page
};

}  // namespace qv::text
