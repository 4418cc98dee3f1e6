#include "utf8_output.h"

#include "text/cp932.h"

namespace qv::grep_command {
namespace {

bool IsLead(unsigned b) { return cp932::IsLeadByte(static_cast<unsigned char>(b)); }

// The table entry of a conversion's output: one UTF-8 character of its own length, else 0.
std::uint32_t Entry(const std::string& utf8)
{
    if (utf8.empty() || utf8.size() > 3 || utf8 == "\xEF\xBF\xBD") return 0;
    const auto first = static_cast<unsigned char>(utf8[0]);
    const std::size_t length = first < 0x80 ? 1 : (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : 0;
    if (length != utf8.size()) return 0;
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
        if (lead == 0 && IsLead(c)) {
            (*row)[c] = 0;
            continue;
        }
        char code[2] = {static_cast<char>(lead), static_cast<char>(c)};
        const std::string_view text = lead == 0 ? std::string_view(code + 1, 1) : std::string_view(code, 2);
        utf8.clear();
        convert_.Write(text, [&utf8](const char* piece, std::size_t size) { utf8.append(piece, size); });
        (*row)[c] = Entry(utf8);
    }
    return *row;
}

void Utf8Output::Write(std::string_view cp932, const Sink& sink)
{
    if (!piece_) piece_ = std::make_unique<char[]>(kPiece + 4);
    char* const out = piece_.get();
    const auto* b = reinterpret_cast<const unsigned char*>(cp932.data());
    const std::size_t n = cp932.size();
    std::size_t i = 0, k = 0;
    while (i < n) {
        const unsigned c = b[i];
        std::uint32_t e;
        std::size_t length;
        if (IsLead(c)) {
            if (i + 1 >= n) break;
            e = RowOf(c)[b[i + 1]];
            length = 2;
        } else {
            e = RowOf(0)[c];
            length = 1;
        }
        if (e == 0) break;  // the conversion's own answer, from here on
        out[k] = static_cast<char>(e);
        out[k + 1] = static_cast<char>(e >> 8);
        out[k + 2] = static_cast<char>(e >> 16);
        k += e >> 24;
        i += length;
        if (k >= kPiece) {
            sink(out, k);
            k = 0;
        }
    }
    if (k > 0) sink(out, k);
    if (i < n) convert_.Write(cp932.substr(i), sink);
}

}  // namespace qv::grep_command
