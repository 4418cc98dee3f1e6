#include "mailstore/utf8_cp932.h"

#include <iconv.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "text/cp932_one_way.h"

namespace {

// A table entry: kUnknown until asked, then kNone (no CP932 form), kNothing (the converter
// drops the character), 0x100 | byte for a one-byte form, or the two-byte form itself (its
// lead byte is 0x81 or more).
constexpr std::uint16_t kUnknown = 0, kNone = 1, kNothing = 2;

std::atomic<std::uint16_t> g_bmp[0x10000];

class Converter {
public:
    Converter() : cd_(iconv_open("CP932", "UTF-8")) {}
    ~Converter()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The table entry for one character, written as UTF-8 in `bytes`.
    std::uint16_t Entry(const char* bytes, std::size_t length)
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return kNone;
        char out[8];
        char* in = const_cast<char*>(bytes);
        char* o = out;
        std::size_t inLeft = length, outLeft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return kNone;
        const std::size_t written = static_cast<std::size_t>(o - out);
        const auto b0 = static_cast<unsigned char>(out[0]), b1 = static_cast<unsigned char>(out[1]);
        if (written == 0) return kNothing;
        if (written == 1) return static_cast<std::uint16_t>(0x100 | b0);
        if (written == 2 && b0 >= 0x81) return static_cast<std::uint16_t>(b0 << 8 | b1);
        return kNone;
    }

private:
    iconv_t cd_;
};

Converter& ThreadConverter()
{
    thread_local Converter converter;
    return converter;
}

// Writes the CP932 form the entry holds.
char* Put(char* o, std::uint16_t entry)
{
    if (entry >= 0x200) {
        *o++ = static_cast<char>(entry >> 8);
        *o++ = static_cast<char>(entry & 0xFF);
    } else if (entry == kNone) {
        *o++ = '\x81';
        *o++ = '\xAC';
    } else if (entry != kNothing) {
        *o++ = static_cast<char>(entry & 0xFF);
    }
    return o;
}

}  // namespace

bool qv::mime::Utf8ToCp932(std::string_view utf8, std::string& out)
{
    // A character of 2, 3 or 4 bytes gives at most 2: the output is never longer than the input.
    out.resize(utf8.size());
    char* const start = &out[0];
    char* o = start;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            // A run of ASCII: eight bytes at a time while they last.
            while (end - p >= 8) {
                std::uint64_t eight;
                std::memcpy(&eight, p, 8);
                if (eight & 0x8080808080808080u) break;
                std::memcpy(o, p, 8);
                o += 8;
                p += 8;
            }
            while (p < end && *p < 0x80) *o++ = static_cast<char>(*p++);
            continue;
        }
        std::uint32_t cp;
        std::size_t length;
        if ((c & 0xF0) == 0xE0) {  // three bytes: most of Japanese text
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
            cp = (c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            length = 3;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
            cp = (c & 0x1F) << 6 | (p[1] & 0x3F);
            length = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return false;
            cp = (c & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF) return false;
            length = 4;
        } else {
            return false;
        }
        std::uint16_t entry;
        if (cp < 0x10000) {
            entry = g_bmp[cp].load(std::memory_order_relaxed);
            if (entry == kUnknown) {
                // Two threads may ask for the same character: both store the same answer. The
                // characters input methods type for CP932 ones (〜 U+301C) take the form the
                // tools give them in patterns, whatever the C library's table says.
                const cp932::OneWayChar* oneWay = cp932::FindOneWay(cp);
                entry = oneWay ? oneWay->code : ThreadConverter().Entry(reinterpret_cast<const char*>(p), length);
                g_bmp[cp].store(entry, std::memory_order_relaxed);
            }
        } else {
            entry = ThreadConverter().Entry(reinterpret_cast<const char*>(p), length);  // rare: asked each time
        }
        o = Put(o, entry);
        p += length;
    }
    out.resize(static_cast<std::size_t>(o - start));
    return true;
}
