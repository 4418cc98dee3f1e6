// Literal search over a block of text.
#include "linesearch/literal_search.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "linesearch/byte_scan.h"

// 32-byte vectors never cross a call: the functions that use them are inlined into the
// ones built for AVX2.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using namespace grep_bytes;

constexpr std::size_t kFewLiterals = 6;  // searched one by one; more go through the hash

// Whether text[0, n) equals lit with the bits of fold ignored.
inline bool EqualFolded(const char *text, const std::string &lit, const std::string &fold) {
    for (std::size_t k = 0; k < lit.size(); ++k)
        if ((text[k] | fold[k]) != lit[k]) return false;
    return true;
}

// The first position from i on where lit occurs (the bits of fold ignored, lit holding them
// set), looking at lit[a] and its last byte first, as long as a whole vector fits before
// end; SIZE_MAX when none, i then where it stopped. accept(at) has the last word on a place.
template <class V, class Accept>
[[gnu::always_inline]] inline std::size_t FindPair(const char *text, std::size_t &i, std::size_t end,
                                                   const std::string &lit, const std::string &fold, std::size_t a,
                                                   Accept accept) {
    constexpr std::size_t W = sizeof(V);
    const std::size_t n = lit.size();
    const V first = SplatV<V>(static_cast<unsigned char>(lit[a]));
    const V last = SplatV<V>(static_cast<unsigned char>(lit[n - 1]));
    const V foldFirst = SplatV<V>(static_cast<unsigned char>(fold[a]));
    const V foldLast = SplatV<V>(static_cast<unsigned char>(fold[n - 1]));
    // Two vectors a round: one test of both for the common case of no candidate.
    for (; i + 2 * W + n - 1 <= end; i += 2 * W) {
        const V m0 = reinterpret_cast<V>((LoadV<V>(text + i + a) | foldFirst) == first) &
                     reinterpret_cast<V>((LoadV<V>(text + i + n - 1) | foldLast) == last);
        const V m1 = reinterpret_cast<V>((LoadV<V>(text + i + W + a) | foldFirst) == first) &
                     reinterpret_cast<V>((LoadV<V>(text + i + W + n - 1) | foldLast) == last);
        if (!AnyV(m0 | m1)) continue;
        const std::uint64_t bits = BitsV(m0) | static_cast<std::uint64_t>(BitsV(m1)) << W;
        for (std::uint64_t b = bits; b != 0; b &= b - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(b));
            if (EqualFolded(text + at, lit, fold) && accept(at)) return at;
        }
    }
    for (; i + W + n - 1 <= end; i += W) {
        const V m = reinterpret_cast<V>((LoadV<V>(text + i + a) | foldFirst) == first) &
                    reinterpret_cast<V>((LoadV<V>(text + i + n - 1) | foldLast) == last);
        if (!AnyV(m)) continue;
        for (std::uint32_t bits = BitsV(m); bits != 0; bits &= bits - 1) {
            const std::size_t at = i + __builtin_ctz(bits);
            if (EqualFolded(text + at, lit, fold) && accept(at)) return at;
        }
    }
    return SIZE_MAX;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The wrappers take the members of an incomplete group (sorted), or null.
std::size_t FindPairSSE2(const char *text, std::size_t &i, std::size_t end, const std::string &lit,
                         const std::string &fold, std::size_t a, const std::vector<std::string> *members) {
    return FindPair<V16>(text, i, end, lit, fold, a, [&](std::size_t at) {
        return members == nullptr ||
               std::binary_search(members->begin(), members->end(), std::string_view(text + at, lit.size()));
    });
}

__attribute__((target("avx2"))) std::size_t FindPairAVX2(const char *text, std::size_t &i, std::size_t end,
                                                         const std::string &lit, const std::string &fold,
                                                         std::size_t a, const std::vector<std::string> *members) {
    return FindPair<V32>(text, i, end, lit, fold, a, [&](std::size_t at) {
        return members == nullptr ||
               std::binary_search(members->begin(), members->end(), std::string_view(text + at, lit.size()));
    });
}

}  // namespace

std::vector<TLiteralSearcher::TGroup> TLiteralSearcher::Groups(const std::vector<std::string> &literals) {
    std::vector<TGroup> groups;
    std::vector<std::string> keys;  // each group's literal in lower case
    for (const std::string &s : literals) {
        std::string key = s;
        for (char &c : key)
            if (IsAsciiLetter(c)) c |= 0x20;
        const auto found = std::find(keys.begin(), keys.end(), key);
        if (found == keys.end()) {
            keys.push_back(std::move(key));
            groups.push_back(TGroup{s, std::string(s.size(), '\0'), true, {s}});
            continue;
        }
        TGroup &g = groups[static_cast<std::size_t>(found - keys.begin())];
        g.members.push_back(s);
        for (std::size_t k = 0; k < s.size(); ++k)
            if (s[k] != g.literal[k]) g.fold[k] = 0x20;
    }
    for (TGroup &g : groups) {
        std::size_t folded = 0;
        for (std::size_t k = 0; k < g.literal.size(); ++k) {
            g.literal[k] = static_cast<char>(g.literal[k] | g.fold[k]);
            if (g.fold[k] != 0) ++folded;
        }
        std::sort(g.members.begin(), g.members.end());
        g.members.erase(std::unique(g.members.begin(), g.members.end()), g.members.end());
        g.complete = folded < 31 && g.members.size() == (std::size_t{1} << folded);
        if (g.complete) g.members.clear();
    }
    return groups;
}

