// CP932 text written as UTF-8 at a table look-up a character: each row of the table (the
// characters of one lead byte, or the single bytes) is filled from the system's conversion the
// first time one of its characters is met, and what the table does not hold goes through that
// conversion, so that the result is always the conversion's own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "out_buffer.h"
#include "text_convert.h"

namespace qv::grep_command {

class Utf8Output {
public:
    static constexpr std::size_t kPiece = 1 << 16;
    explicit Utf8Output(qv::text::Converter& convert) : convert_(convert) {}
    // Appends to out what convert.Write writes for cp932.
    void Write(std::string_view cp932, OutBuffer& out);

private:
    // A character's UTF-8 bytes (at most 3, lowest first) and their count in the top byte; 0
    // for a code that the conversion does not turn into one character.
    using Row = std::array<std::uint32_t, 256>;
    const Row& RowOf(unsigned lead)  // lead 0: the single bytes
    {
        const Row* row = rows_[lead].get();
        return row != nullptr ? *row : Build(lead);
    }
    const Row& Build(unsigned lead);
    // Converts from cp932[i] into out until n, or a code the table does not hold, or kPiece
    // bytes are written; returns the bytes written and moves i.
    std::size_t Convert(const unsigned char* cp932, std::size_t n, std::size_t& i, char* out);

    qv::text::Converter& convert_;
    std::array<std::unique_ptr<Row>, 256> rows_;
    int asciiSame_ = -1;             // whether the bytes below 0x80 stay as they are (-1: unknown)
};

}  // namespace qv::grep_command
