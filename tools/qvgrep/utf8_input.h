// UTF-8 files for the CP932 engine: which files are UTF-8 text, and their lines in a CP932 form
// that keeps every character apart (those with no CP932 form become codes of rows no CP932
// character uses) with the same line feeds, so that lines and positions map back to the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "out_buffer.h"

namespace qv::grep_command {

// Whether p[0, n) is UTF-8 throughout (overlong forms, surrogates and bytes past U+10FFFF are not).
bool IsUtf8Text(const char* p, std::size_t n);

// Whether a file whose first block is p[0, n) reads as UTF-8: it starts with a byte-order mark,
// or it holds a non-ASCII byte and is UTF-8 throughout (a character cut at n counts unless the
// block is the whole file, `whole`).
bool LooksLikeUtf8(const char* p, std::size_t n, bool whole);

class Utf8Input {
public:
    // At most this many bytes of CP932 for each byte of UTF-8.
    static constexpr std::size_t kGrowth = 2;

    // Writes the CP932 form of utf8[0, n) to out (room for kGrowth * n bytes) and returns its
    // length; a byte-order mark at the start is left out when `skipMark`. When map is given it
    // is filled with, for each byte written, the position in utf8 of the character it comes
    // from, and one more entry: n. Equal characters get equal codes within a line.
    std::size_t ToEngine(const char* utf8, std::size_t n, char* out, bool skipMark, std::vector<std::uint32_t>* map);
    // utf8 as CP932 for printing: each character with a CP932 form converted, the other bytes
    // written as they are.
    void ToCp932(std::string_view utf8, OutBuffer& out);

private:
    // A code for what has no CP932 form (key: the code point, or 0x110000 + an invalid byte).
    std::uint16_t StandIn(std::uint32_t key);

    std::unordered_map<std::uint32_t, std::uint16_t> standIns_;
    bool standInsFull_ = false;  // every code was handed out since the last clearing
};

}  // namespace qv::grep_command
