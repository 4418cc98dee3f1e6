// Characters with no CP932 form of their own that Linux input methods and iconv's Japanese
// tables produce (〜 U+301C where Windows has ～ U+FF5E, and the like): typed or decoded text
// takes them as the CP932 character iconv maps them to. One way only: CP932 read back as
// Unicode keeps its usual reading (81 60 is ～ U+FF5E).
#pragma once

#include <cstdint>

namespace cp932 {

struct OneWayChar {
    std::uint32_t from;     // the code point typed
    std::uint16_t code;     // its CP932 character
    std::uint32_t windows;  // what Windows reads that CP932 character as
};

inline constexpr OneWayChar kOneWayChars[] = {
    {0x00A2, 0x8191, 0xFFE0},  // ¢ as ￠
    {0x00A3, 0x8192, 0xFFE1},  // £ as ￡
    {0x00AC, 0x81CA, 0xFFE2},  // ¬ as ￢
    {0x2014, 0x815C, 0x2015},  // — as ―
    {0x2016, 0x8161, 0x2225},  // ‖ as ∥
    {0x2212, 0x817C, 0xFF0D},  // − as －
    {0x301C, 0x8160, 0xFF5E},  // 〜 as ～
};

// The table entry for code point cp, or nullptr when cp is not one of them.
constexpr const OneWayChar* FindOneWay(std::uint32_t cp) noexcept {
    for (const OneWayChar& c : kOneWayChars)
        if (c.from == cp) return &c;
    return nullptr;
}

}  // namespace cp932
