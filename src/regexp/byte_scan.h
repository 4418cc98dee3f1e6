// Byte-level helpers of the block scanner: 16-byte vector compares (GCC vector extensions,
// which become SSE2 on x86 and plain code elsewhere), the CP932 character-start test and
// line-feed counting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "regexp/chars.h"

namespace grep_bytes {

using V16 = unsigned char __attribute__((vector_size(16)));

inline V16 Load16(const char *p) {
    V16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline bool Any(V16 v) {
    std::uint64_t w[2];
    std::memcpy(w, &v, sizeof w);
    return (w[0] | w[1]) != 0;
}

inline V16 Splat(unsigned char c) { return V16{} + c; }

inline bool IsLead(char c) { return IsCP932LeadByte(static_cast<unsigned char>(c)); }

// Lead-byte values, lane by lane (0x81-0x9F, 0xE0-0xFC).
inline V16 LeadMask(V16 v) {
    return reinterpret_cast<V16>((v - Splat(0x81) < Splat(0x1F)) | (v - Splat(0xE0) < Splat(0x1D)));
}

// One bit per lane of a mask whose lanes are 0x00 or 0xFF.
inline unsigned Bits(V16 m) {
    std::uint64_t w[2];
    std::memcpy(w, &m, sizeof w);
    const std::uint64_t gather = 0x0002040810204081ull;  // bit 7 of byte i to bit 56 + i
    const unsigned lo = static_cast<unsigned>(((w[0] & 0x8080808080808080ull) * gather) >> 56);
    const unsigned hi = static_cast<unsigned>(((w[1] & 0x8080808080808080ull) * gather) >> 56);
    return lo | hi << 8;
}

// Whether position h of a line starting at start is the start of a character: the
// characters after any byte that is no lead byte start afresh, so only the parity of the
// run of lead-byte values right before h counts.
inline bool AtCharStart(const char *text, std::size_t start, std::size_t h) {
    std::size_t run = 0;
    while (h > start && IsLead(text[h - 1])) --h, ++run;
    return run % 2 == 0;
}

// Line feeds in text[from, to).
inline std::size_t CountLF(const char *text, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    while (from + 16 <= to) {  // byte counters, emptied before they overflow
        V16 acc{};
        for (int k = 0; k < 255 && from + 16 <= to; ++k, from += 16)
            acc -= reinterpret_cast<V16>(Load16(text + from) == Splat(0x0A));
        std::uint64_t w[2];
        std::memcpy(w, &acc, sizeof w);
        for (std::uint64_t x : w) {  // add the eight byte counters of each half
            x = (x & 0x00FF00FF00FF00FFull) + ((x >> 8) & 0x00FF00FF00FF00FFull);
            n += static_cast<std::size_t>((x * 0x0001000100010001ull) >> 48);
        }
    }
    for (; from < to; ++from) n += text[from] == 0x0A;
    return n;
}

}  // namespace grep_bytes
