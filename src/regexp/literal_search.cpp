// Literal search over a block of text.
#include "regexp/literal_search.h"

#include <algorithm>
#include <cstring>

#include "regexp/byte_scan.h"

namespace {

using namespace grep_bytes;

constexpr std::size_t kFewLiterals = 6;  // searched one by one; more go through the hash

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
    // Two bytes compared 16 positions at a time, the whole literal only where both agree.
    // Lead bytes of common characters (kana) abound in Japanese text: the trail byte of
    // the first character is taken rather than its lead byte.
    const std::size_t a = (n >= 3 && IsCP932LeadByte(static_cast<unsigned char>(lit[0]))) ? 1 : 0;
    const V16 first = Splat(static_cast<unsigned char>(lit[a]));
    const V16 last = Splat(static_cast<unsigned char>(lit[n - 1]));
    std::size_t i = from;
    for (; i + 16 + n - 1 <= FEnd; i += 16) {
        const V16 m = reinterpret_cast<V16>(Load16(FText + i + a) == first) &
                      reinterpret_cast<V16>(Load16(FText + i + n - 1) == last);
        if (!Any(m)) continue;
        for (int j = 0; j < 16; ++j)
            if (m[j] && std::memcmp(FText + i + j, lit.data(), n) == 0) return i + j;
    }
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
