// The bytes of a caller's text that the line search rewrites, noted and put back. Zero bytes are
// noted 64 at a time, so that text made mostly of them (a sparse file read with -a) costs a few
// operations a byte rather than a call a byte.
#include "linesearch/inplace_text.h"

#include <algorithm>
#include <cstring>

TInPlaceText::TInPlaceText(char *text, std::size_t size) : FText(text), FSize(size) {
    std::memcpy(FRoom, text + size, kRoom);
    const char *const end = text + size;
    for (const char *z = static_cast<const char *>(std::memchr(text, 0, size)); z != nullptr;) {
        // The zero bytes of z's block of 64, and of the blocks after it while they hold any.
        std::size_t block = static_cast<std::size_t>(z - text) / 64;
        for (;; ++block) {
            const std::size_t base = block * 64;
            if (base >= size) {
                z = nullptr;
                break;
            }
            const std::size_t n = std::min<std::size_t>(64, size - base);
            std::uint64_t bits = 0;
            for (std::size_t i = 0; i < n; ++i) bits |= std::uint64_t{text[base + i] == 0} << i;
            if (bits == 0) {
                z = static_cast<const char *>(std::memchr(text + base, 0, size - base));
                break;
            }
            if (FNoted.empty()) FNoted.assign(FSize / 64 + 1, 0);
            FNoted[block] |= bits;
        }
    }
    for (const char *c = text; (c = static_cast<const char *>(std::memchr(c, '\r', end - c))); ++c)
        if (c + 1 < end && c[1] != '\n') Note(static_cast<std::size_t>(c - text));
}

void TInPlaceText::Note(std::size_t at) {
    if (FNoted.empty()) FNoted.assign(FSize / 64 + 1, 0);
    FNoted[at / 64] |= std::uint64_t{1} << (at % 64);
}

TInPlaceText::~TInPlaceText() {
    const auto restore = [](char &c) {
        if (c == ' ') c = 0;
        else if (c == '\n') c = '\r';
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
