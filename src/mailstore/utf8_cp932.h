// UTF-8 to CP932 without a converter call per text: each character's CP932 form is asked of the
// C library's converter once per run and remembered in a table shared by all threads, so that
// the result is the converter's, byte for byte, at the cost of a table lookup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::mime {
// Appends the UTF-8 bytes of code point cp (below U+110000) to s.
inline void AppendUtf8(std::string& s, std::uint32_t cp)
{
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | cp >> 18);
        s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// `utf8` as CP932 into `out`, a character without a CP932 form as 〓 (0x81AC). False (out
// unspecified) when `utf8` is not strictly well-formed UTF-8 (overlong forms, surrogates, code
// points past U+10FFFF, a sequence cut short): the caller's converter reads those its own way.
bool Utf8ToCp932(std::string_view utf8, std::string& out);
}  // namespace qv::mime
