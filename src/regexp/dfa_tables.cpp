// The DFA's search tables and hints: character classes with a row of moves per state
// (or sorted move arrays for DFAs too large for rows), and what a search can skip by.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "regexp/dfa.h"

void TRE_DFA::BuildLookupTables() {
    for (const auto &state : FStateList) {
        const RE_DFAStateSub_t *prev = nullptr;
        bool disjoint = true;
        for (const RE_DFAStateSub_t *t = state->Next; t != nullptr; prev = t, t = t->Next)
            if (prev != nullptr && t->CharClass.StartChar <= prev->CharClass.EndChar) disjoint = false;
        state->Indexed = disjoint;
    }
    if (BuildRows()) return;
    // Too many states times classes for rows: a binary search over each state's moves.
    std::size_t count = 0;
    for (const auto &state : FStateList)
        for (const RE_DFAStateSub_t *t = state->Next; t != nullptr; t = t->Next) ++count;
    FWideMoves.clear();
    FWideMoves.reserve(count);
    for (const auto &state : FStateList) {
        const std::size_t first = FWideMoves.size();
        for (const RE_DFAStateSub_t *t = state->Next; t != nullptr; t = t->Next)
            FWideMoves.push_back({t->CharClass.StartChar, t->CharClass.EndChar, t->TransitTo});
        state->WideMoves = FWideMoves.data() + first;
        state->WideCount = static_cast<std::uint32_t>(FWideMoves.size() - first);
    }
}

