// Search for the next occurrence of any of a set of byte strings: few strings each by a
// 16-byte compare of two of its bytes, many through a hashed table of their first bytes.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Finds the next occurrence of any of a set of byte strings in a text.
class TLiteralSearcher {
public:
    void Assign(const std::vector<std::string> &literals);
    // Starts a new text; positions found lie in [from, end). Three bytes after end must
    // be readable (their values do not matter).
    void Reset(const char *text, std::size_t end);
    // The first occurrence at or after from; end when none.
    std::size_t Next(std::size_t from);

private:
    std::size_t FindOne(std::size_t k, std::size_t from) const;
    std::size_t FindHashed(std::size_t from) const;

    std::vector<std::string> FLiterals;
    // Few literals: each searched on its own, its next occurrence kept.
    std::vector<std::size_t> FNextHit;
    // Many literals: a hash of the first FKeyLen bytes, then the literals of that hash.
    std::size_t FKeyLen = 0;
    std::bitset<65536> FKeys;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> FByKey;  // sorted
    const char *FText = nullptr;
    std::size_t FEnd = 0;
};
