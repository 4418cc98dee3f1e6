/*
 * Converts CP932 text to UTF-8 by table look-up, falling back to the shared converter where the
 * table has no answer. Build fills one row of 256 entries for a lead byte, or row 0 for single
 * bytes, by running each code through convert_.Write and packing the result with Entry. Convert
 * walks the input through those rows into OutBuffer room that Write reserves. It stops at the
 * first code whose entry is 0, and Write then passes everything from that point on to
 * convert_.Write.
 */
#include "utf8_output.h"

#include <algorithm>
#include <cstring>

#include "text/cp932.h"

namespace qv::grep_command {
namespace {

bool IsLead(unsigned b) { return cp932::IsLeadByte(static_cast<unsigned char>(b)); }

// The table entry of a conversion's output: one UTF-8 character of its own length, else 0.
std::uint32_t Entry(const std::string& utf8)
{
    // Empty output, more than three bytes, or U+FFFD (EF BF BD) all give 0, so such codes are left
    // to the conversion.
    if (utf8.empty() || utf8.size() > 3 || utf8 == "\xEF\xBF\xBD") return 0;
    const auto first = static_cast<unsigned char>(utf8[0]);
    const std::size_t length = first < 0x80 ? 1 : (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : 0;
    if (length != utf8.size()) return 0;
    // For example, C3 A9 packs as 2<<24 | 0xA9<<8 | 0xC3 = 0x0200A9C3.
    std::uint32_t e = static_cast<std::uint32_t>(length) << 24;
    for (std::size_t k = 0; k < length; ++k) e |= static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[k])) << (8 * k);
    return e;
}

}  // namespace

const Utf8Output::Row& Utf8Output::Build(unsigned lead)
{
    std::unique_ptr<Row>& row = rows_[lead];
    row = std::make_unique<Row>();
    std::string utf8;
    for (unsigned c = 0; c < 256; ++c) {
        // A lead byte alone is no character in row 0; Convert reads it through the lead's own row
        // instead.
        if (lead == 0 && IsLead(c)) {
            (*row)[c] = 0;
            continue;
        }
        char code[2] = {static_cast<char>(lead), static_cast<char>(c)};
        // Row 0 converts the single byte; other rows convert the lead and trail pair.
        const std::string_view text = lead == 0 ? std::string_view(code + 1, 1) : std::string_view(code, 2);
        utf8.clear();
        convert_.Write(text, [&utf8](const char* piece, std::size_t size) { utf8.append(piece, size); });
        (*row)[c] = Entry(utf8);
    }
    return *row;
}

std::size_t Utf8Output::Convert(const unsigned char* b, std::size_t n, std::size_t& at, char* out)
{
    // Worked out once: the ASCII run copy is used only if every byte below 0x80 is a one-byte
    // entry of itself.
    if (asciiSame_ < 0) {
        asciiSame_ = 1;
        for (unsigned c = 0; c < 0x80; ++c)
            if (RowOf(0)[c] != (std::uint32_t{1} << 24 | c)) asciiSame_ = 0;
    }
    std::size_t i = at, k = 0;
    while (i < n && k < kPiece) {
        const unsigned c = b[i];
        if (c < 0x80 && asciiSame_ == 1) {
            // A run of ASCII bytes is copied as it is, eight bytes at a time.
            std::size_t j = i + 1;
            // An ASCII byte gives one byte out, so this bound keeps the run within kPiece bytes.
            const std::size_t stop = std::min(n, i + (kPiece - k));
            while (j + 8 <= stop) {
                std::uint64_t w;
                std::memcpy(&w, b + j, 8);
                if ((w & 0x8080808080808080u) != 0) break;
                j += 8;
            }
            while (j < stop && b[j] < 0x80) ++j;
            std::memcpy(out + k, b + i, j - i);
            k += j - i;
            i = j;
            continue;
        }
        std::uint32_t e;
        std::size_t length;
        if (IsLead(c)) {
            // A lead byte with no trail in the input stops here and is left for the conversion.
            if (i + 1 >= n) break;
            e = RowOf(c)[b[i + 1]];
            length = 2;
        } else {
            e = RowOf(0)[c];
            length = 1;
        }
        // Stopping leaves at on this code, so Write sends it and all that follows to convert_.
        if (e == 0) break;  // the conversion's own answer, from here on
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(out + k, &e, 4);  // the bytes lowest first; the fourth is written over next
#else
        out[k] = static_cast<char>(e);
        out[k + 1] = static_cast<char>(e >> 8);
        out[k + 2] = static_cast<char>(e >> 16);
#endif
        // The top byte holds the count, so k moves past only the real bytes.
        k += e >> 24;
        i += length;
    }
    at = i;
    return k;
}

void Utf8Output::Write(std::string_view cp932, OutBuffer& out)
{
    const auto* b = reinterpret_cast<const unsigned char*>(cp932.data());
    const std::size_t n = cp932.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t from = i;
        // At most three bytes out for a byte in, and one more character past kPiece.
        const std::size_t most = std::min(kPiece, 3 * (n - i)) + 4;
        out.Commit(Convert(b, n, i, out.Room(most)));
        // If nothing was converted, the next code is not in the table, and the loop ends.
        if (i == from) break;
    }
    // All bytes from the first code without an entry go through the conversion, including later
    // codes the table holds.
    if (i < n) convert_.Write(cp932.substr(i), [&out](const char* piece, std::size_t size) { out.Put({piece, size}); });
}

}  // namespace qv::grep_command