// Cuts the code space at every range boundary; codes between two cuts move alike in
// every state. Pieces whose moves agree in every state then share one class.
bool TRE_DFA::BuildRows() {
    const std::size_t nStates = FStateList.size();
    for (const auto &state : FStateList)
        if (!state->Indexed) return false;
    std::size_t nTrans = 0;
    for (const auto &state : FStateList)
        for (const RE_DFAStateSub_t *t = state->Next; t != nullptr; t = t->Next) ++nTrans;
    // The scratch of the whole build in two blocks (most DFAs are small, and a compilation
    // is made of many such steps): 32-bit words for the cuts and the arrays by piece and
    // by class, sized for the most pieces there can be; 64-bit words for the hashes and
    // the moves.
    const std::size_t maxCuts = 2 * nTrans + 2, maxPieces = maxCuts - 1;
    std::size_t slots = 16;
    while (slots < 2 * maxPieces) slots *= 2;
    std::vector<std::uint32_t> words(maxCuts + 5 * maxPieces + 1 + slots);
    std::uint32_t *const cuts = words.data();
    std::size_t nCuts = 0;
    cuts[nCuts++] = 0;
    cuts[nCuts++] = 0x10000;
    for (const auto &state : FStateList)
        for (const RE_DFAStateSub_t *t = state->Next; t != nullptr; t = t->Next) {
            cuts[nCuts++] = t->CharClass.StartChar;
            cuts[nCuts++] = std::uint32_t{t->CharClass.EndChar} + 1;
        }
    std::sort(cuts, cuts + nCuts);
    nCuts = static_cast<std::size_t>(std::unique(cuts, cuts + nCuts) - cuts);
    const std::size_t nPieces = nCuts - 1;
    if (nPieces * nStates > Budget.DFAMaxRowEntries || nPieces * nStates > UINT32_MAX) return false;
    std::uint32_t *const from = cuts + maxCuts;                  // by piece, and one more: its first move
    std::uint32_t *const at = from + maxPieces + 1;              // by piece
    std::uint32_t *const classOfPiece = at + maxPieces;          // by piece
    std::uint32_t *const firstPiece = classOfPiece + maxPieces;  // by class: a piece of it
    std::uint32_t *const uniformBlock = firstPiece + maxPieces;  // by class
    std::uint32_t *const byMoves = uniformBlock + maxPieces;     // slots: class + 1, 0 when free

    // The moves on every piece, piece by piece: (state, target number) in state order.
    // Few states move on most pieces, so only the moves are kept, not a full table.
    const auto forEachMove = [&](auto f) {
        for (std::size_t i = 0; i < nStates; ++i)
            for (const RE_DFAStateSub_t *t = FStateList[i]->Next; t != nullptr; t = t->Next) {
                std::size_t k = static_cast<std::size_t>(
                    std::lower_bound(cuts, cuts + nCuts, std::uint32_t{t->CharClass.StartChar}) - cuts);
                for (; k < nPieces && cuts[k] <= t->CharClass.EndChar; ++k) f(k, i, t->TransitTo);
            }
    };
    forEachMove([&](std::size_t k, std::size_t, RE_pDFAState_t) { ++from[k + 1]; });
    for (std::size_t k = 0; k < nPieces; ++k) from[k + 1] += from[k];
    std::vector<std::uint64_t> longs(nPieces + from[nPieces], 0x9E3779B97F4A7C15u);
    std::uint64_t *const hashes = longs.data();
    std::uint64_t *const moves = hashes + nPieces;  // state << 32 | target number
    std::copy(from, from + nPieces, at);
    forEachMove([&](std::size_t k, std::size_t i, RE_pDFAState_t to) {
        const std::uint64_t move = static_cast<std::uint64_t>(i) << 32 | (to->Number + 1);
        moves[at[k]++] = move;
        hashes[k] = (hashes[k] ^ move) * 0x100000001B3u;
    });
    const auto same = [&](std::size_t a, std::size_t b) {
        return from[a + 1] - from[a] == from[b + 1] - from[b] &&
               std::equal(moves + from[a], moves + from[a + 1], moves + from[b]);
    };
    // Pieces whose moves agree share a class: an open-addressed index of the first piece
    // of each class by the hash of its moves.
    std::size_t nClasses = 0;
    for (std::size_t k = 0; k < nPieces; ++k) {
        std::size_t slot = static_cast<std::size_t>(hashes[k] ^ hashes[k] >> 29) & (slots - 1);
        for (; byMoves[slot] != 0; slot = (slot + 1) & (slots - 1)) {
            const std::size_t c = byMoves[slot] - 1;
            if (hashes[firstPiece[c]] == hashes[k] && same(k, firstPiece[c])) break;
        }
        if (byMoves[slot] != 0) {
            classOfPiece[k] = byMoves[slot] - 1;
            continue;
        }
        if (nClasses > 0xFFFF) return false;
        classOfPiece[k] = static_cast<std::uint32_t>(nClasses);
        firstPiece[nClasses++] = static_cast<std::uint32_t>(k);
        byMoves[slot] = static_cast<std::uint32_t>(nClasses);
    }
    FStatesById.assign(nStates + 1, nullptr);
    FAcceptedById.assign(nStates + 1, 0);
    for (std::size_t i = 0; i < nStates; ++i) {
        FStatesById[i + 1] = FStateList[i].get();
        FAcceptedById[i + 1] = FStateList[i]->Accepted != 0;
    }
    FRows.assign(nStates * nClasses, 0);
    for (std::size_t c = 0; c < nClasses; ++c)
        for (std::size_t m = from[firstPiece[c]]; m < from[firstPiece[c] + 1]; ++m)
            FRows[(moves[m] >> 32) * nClasses + c] = static_cast<std::uint32_t>(moves[m]);

    // Blocks of 256 class numbers, numbered by ascending high byte: one per high byte
    // with a cut inside, one per class that fills a whole high byte. A piece covers the
    // whole high bytes between its ends; a cut that is no multiple of 256 makes its high
    // byte mixed.
    FClassMap = std::make_unique<RE_DFAClassMap_t>();
    std::uint16_t *const blockOf = FClassMap->Block;
    std::fill(uniformBlock, uniformBlock + nClasses, UINT16_MAX);
    std::size_t blocks = 0;
    std::uint32_t lastMixed = 0x100;
    for (std::size_t k = 0; k < nPieces; ++k) {
        const std::uint32_t start = cuts[k], end = cuts[k + 1];
        if ((start & 0xFF) != 0 && start >> 8 != lastMixed) {
            lastMixed = start >> 8;
            blockOf[lastMixed] = static_cast<std::uint16_t>(blocks++);
        }
        const std::uint32_t h0 = (start + 0xFF) >> 8, h1 = end >> 8;
        if (h0 >= h1) continue;
        std::uint32_t &block = uniformBlock[classOfPiece[k]];
        if (block == UINT16_MAX) block = static_cast<std::uint32_t>(blocks++);
        std::fill(blockOf + h0, blockOf + h1, static_cast<std::uint16_t>(block));
    }
    FClassBlocks.assign(blocks << 8, 0);
    for (std::size_t c = 0; c < nClasses; ++c)
        if (uniformBlock[c] != UINT16_MAX && c != 0) {
            std::uint16_t *block = FClassBlocks.data() + (std::size_t{uniformBlock[c]} << 8);
            std::fill(block, block + 256, static_cast<std::uint16_t>(c));
        }
    // The parts of pieces inside mixed high bytes.
    for (std::size_t k = 0; k < nPieces; ++k) {
        const std::uint32_t start = cuts[k], end = cuts[k + 1];
        const auto fill = [&](std::uint32_t lo, std::uint32_t hi) {  // [lo, hi) within one high byte
            std::uint16_t *block = FClassBlocks.data() + (std::size_t{blockOf[lo >> 8]} << 8);
            std::fill(block + (lo & 0xFF), block + (lo & 0xFF) + (hi - lo), static_cast<std::uint16_t>(classOfPiece[k]));
        };
        const bool startMixed = (start & 0xFF) != 0;
        if (startMixed) fill(start, std::min(end, (start | 0xFF) + 1));
        if ((end & 0xFF) != 0 && !(startMixed && start >> 8 == end >> 8)) fill(std::max(start, end & ~0xFFu), end);
    }
    FClassMap->Classes = FClassBlocks.data();
    for (std::size_t i = 0; i < nStates; ++i) {
        FStateList[i]->ClassMap = FClassMap.get();
        FStateList[i]->Row = FRows.data() + i * nClasses;
        FStateList[i]->States = FStatesById.data();
    }
    FTable = {FClassMap.get(), FRows.data(), nClasses, FAcceptedById.data(), FStatesById.data()};
    return true;
}

