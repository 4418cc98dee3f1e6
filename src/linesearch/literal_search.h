// Search for the next occurrence of any of a set of byte strings: few strings each by a
// 16-byte compare of two of its bytes, many through a hashed table of their first bytes.
// Strings that differ only in the case of ASCII letters (those of a case-ignoring search)
// are searched together, as one string compared with the case bit ignored.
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
    // Literals of the same length that differ only in the case of ASCII letters: the first
    // of them, with 0x20 in fold at the bytes where they differ (each such byte is a letter
    // in all of them). When not every case variant is a literal, the members are listed.
    struct TGroup {
        std::string literal;
        std::string fold;
        bool complete = true;
        std::vector<std::string> members;  // sorted; empty when complete
    };
    static std::vector<TGroup> Groups(const std::vector<std::string> &literals);
    bool GroupHoldsAt(const TGroup &g, std::size_t at) const;
    std::size_t FindOne(std::size_t k, std::size_t from) const;
    std::size_t FindHashed(std::size_t from) const;

    std::vector<std::string> FLiterals;
    // Few groups: each searched on its own, its next occurrence kept.
    std::vector<TGroup> FGroups;
    std::vector<std::size_t> FNextHit;
    // Many literals: a hash of the first FKeyLen bytes, then the literals of that hash.
    std::size_t FKeyLen = 0;
    std::bitset<65536> FKeys;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> FByKey;  // sorted
    const char *FText = nullptr;
    std::size_t FEnd = 0;
};
