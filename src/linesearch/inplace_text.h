// A caller's text searched where it lies: the line search rewrites lone CRs (as line feeds)
// inside it and uses a few bytes after it; this puts them all back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TInPlaceText {
public:
    // Bytes after the text that the search may write.
    static constexpr std::size_t kRoom = 64;

    // text[0, size) and text[size, size + kRoom) must be writable. Notes where the text holds
    // a lone CR (a CR before anything but a line feed; a CR that ends the text is read before
    // the line feed added after it): one bit per byte, only when there is one.
    // Raises std::bad_alloc when that cannot be had. clean: the caller has made sure there is
    // neither a zero byte nor a CR, so nothing is looked for.
    TInPlaceText(char *text, std::size_t size, bool clean = false);
    // Whether the text holds a zero byte or a CR (else the search need not look for either).
    bool HasZeroOrCR() const noexcept { return FHasZeroOrCR; }
    // Every noted byte back to what it was, and the room after the text.
    ~TInPlaceText();
    TInPlaceText(const TInPlaceText &) = delete;
    TInPlaceText &operator=(const TInPlaceText &) = delete;

private:
    void Note(std::size_t at);
    void NoteBlock(std::size_t block, std::uint64_t zeros, std::uint64_t crs);

    char *FText;
    std::size_t FSize;
    char FRoom[kRoom];
    std::vector<std::uint64_t> FNoted;
    bool FHasZeroOrCR = false;
};
