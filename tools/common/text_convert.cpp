/*
 * Converts between encodings through iconv. Write pushes the text through a fixed buffer, hands
 * each filled piece to the sink, and on a byte iconv rejects or finds cut short at the end emits
 * that byte, or the replacement, and steps past it, so output never stops early; without a
 * conversion, text passes unchanged.
 */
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
    std::string out;
    out.reserve(text.size());
    Write(text, [&out](const char* piece, std::size_t size) { out.append(piece, size); });
    return out;
}

void Converter::Write(std::string_view text, const std::function<void(const char*, std::size_t)>& sink)
{
    if (cd_ == reinterpret_cast<void*>(-1)) {  // no such conversion: the text as it is
        if (!text.empty()) sink(text.data(), text.size());
        return;
    }
    const iconv_t cd = static_cast<iconv_t>(cd_);
    // Resets the shift state, so what an earlier call left behind cannot change this text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[65536];
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Saved before the sink runs, since the sink may change errno.
        const int error = errno;
        if (outPtr != buffer) sink(buffer, static_cast<std::size_t>(outPtr - buffer));
        // E2BIG only means the buffer filled: it was flushed above and the loop goes on.
        if (rc == static_cast<std::size_t>(-1) && error != E2BIG) {
            if (replacement_.empty()) sink(in, 1);
            else sink(replacement_.data(), replacement_.size());
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

std::string Cp932ToUtf8(const std::string& text) { return Convert(text, "UTF-8", "CP932"); }
std::string Utf8ToCp932(const std::string& text) { return Convert(text, "CP932", "UTF-8"); }

void UseBinaryStdio() {}

}  // namespace qv::text