void TLiteralSearcher::Assign(const std::vector<std::string> &literals) {
    FLiterals = literals;
    FGroups = Groups(literals);
    FByKey.clear();
    FKeys.reset();
    if (FGroups.size() <= kFewLiterals) return;
    FGroups.clear();
    FKeyLen = 4;
    for (const std::string &s : FLiterals) FKeyLen = std::min(FKeyLen, s.size());
    for (std::uint32_t k = 0; k < FLiterals.size(); ++k) {
        std::uint32_t x = 0;
        std::memcpy(&x, FLiterals[k].data(), FKeyLen);
        const std::uint16_t key = static_cast<std::uint16_t>((x * 0x9E3779B1u) >> 16);
        FKeys.set(key);
        FByKey.emplace_back(key, k);
    }
    std::sort(FByKey.begin(), FByKey.end());
}

void TLiteralSearcher::Reset(const char *text, std::size_t end) {
    FText = text;
    FEnd = end;
    FNextHit.assign(FGroups.size(), 0);
    for (std::size_t k = 0; k < FGroups.size(); ++k) FNextHit[k] = FindOne(k, 0);
}

std::size_t TLiteralSearcher::Next(std::size_t from) {
    if (FGroups.empty()) return FLiterals.empty() ? FEnd : FindHashed(from);
    std::size_t best = FEnd;
    for (std::size_t k = 0; k < FGroups.size(); ++k) {
        if (FNextHit[k] < from) FNextHit[k] = FindOne(k, from);
        best = std::min(best, FNextHit[k]);
    }
    return best;
}

bool TLiteralSearcher::GroupHoldsAt(const TGroup &g, std::size_t at) const {
    return EqualFolded(FText + at, g.literal, g.fold) &&
           (g.complete || std::binary_search(g.members.begin(), g.members.end(),
                                             std::string_view(FText + at, g.literal.size())));
}

std::size_t TLiteralSearcher::FindOne(std::size_t k, std::size_t from) const {
    const TGroup &g = FGroups[k];
    const std::string &lit = g.literal;
    const std::size_t n = lit.size();
    if (n > FEnd || from > FEnd - n) return FEnd;
    if (n == 1 && g.fold[0] == 0) {
        const void *hit = std::memchr(FText + from, lit[0], FEnd - from);
        return hit == nullptr ? FEnd : static_cast<std::size_t>(static_cast<const char *>(hit) - FText);
    }
    // Two bytes compared many positions at a time, the whole literal only where both
    // agree. Lead bytes of common characters (kana) abound in Japanese text: the trail
    // byte of the first character is taken rather than its lead byte.
    const std::size_t a = (n >= 3 && IsCP932LeadByte(static_cast<unsigned char>(lit[0]))) ? 1 : 0;
    const std::vector<std::string> *members = g.complete ? nullptr : &g.members;
    std::size_t i = from;
    const std::size_t hit = CpuHasAVX2() ? FindPairAVX2(FText, i, FEnd, lit, g.fold, a, members)
                                         : FindPairSSE2(FText, i, FEnd, lit, g.fold, a, members);
    if (hit != SIZE_MAX) return hit;
    for (; i + n <= FEnd; ++i)
        if (GroupHoldsAt(g, i)) return i;
    return FEnd;
}

std::size_t TLiteralSearcher::FindHashed(std::size_t from) const {
    const std::size_t keyLen = FKeyLen;
    const std::uint32_t mask = keyLen >= 4 ? 0xFFFFFFFFu : (1u << (8 * keyLen)) - 1;
    for (std::size_t i = from; i + keyLen <= FEnd; ++i) {
        std::uint32_t x;
        std::memcpy(&x, FText + i, 4);  // the block has slack bytes after its end
        const std::uint16_t key = static_cast<std::uint16_t>(((x & mask) * 0x9E3779B1u) >> 16);
        if (!FKeys.test(key)) continue;
        auto it = std::lower_bound(FByKey.begin(), FByKey.end(), std::make_pair(key, std::uint32_t{0}));
        for (; it != FByKey.end() && it->first == key; ++it) {
            const std::string &lit = FLiterals[it->second];
            if (lit.size() <= FEnd - i && std::memcmp(FText + i, lit.data(), lit.size()) == 0) return i;
        }
    }
    return FEnd;
}