namespace {

// A set of bytes, one bit each.
struct TByteSet {
    std::uint64_t Words[4] = {};
    void Add(std::uint32_t b) noexcept { Words[b >> 6] |= std::uint64_t{1} << (b & 63); }
    // Every byte from lo to hi, both below 256.
    void AddRange(std::uint32_t lo, std::uint32_t hi) noexcept {
        for (std::uint32_t w = lo >> 6; w <= hi >> 6; ++w) {
            const std::uint32_t from = std::max(lo, w << 6) & 63, to = std::min(hi, (w << 6) | 63) & 63;
            Words[w] |= (~std::uint64_t{0} >> (63 - to)) & (~std::uint64_t{0} << from);
        }
    }
};

// Bytes that can begin a code in [lo, hi]: the code itself below 256, else its lead byte.
void MarkFirstBytes(RECharClass_t cc, TByteSet &bytes) {
    if (cc.StartChar < 256) bytes.AddRange(cc.StartChar, std::min<std::uint32_t>(cc.EndChar, 255));
    if (cc.EndChar >= 256)
        for (std::uint32_t b = std::max<std::uint32_t>(cc.StartChar, 256) >> 8; b <= std::uint32_t{cc.EndChar} >> 8; ++b)
            if (IsCP932LeadByte(static_cast<unsigned char>(b))) bytes.Add(b);
}

// The bytes but zero as a list for strpbrk, or empty when they are too many to be worth
// a skip.
std::string StartByteList(const TByteSet &bytes) {
    constexpr int kMaxSkipBytes = 16;
    TByteSet set = bytes;
    set.Words[0] &= ~std::uint64_t{1};
    int count = 0;
    for (const std::uint64_t w : set.Words)
        for (std::uint64_t bits = w; bits != 0 && count <= kMaxSkipBytes; bits &= bits - 1) ++count;
    if (count > kMaxSkipBytes) return std::string();
    std::string list;
    for (std::uint32_t w = 0; w < 4; ++w)
        for (std::uint64_t bits = set.Words[w]; bits != 0; bits &= bits - 1)
            list += static_cast<char>((w << 6) | static_cast<std::uint32_t>(__builtin_ctzll(bits)));
    return list;
}

}  // namespace

