// The bytes of a caller's text that the line search rewrites, noted and put back.
#include "regexp/inplace_text.h"

#include <cstring>

// Saves the kRoom bytes just past the text, which the destructor puts back, and notes each zero
// byte and each CR followed by a byte other than LF: the bytes the line search may turn into
// spaces and line feeds.
TInPlaceText::TInPlaceText(char *text, std::size_t size) : FText(text), FSize(size) {
    std::memcpy(FRoom, text + size, kRoom);
    for (const char *z = text, *end = text + size; (z = static_cast<const char *>(std::memchr(z, 0, end - z))); ++z)
        Note(static_cast<std::size_t>(z - text));
    for (const char *c = text, *end = text + size; (c = static_cast<const char *>(std::memchr(c, '\r', end - c))); ++c)
        if (c + 1 < end && c[1] != '\n') Note(static_cast<std::size_t>(c - text));
}

// One bit per byte, allocated on the first note: byte 130 is bit 2 of word 2.
void TInPlaceText::Note(std::size_t at) {
    if (FNoted.empty()) FNoted.assign(FSize / 64 + 1, 0);
    FNoted[at / 64] |= std::uint64_t{1} << (at % 64);
}

TInPlaceText::~TInPlaceText() {
    for (std::size_t w = 0; w < FNoted.size(); ++w) {
        for (std::uint64_t bits = FNoted[w]; bits != 0; bits &= bits - 1) {
            char &c = FText[w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))];
            // A noted byte is put back only if it still holds the value it was rewritten to.
            if (c == ' ') c = 0;
            else if (c == '\n') c = '\r';
        }
    }
    std::memcpy(FText + FSize, FRoom, kRoom);
}
