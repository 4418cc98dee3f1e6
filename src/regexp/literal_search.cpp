// Literal search over a block of text.
#include "regexp/literal_search.h"

#include <algorithm>
#include <cstring>

#include "regexp/byte_scan.h"

// 32-byte vectors never cross a call: the functions that use them are inlined into the
// ones built for AVX2.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using namespace grep_bytes;

constexpr std::size_t kFewLiterals = 6;  // searched one by one; more go through the hash

// The first position from i on where lit occurs, looking at lit[a] and its last byte first,
// as long as a whole vector fits before end; SIZE_MAX when none, i then where it stopped.
template <class V>
[[gnu::always_inline]] inline std::size_t FindPair(const char *text, std::size_t &i, std::size_t end,
                                                   const std::string &lit, std::size_t a) {
    constexpr std::size_t W = sizeof(V);
    const std::size_t n = lit.size();
    const V first = SplatV<V>(static_cast<unsigned char>(lit[a]));
    const V last = SplatV<V>(static_cast<unsigned char>(lit[n - 1]));
    for (; i + W + n - 1 <= end; i += W) {
        const V m = reinterpret_cast<V>(LoadV<V>(text + i + a) == first) &
                    reinterpret_cast<V>(LoadV<V>(text + i + n - 1) == last);
        if (!AnyV(m)) continue;
        for (std::uint32_t bits = BitsV(m); bits != 0; bits &= bits - 1) {
            const std::size_t at = i + __builtin_ctz(bits);
            if (std::memcmp(text + at, lit.data(), n) == 0) return at;
        }
    }
    return SIZE_MAX;
}

std::size_t FindPairSSE2(const char *text, std::size_t &i, std::size_t end, const std::string &lit, std::size_t a) {
    return FindPair<V16>(text, i, end, lit, a);
}

__attribute__((target("avx2"))) std::size_t FindPairAVX2(const char *text, std::size_t &i, std::size_t end,
                                                         const std::string &lit, std::size_t a) {
    return FindPair<V32>(text, i, end, lit, a);
}

}  // namespace

void TLiteralSearcher::Assign(const std::vector<std::string> &literals) {
    FLiterals = literals;
    FByKey.clear();
    FKeys.reset();
    if (FLiterals.size() <= kFewLiterals) return;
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
    FNextHit.assign(FLiterals.size(), 0);
    if (FLiterals.size() <= kFewLiterals)
        for (std::size_t k = 0; k < FLiterals.size(); ++k) FNextHit[k] = FindOne(k, 0);
}

std::size_t TLiteralSearcher::Next(std::size_t from) {
    if (FLiterals.size() > kFewLiterals) return FindHashed(from);
    std::size_t best = FEnd;
    for (std::size_t k = 0; k < FLiterals.size(); ++k) {
        if (FNextHit[k] < from) FNextHit[k] = FindOne(k, from);
        best = std::min(best, FNextHit[k]);
    }
    return best;
}

std::size_t TLiteralSearcher::FindOne(std::size_t k, std::size_t from) const {
    const std::string &lit = FLiterals[k];
    const std::size_t n = lit.size();
    if (n > FEnd || from > FEnd - n) return FEnd;
    if (n == 1) {
        const void *hit = std::memchr(FText + from, lit[0], FEnd - from);
        return hit == nullptr ? FEnd : static_cast<std::size_t>(static_cast<const char *>(hit) - FText);
    }
    // Two bytes compared many positions at a time, the whole literal only where both
    // agree. Lead bytes of common characters (kana) abound in Japanese text: the trail
    // byte of the first character is taken rather than its lead byte.
    const std::size_t a = (n >= 3 && IsCP932LeadByte(static_cast<unsigned char>(lit[0]))) ? 1 : 0;
    std::size_t i = from;
    const std::size_t hit = CpuHasAVX2() ? FindPairAVX2(FText, i, FEnd, lit, a) : FindPairSSE2(FText, i, FEnd, lit, a);
    if (hit != SIZE_MAX) return hit;
    for (; i + n <= FEnd; ++i)
        if (FText[i] == lit[0] && std::memcmp(FText + i, lit.data(), n) == 0) return i;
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