void TRE_DFA::BuildSearchHints() {
    FHints = RE_DFASearchHints_t();
    const RE_DFAState_t *init = pInitialState;
    if (init == nullptr || init->Accepted != 0) return;
    TByteSet bytes;
    bool head = false, tail = false;
    for (const RE_DFAStateSub_t *t = init->Next; t != nullptr; t = t->Next) {
        head = head || (t->CharClass.StartChar <= FLHeadWChar && FLHeadWChar <= t->CharClass.EndChar);
        tail = tail || (t->CharClass.StartChar <= FLTailWChar && FLTailWChar <= t->CharClass.EndChar);
        MarkFirstBytes(t->CharClass, bytes);
    }
    FHints.StdStartBytes = StartByteList(bytes);
    // A line head follows LF; a line tail stands before CR or LF.
    if (head || tail) bytes.Add(0x0A);
    if (tail) bytes.Add(0x0D);
    FHints.EXStartBytes = StartByteList(bytes);
    // Single characters that the text spells the same way byte for byte, through
    // states that neither accept nor branch; the whole match when the chain ends.
    std::string prefix;
    const RE_DFAState_t *D = init;
    for (std::size_t steps = 0; steps <= FStateList.size(); ++steps) {
        const RE_DFAStateSub_t *t = D->Next;
        if (D->Accepted != 0 || t == nullptr || t->Next != nullptr || t->CharClass.StartChar != t->CharClass.EndChar)
            break;
        const WChar_t wc = t->CharClass.StartChar;
        const auto hi = static_cast<unsigned char>(wc >> 8), lo = static_cast<unsigned char>(wc & 0xFF);
        if (wc < 256 ? (lo == 0 || IsCP932LeadByte(lo)) : (!IsCP932LeadByte(hi) || lo == 0)) break;
        if (wc >= 256) prefix += static_cast<char>(hi);
        prefix += static_cast<char>(lo);
        D = t->TransitTo;
    }
    if (RegExpIsSimple && D->Next == nullptr && D->Accepted != 0) FHints.Literal = prefix;
    FHints.Prefix = std::move(prefix);
    if (FHints.Literal.empty()) FindRequiredChar();
}

namespace {

bool Covers(RECharClass_t cc, WChar_t wc) { return cc.StartChar <= wc && wc <= cc.EndChar; }

// A code that the text spells the same way byte for byte.
bool IsTextCode(WChar_t wc) {
    const auto hi = static_cast<unsigned char>(wc >> 8), lo = static_cast<unsigned char>(wc & 0xFF);
    return wc < 256 ? lo != 0 && !IsCP932LeadByte(lo) : IsCP932LeadByte(hi) && lo != 0;
}

}  // namespace

// A character is required when no accepting state (nor one with a line-tail move) can
// be reached from the initial state without a move on exactly that character. The
// candidates are the single-character moves met first; a double-byte one outside the
// kana blocks (lead bytes 0x82, 0x83) is taken in preference, being rarer in text.
void TRE_DFA::FindRequiredChar() {
    constexpr std::size_t kCandidates = 6;
    std::vector<WChar_t> candidates;
    for (const auto &state : FStateList)
        for (const RE_DFAStateSub_t *t = state->Next; t != nullptr; t = t->Next) {
            if (Covers(t->CharClass, 10)) return;  // a match may hold LF
            const WChar_t wc = t->CharClass.StartChar;
            if (candidates.size() < kCandidates && wc == t->CharClass.EndChar && IsTextCode(wc) &&
                std::find(candidates.begin(), candidates.end(), wc) == candidates.end())
                candidates.push_back(wc);
        }
    std::vector<char> seen(FStateList.size());
    std::vector<const RE_DFAState_t *> stack;
    const auto required = [&](WChar_t wc) {
        std::fill(seen.begin(), seen.end(), 0);
        stack.assign(1, pInitialState);
        seen[pInitialState->Number] = 1;
        while (!stack.empty()) {
            const RE_DFAState_t *D = stack.back();
            stack.pop_back();
            for (const RE_DFAStateSub_t *t = D->Next; t != nullptr; t = t->Next)
                if (Covers(t->CharClass, FLTailWChar)) return false;
            if (D->Accepted != 0) return false;
            for (const RE_DFAStateSub_t *t = D->Next; t != nullptr; t = t->Next)
                if (!(t->CharClass.StartChar == wc && t->CharClass.EndChar == wc) && !seen[t->TransitTo->Number]) {
                    seen[t->TransitTo->Number] = 1;
                    stack.push_back(t->TransitTo);
                }
        }
        return true;
    };
    int best = -1;
    for (WChar_t wc : candidates) {
        const int rank = wc < 256 ? 0 : (wc >> 8 == 0x82 || wc >> 8 == 0x83) ? 1 : 2;
        if (rank > best && required(wc)) {
            best = rank;
            FHints.Required = WCharToStr(wc);
        }
    }
}
