// Byte-level helpers of the block scanner: vector compares over 16 or 32 bytes (GCC vector
// extensions: SSE2, or AVX2 inside functions built for it), the CP932 character-start test
// and line-feed counting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "regexp/chars.h"

namespace grep_bytes {

// The vector operations are always inlined, so that a function built for AVX2 gets them in
// AVX2 (hence no ABI concern about vectors passed by value, where a target has no SSE or AVX).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using V16 = unsigned char __attribute__((vector_size(16)));
using V32 = unsigned char __attribute__((vector_size(32)));

template <class V>
[[gnu::always_inline]] inline V LoadV(const char *p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
[[gnu::always_inline]] inline V SplatV(unsigned char c) {
    return V{} + c;
}

template <class V>
[[gnu::always_inline]] inline bool AnyV(const V &v) {
    std::uint64_t w[sizeof(V) / 8];
    std::memcpy(w, &v, sizeof w);
    std::uint64_t any = 0;
    for (std::uint64_t x : w) any |= x;
    return any != 0;
}

// Lead-byte values, lane by lane (0x81-0x9F, 0xE0-0xFC).
template <class V>
[[gnu::always_inline]] inline V LeadMaskV(const V &v) {
    return reinterpret_cast<V>((v - SplatV<V>(0x81) < SplatV<V>(0x1F)) | (v - SplatV<V>(0xE0) < SplatV<V>(0x1D)));
}

// One bit per lane of a mask whose lanes are 0x00 or 0xFF.
template <class V>
[[gnu::always_inline]] inline std::uint32_t BitsV(const V &m) {
    std::uint64_t w[sizeof(V) / 8];
    std::memcpy(w, &m, sizeof w);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < sizeof(V) / 8; ++i)  // bit 7 of byte k to bit 56 + k
        bits |= static_cast<std::uint32_t>(((w[i] & 0x8080808080808080ull) * 0x0002040810204081ull) >> 56) << (8 * i);
    return bits;
}

// Whether the processor runs AVX2 code (x86 processors only are targeted).
inline bool CpuHasAVX2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

inline bool IsLead(char c) { return IsCP932LeadByte(static_cast<unsigned char>(c)); }

// Whether position h of a line starting at start is the start of a character: the
// characters after any byte that is no lead byte start afresh, so only the parity of the
// run of lead-byte values right before h counts.
inline bool AtCharStart(const char *text, std::size_t start, std::size_t h) {
    return cp932::BeginsChar(text + start, text + h);
}

// Line feeds in text[from, to).
inline std::size_t CountLF(const char *text, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    while (from + 16 <= to) {  // byte counters, emptied before they overflow
        V16 acc{};
        for (int k = 0; k < 255 && from + 16 <= to; ++k, from += 16)
            acc -= reinterpret_cast<V16>(LoadV<V16>(text + from) == SplatV<V16>(0x0A));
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

#pragma GCC diagnostic pop

}  // namespace grep_bytes
