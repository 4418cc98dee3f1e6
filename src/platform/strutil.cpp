/*
 * Trims bytes at the ends of a string, searches and tests backslashes in CP932 text so that no
 * match or delimiter is taken from the trail byte of a double-byte character, and parses settings
 * integers. AnsiPos and EndsWithPathDelimiter both walk characters from the start of the text with
 * cp932::CharLength.
 */
#include "platform/strutil.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace qv {

std::string Trim(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
    return text.substr(first, last - first);
}

std::string TrimSpaces(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    return text.substr(first, last - first);
}

std::size_t AnsiPos(std::string_view sub, std::string_view text)
{
    if (sub.empty() || text.size() < sub.size()) return 0;
    // The byte search finds candidates; one that starts on a trail byte is passed over. The
    // character walk goes through the text once, whatever the number of candidates.
    std::size_t boundary = 0;  // a character start at or before the next candidate
    for (std::size_t from = 0;;) {
#if defined(__GLIBC__)
        const void* found = ::memmem(text.data() + from, text.size() - from, sub.data(), sub.size());
        if (!found) return 0;
        const std::size_t hit = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
#else
        const std::size_t hit = text.find(sub, from);
        if (hit == std::string_view::npos) return 0;
#endif
        // boundary is kept from one candidate to the next, so the walk never restarts. Example: if
        // CharLength takes 0x83 0x5C as one character, searching "\\" in 0x83 0x5C 0x5C hits 1 (a
        // trail byte), then 2, and returns 3.
        while (boundary < hit) {
            boundary += cp932::CharLength(text.data(), boundary, text.size());
        }
        if (boundary == hit) return hit + 1;
        from = hit + 1;
    }
}

bool EndsWithPathDelimiter(const std::string& text)
{
    // Walk the characters so that the last one is known to be a single byte.
    std::size_t i = 0;
    std::size_t lastStart = std::string::npos;
    while (i < text.size()) {
        // Only the start of the final character is kept; a final double-byte character starts one
        // byte before the end, so the test fails.
        lastStart = i;
        i += cp932::CharLength(text.data(), i, text.size());
    }
    return lastStart != std::string::npos && lastStart == text.size() - 1 && text[lastStart] == '\\';
}

std::string IncludeTrailingPathDelimiter(const std::string& text)
{
    return EndsWithPathDelimiter(text) ? text : text + '\\';
}

int StrToIntDef(const std::string& text, int fallback)
{
    std::size_t i = 0;
    bool negative = false;
    int base = 10;
    // The size check makes a bare "0x" decimal, and it then fails at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    // An empty text or a lone sign has no digits and gives fallback.
    if (i >= text.size()) return fallback;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return fallback;
        value = value * base + digit;
        // Checked after every digit, so the 64-bit value cannot overflow; the decimal limit admits
        // 2147483648 only so that "-2147483648" succeeds.
        if (value > (base == 16 ? INT64_C(0xFFFFFFFF) : INT64_C(0x80000000))) return fallback;
    }
    // Example: "0xFFFFFFFF" wraps to -1.
    if (base == 16) return static_cast<int>(static_cast<std::uint32_t>(value));
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return fallback;
    return static_cast<int>(value);
}

}  // namespace qv
