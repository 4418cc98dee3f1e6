// Windows conversion between CP932 and UTF-8 through UTF-16. A byte that does not convert is
// passed on as it is, so nothing is lost.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "text/cp932.h"
#include "text/cp932_one_way.h"
#include "text_convert.h"

namespace qv::text {
namespace {

// Converts text[0, size) strictly; false when a byte sequence is invalid in `from`.
bool ConvertStrict(const char* text, std::size_t size, UINT from, UINT to, std::string& out)
{
    if (size == 0) return true;
    const int wide = ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text, static_cast<int>(size), nullptr, 0);
    if (wide <= 0) return false;
    std::wstring w(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text, static_cast<int>(size), w.data(), wide);
    // 〜 U+301C and the like, which Windows' table lacks: as the CP932 character iconv gives.
    if (to == 932)
        for (wchar_t& c : w)
            if (const cp932::OneWayChar* oneWay = cp932::FindOneWay(static_cast<std::uint16_t>(c)))
                c = static_cast<wchar_t>(oneWay->windows);
    const int bytes = ::WideCharToMultiByte(to, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(to, 0, w.data(), wide, converted.data(), bytes, nullptr, nullptr);
    out += converted;
    return true;
}

// Bytes of the character that starts with byte b in the code page.
std::size_t CharLength(unsigned char b, UINT codePage)
{
    if (codePage == 932) return cp932::IsLeadByte(b) ? 2 : 1;
    if (b >= 0xF0) return 4;
    if (b >= 0xE0) return 3;
    if (b >= 0xC0) return 2;
    return 1;
}

std::string Convert(const std::string& text, UINT from, UINT to, const std::string& replacement = std::string())
{
    std::string out;
    if (ConvertStrict(text.data(), text.size(), from, to, out)) return out;
    // Character by character, passing on what does not convert.
    out.clear();
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = CharLength(static_cast<unsigned char>(text[at]), from);
        if (n > text.size() - at) n = text.size() - at;
        if (ConvertStrict(text.data() + at, n, from, to, out)) {
            at += n;
        } else {
            if (replacement.empty()) out += text[at];
            else out += replacement;
            ++at;
        }
    }
    return out;
}

}  // namespace

std::string Cp932ToUtf8(const std::string& text) { return Convert(text, 932, CP_UTF8); }
std::string Utf8ToCp932(const std::string& text) { return Convert(text, CP_UTF8, 932); }

namespace {

UINT CodePage(const char* name)
{
    return std::string(name) == "UTF-8" ? CP_UTF8 : 932;
}

}  // namespace

Converter::Converter(const char* to, const char* from) : cd_(nullptr), to_(CodePage(to)), from_(CodePage(from)) {}

Converter::~Converter() = default;

std::string Converter::operator()(const std::string& text) { return Convert(text, from_, to_); }

void Converter::Write(std::string_view text, const std::function<void(const char*, std::size_t)>& sink)
{
    const std::string converted = Convert(std::string(text), from_, to_, replacement_);
    if (!converted.empty()) sink(converted.data(), converted.size());
}

void UseBinaryStdio()
{
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

}  // namespace qv::text
