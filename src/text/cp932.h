// Code page 932 as bytes, for every unit that reads it: the one lead-byte test, the one rule
// for a lead byte with no byte after it in the text (a character of its own), and moving
// over characters forwards and backwards.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cp932 {

// 0x81-0x9F and 0xE0-0xFC: the first byte of a two-byte character when a byte follows it.
constexpr bool IsLeadByte(unsigned char b) noexcept { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsLeadByte(char c) noexcept { return IsLeadByte(static_cast<unsigned char>(c)); }

// Bytes (1 or 2) of the character at s[i], the text being s[0, size) and i < size.
inline std::size_t CharLength(const char *s, std::size_t i, std::size_t size) noexcept {
    return IsLeadByte(s[i]) && i + 1 < size ? 2 : 1;
}

// The code of the character at p (p < end), p moved past it.
inline std::uint16_t ReadChar(const char *&p, const char *end) noexcept {
    const auto b = static_cast<unsigned char>(*p);
    if (IsLeadByte(b) && end - p >= 2) {
        const auto c = static_cast<std::uint16_t>(b << 8 | static_cast<unsigned char>(p[1]));
        p += 2;
        return c;
    }
    ++p;
    return b;
}

// The same in zero-terminated text: 0 at the terminator, p unmoved.
inline std::uint16_t ReadChar(const char *&p) noexcept {
    const auto b = static_cast<unsigned char>(*p);
    if (b == 0) return 0;
    if (IsLeadByte(b) && p[1] != '\0') {
        const auto c = static_cast<std::uint16_t>(b << 8 | static_cast<unsigned char>(p[1]));
        p += 2;
        return c;
    }
    ++p;
    return b;
}

// Whether p begins a character, known (<= p) being a position that does. A byte outside
// the lead range always ends a character, so only the parity of the run of lead-range
// bytes right before p counts.
inline bool BeginsChar(const char *known, const char *p) noexcept {
    const char *r = p;
    while (r > known && IsLeadByte(r[-1])) --r;
    return ((p - r) & 1) == 0;
}

// The start of the character that ends just before p; known (< p) and p begin characters
// (p may be the end of the text, end). A lead-range byte before a p inside the text is a
// trail byte, which spares the walk over the run.
inline const char *PreviousChar(const char *known, const char *p, const char *end) noexcept {
    if (p < end && p - known >= 2 && IsLeadByte(p[-1])) return p - 2;
    return BeginsChar(known, p - 1) ? p - 1 : p - 2;
}

}  // namespace cp932
