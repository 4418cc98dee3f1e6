// Text conversion for the command-line tools: the engine and the export work in CP932, the
// terminal speaks UTF-8. A byte that does not convert is passed on as it is, so nothing is lost.
#pragma once

#include <string>

namespace qv::text {

std::string Cp932ToUtf8(const std::string& text);
std::string Utf8ToCp932(const std::string& text);

// One conversion kept open for many texts (a tool printing many lines); the same results as
// the functions above.
class Converter {
public:
    Converter(const char* to, const char* from);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    std::string operator()(const std::string& text);

private:
    void* cd_;  // iconv_t; (void*)-1 when the conversion is not available
    std::string buffer_;
};

}  // namespace qv::text
