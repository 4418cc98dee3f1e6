// The bytes of a caller's text that the line search rewrites, noted and put back. Zero bytes and
// CRs are looked for 64 at a time in one pass, so that text made mostly of zero bytes (a sparse
// file read with -a) costs a few operations a byte rather than a call a byte.
#include "linesearch/inplace_text.h"

#include <algorithm>
#include <cstring>

#include "linesearch/byte_scan.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using namespace grep_bytes;

// Calls found(block, zeros, crs) for each block of 64 bytes of text[0, size) that holds a zero
// byte or a CR, with one bit per byte of each; one pass, a few vector compares a block.
template <class V, class Found>
[[gnu::always_inline]] inline void ZerosAndCRs(const char *text, std::size_t size, Found found) {
    constexpr std::size_t W = sizeof(V);
    const V zero = SplatV<V>(0), cr = SplatV<V>('\r');
    std::size_t base = 0;
    for (; base + 64 <= size; base += 64) {
        V any{};
        for (std::size_t k = 0; k < 64; k += W) {
            const V v = LoadV<V>(text + base + k);
            any |= reinterpret_cast<V>(v == zero) | reinterpret_cast<V>(v == cr);
        }
        if (!AnyV(any)) continue;
        std::uint64_t zeros = 0, crs = 0;
        for (std::size_t k = 0; k < 64; k += W) {
            const V v = LoadV<V>(text + base + k);
            zeros |= std::uint64_t{BitsV(reinterpret_cast<V>(v == zero))} << k;
            crs |= std::uint64_t{BitsV(reinterpret_cast<V>(v == cr))} << k;
        }
        found(base / 64, zeros, crs);
    }
    std::uint64_t zeros = 0, crs = 0;
    for (std::size_t i = 0; base + i < size; ++i) {
        zeros |= std::uint64_t{text[base + i] == 0} << i;
        crs |= std::uint64_t{text[base + i] == '\r'} << i;
    }
    if ((zeros | crs) != 0) found(base / 64, zeros, crs);
}

using TFound = void (*)(void *self, std::size_t block, std::uint64_t zeros, std::uint64_t crs);

void ZerosAndCRsSSE2(const char *text, std::size_t size, TFound found, void *self) {
    ZerosAndCRs<V16>(text, size, [&](std::size_t b, std::uint64_t z, std::uint64_t c) { found(self, b, z, c); });
}

__attribute__((target("avx2"))) void ZerosAndCRsAVX2(const char *text, std::size_t size, TFound found, void *self) {
    ZerosAndCRs<V32>(text, size, [&](std::size_t b, std::uint64_t z, std::uint64_t c) { found(self, b, z, c); });
}

}  // namespace

TInPlaceText::TInPlaceText(char *text, std::size_t size, bool clean) : FText(text), FSize(size) {
    std::memcpy(FRoom, text + size, kRoom);
    if (clean) return;
    const TFound found = [](void *self, std::size_t block, std::uint64_t zeros, std::uint64_t crs) {
        static_cast<TInPlaceText *>(self)->NoteBlock(block, zeros, crs);
    };
    if (CpuHasAVX2()) ZerosAndCRsAVX2(text, size, found, this);
    else ZerosAndCRsSSE2(text, size, found, this);
}

void TInPlaceText::NoteBlock(std::size_t block, std::uint64_t /*zeros*/, std::uint64_t crs) {
    // Zero bytes are read where they are; only lone CRs are rewritten.
    FHasZeroOrCR = true;
    for (std::uint64_t b = crs; b != 0; b &= b - 1) {
        const std::size_t at = block * 64 + static_cast<std::size_t>(__builtin_ctzll(b));
        if (at + 1 < FSize && FText[at + 1] != '\n') Note(at);
    }
}

void TInPlaceText::Note(std::size_t at) {
    if (FNoted.empty()) FNoted.assign(FSize / 64 + 1, 0);
    FNoted[at / 64] |= std::uint64_t{1} << (at % 64);
}

TInPlaceText::~TInPlaceText() {
    const auto restore = [](char &c) {
        if (c == '\n') c = '\r';
    };
    for (std::size_t w = 0; w < FNoted.size(); ++w) {
        const std::uint64_t bits = FNoted[w];
        if (bits == ~std::uint64_t{0}) {
            for (std::size_t i = 0; i < 64; ++i) restore(FText[w * 64 + i]);
            continue;
        }
        for (std::uint64_t b = bits; b != 0; b &= b - 1) restore(FText[w * 64 + static_cast<std::size_t>(__builtin_ctzll(b))]);
    }
    std::memcpy(FText + FSize, FRoom, kRoom);
}
