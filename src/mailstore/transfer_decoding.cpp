/*
 * Undoes the base64 and quoted-printable transfer encodings into a caller's string, returning
 * false on input the decoder refuses. Each decoder looks up every byte in a 256-entry table built
 * at compile time. It writes straight into out, sized first to an upper bound and cut down to the
 * bytes written on success.
 */
#include "mailstore/transfer_decoding.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Blanks and line breaks may sit anywhere in base64, even inside a group of four, and are passed
// over; '=' ranks kBad, so padding ends the digits.
constexpr unsigned char kSkip = 0xFE;  // a line break or blank
constexpr unsigned char kBad = 0xFF;   // anything else that is no base64 digit

// Each byte to its base64 digit value 0–63, else kSkip or kBad.
constexpr std::array<unsigned char, 256> Base64Ranks()
{
    std::array<unsigned char, 256> rank{};
    for (auto& r : rank) r = kBad;
    for (int i = 0; i < 26; ++i) {
        rank['A' + i] = static_cast<unsigned char>(i);
        rank['a' + i] = static_cast<unsigned char>(26 + i);
    }
    for (int i = 0; i < 10; ++i) rank['0' + i] = static_cast<unsigned char>(52 + i);
    rank['+'] = 62;
    rank['/'] = 63;
    rank['\r'] = rank['\n'] = rank[' '] = rank['\t'] = kSkip;
    return rank;
}
constexpr std::array<unsigned char, 256> kBase64 = Base64Ranks();

// Each hex digit, in either case, to 0–15; any other byte to 0xFF.
constexpr std::array<unsigned char, 256> HexValues()
{
    std::array<unsigned char, 256> value{};
    for (auto& v : value) v = 0xFF;
    for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<unsigned char>(i);
    for (int i = 0; i < 6; ++i) value['A' + i] = value['a' + i] = static_cast<unsigned char>(10 + i);
    return value;
}
constexpr std::array<unsigned char, 256> kHex = HexValues();

}  // namespace

bool qv::mime::DecodeBase64(std::string_view in, std::string& out)
{
    // Four digits give three bytes, so this holds every whole group plus a short last one.
    out.resize(in.size() / 4 * 3 + 3);
    auto* o = reinterpret_cast<unsigned char*>(&out[0]);
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = p + in.size();
    std::uint32_t saved = 0;
    int n = 0;
    for (; p < end; ++p) {
        // Whole groups of four digits at once (all of a line but its end, usually).
        while (n == 0 && end - p >= 4) {
            const unsigned a = kBase64[p[0]], b = kBase64[p[1]], c = kBase64[p[2]], d = kBase64[p[3]];
            // kSkip and kBad are both at least 64, so one test sends any non-digit to the
            // byte-by-byte path below.
            if ((a | b | c | d) >= 64) break;
            const std::uint32_t group = a << 18 | b << 12 | c << 6 | d;
            o[0] = static_cast<unsigned char>(group >> 16);
            o[1] = static_cast<unsigned char>(group >> 8);
            o[2] = static_cast<unsigned char>(group);
            o += 3;
            p += 4;
        }
        if (p == end) break;
        const unsigned char r = kBase64[*p];
        if (r < 64) {
            saved = (saved << 6) | r;
            if (++n == 4) {
                o[0] = static_cast<unsigned char>(saved >> 16);
                o[1] = static_cast<unsigned char>(saved >> 8);
                o[2] = static_cast<unsigned char>(saved);
                o += 3;
                n = 0;
                saved = 0;
            }
        } else if (r != kSkip) {
            break;
        }
    }
    if (p < end) {
        // The padding a last group of two or three digits asks for, then only blanks.
        if (n < 2) return false;
        // n is 2 or 3 here, asking for two or one '='; blanks may come between them.
        for (int pads = 4 - n; pads > 0; --pads) {
            while (p < end && kBase64[*p] == kSkip) ++p;
            if (p == end || *p != '=') return false;
            ++p;
        }
        for (; p < end; ++p)
            if (kBase64[*p] != kSkip) return false;
        // The shifts drop the 4 or 2 padding bits; for "QQ==" each Q ranks 16, saved is 16<<6|16 =
        // 1040 with n 2, and 1040>>4 = 65 gives the one byte 'A'.
        if (n == 2) {
            *o++ = static_cast<unsigned char>(saved >> 4);
        } else {
            *o++ = static_cast<unsigned char>(saved >> 10);
            *o++ = static_cast<unsigned char>(saved >> 2);
        }
        n = 0;
    }
    // Digits ending mid-group without padding, as in "QQ", fail; empty input gives an empty out
    // and true.
    if (n != 0) return false;
    out.resize(static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(&out[0])));
    return true;
}

bool qv::mime::DecodeQuotedPrintable(std::string_view in, std::string& out)
{
    // An escape turns three bytes into one and other bytes are copied, so the output never
    // outgrows the input.
    out.resize(in.size());
    char* o = &out[0];
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = p + in.size();
    while (p < end) {
        if (*p != '=') {
            *o++ = static_cast<char>(*p++);
            continue;
        }
        if (end - p >= 3) {
            const unsigned high = kHex[p[1]], low = kHex[p[2]];
            // A 0xFF from either digit makes the OR at least 16, so both must be hex digits.
            if ((high | low) < 16) {
                *o++ = static_cast<char>(high << 4 | low);
                p += 3;
                continue;
            }
        }
        // Any other '=', such as one alone at the end of the input, fails the decode.
        if (end - p >= 2 && p[1] == '\n') p += 2;                                   // soft break
        else if (end - p >= 3 && p[1] == '\r' && p[2] == '\n') p += 3;             // soft break, CR LF
        else return false;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
}
