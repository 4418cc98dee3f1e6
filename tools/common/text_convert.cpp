#include "text_convert.h"

#include <iconv.h>

#include <cerrno>

namespace qv::text {
namespace {

std::string Convert(const std::string& text, const char* to, const char* from)
{
    Converter convert(to, from);
    return convert(text);
}

}  // namespace

Converter::Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}

Converter::~Converter()
{
    if (cd_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(cd_));
}

std::string Converter::operator()(const std::string& text)
{
    if (cd_ == reinterpret_cast<void*>(-1)) return text;
    const iconv_t cd = static_cast<iconv_t>(cd_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    buffer_.resize(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        char* outPtr = &buffer_[0];
        std::size_t outLeft = buffer_.size();
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer_.data(), static_cast<std::size_t>(outPtr - buffer_.data()));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += *in++;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string Cp932ToUtf8(const std::string& text) { return Convert(text, "UTF-8", "CP932"); }
std::string Utf8ToCp932(const std::string& text) { return Convert(text, "CP932", "UTF-8"); }

void UseBinaryStdio() {}

}  // namespace qv::text
