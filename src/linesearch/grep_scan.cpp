// Block scanner: literal search over large blocks, exact test of each candidate line.
//
// When no match attempt can read past the line feed that ends its line (other than as
// its last character), whether line k is reported depends only on the characters of
// "LF line-k LF", provided the text is clean there: every line end follows a complete
// character. A line end right after a dangling lead byte is read differently by the two
// cursors of TTxtFile (the lead takes the line feed, or the CR, as its trail byte), so
// from such a line on the reference search takes over, from the line's start.
#include "linesearch/grep_scan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "linesearch/byte_buffer.h"
#include "linesearch/byte_scan.h"
#include "linesearch/inplace_text.h"

// 32-byte vectors never cross a call: the functions that use them are inlined into the
// ones built for AVX2.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using namespace grep_bytes;

constexpr char LF = 0x0A;
constexpr char CR = 0x0D;
constexpr std::size_t kSlack = 32;        // readable bytes after a block's end
constexpr std::size_t kCountStretch = 4064;  // bytes per line-feed count (254 x 16, 127 x 32)

// The last line feed in text[from, to), or null.
const char *LastLF(const char *text, std::size_t from, std::size_t to) {
#if defined(__GLIBC__)
    return to > from ? static_cast<const char *>(::memrchr(text + from, LF, to - from)) : nullptr;
#else
    while (to > from)
        if (text[--to] == LF) return text + to;
    return nullptr;
#endif
}

// Stretches of kCountStretch bytes from the start of text[0, end) while one more byte can
// be read: lfCounts gets the line feeds before each stretch. Stops
// at a CR (hasCR) or at the line feed after a dangling lead byte (danglingLF, else 0).
// Returns where the stretches stopped.
template <class V>
[[gnu::always_inline]] inline std::size_t ScanStretches(char *text, std::size_t end, std::vector<std::size_t> &lfCounts,
                                                        bool &hasCR, std::size_t &danglingLF) {
    constexpr std::size_t W = sizeof(V);
    const V lf = SplatV<V>(LF), cr = SplatV<V>(CR);
    std::size_t total = 0, i = 0;
    for (; i + kCountStretch + 1 <= end; i += kCountStretch) {
        lfCounts.push_back(total);
        V acc{};
        for (std::size_t k = i; k < i + kCountStretch; k += W) {
            const V v = LoadV<V>(text + k);
            acc -= reinterpret_cast<V>(v == lf);
            const V crs = reinterpret_cast<V>(v == cr);
            const V leadLF = LeadMaskV(v) & reinterpret_cast<V>(LoadV<V>(text + k + 1) == lf);
            if (!AnyV(crs | leadLF)) continue;
            if (AnyV(crs)) {
                hasCR = true;
                return i;
            }
            for (std::uint32_t bits = BitsV(leadLF); bits != 0; bits &= bits - 1) {
                const std::size_t at = k + __builtin_ctz(bits) + 1;  // the line feed
                if (!AtCharStart(text, 0, at)) {
                    danglingLF = at;
                    return i;
                }
            }
        }
        for (std::size_t k = 0; k < W; ++k) total += acc[k];  // each at most kCountStretch / W
    }
    return i;
}

std::size_t ScanStretchesSSE2(char *text, std::size_t end, std::vector<std::size_t> &lfCounts, bool &hasCR,
                              std::size_t &danglingLF) {
    return ScanStretches<V16>(text, end, lfCounts, hasCR, danglingLF);
}

__attribute__((target("avx2"))) std::size_t ScanStretchesAVX2(char *text, std::size_t end,
                                                              std::vector<std::size_t> &lfCounts, bool &hasCR,
                                                              std::size_t &danglingLF) {
    return ScanStretches<V32>(text, end, lfCounts, hasCR, danglingLF);
}

}  // namespace

TGrepScanner::TGrepScanner(const TGrep &grep) : FGrep(grep) {
    FSimple = grep.IsLiteral() || grep.GetRegExpIsSimple();
    if (FSimple) PrepareStr();
    else PrepareRegExp();
    if (FApplicable && !FLiterals.empty()) FSearcher.Assign(FLiterals);
}

void TGrepScanner::PrepareStr() {
    try {
        FPattern = FGrep.SimplePattern();
    } catch (...) {
        return;  // the reference search raises the same error in its own order
    }
    const std::size_t n = FPattern.size();
    for (std::size_t k = 1; k + 1 < n; ++k)
        if (FPattern[k] == 0x0A) return;
    FApplicable = true;
    if (n == 0) {
        FNothingMatches = true;
        return;
    }
    const std::size_t from = FPattern[0] == 0x0A ? 1 : 0;
    const std::size_t to = (n > from && FPattern[n - 1] == 0x0A) ? n - 1 : n;
    std::string literal;
    for (std::size_t k = from; k < to; ++k) {
        if (!GrepProducible(FPattern[k])) {
            FNothingMatches = true;
            return;
        }
        literal += WCharToStr(FPattern[k]);
    }
    if (!literal.empty()) {
        FLiterals.push_back(literal);
        FPrefixes = true;
        FLocalDangling = true;
    }
}

void TGrepScanner::PrepareRegExp() {
    FS0 = FGrep.GetpInitialDFAState();
    if (FS0 == nullptr) {
        PrepareOnDemand();
        return;
    }
    const TGrepLineBound bound = GrepLineBoundOfDFA(FS0, FGrep.GetCurrentDFA()->StateList().size());
    if (!bound.WithinLine) return;
    FApplicable = true;
    FHeadOnly = bound.HeadOnly;
    bool startsComplete = false, mustsComplete = false;
    std::vector<std::string> prefixes = GrepLiteralStarts(FS0, FNothingMatches, startsComplete);
    if (FNothingMatches) return;
    ChooseLiterals(std::move(prefixes), GrepRequiredLiterals(FGrep.GetProcessedRegExp(), mustsComplete));
    FLocalDangling = !FLiterals.empty() && (FPrefixes ? startsComplete : mustsComplete);
}

void TGrepScanner::PrepareOnDemand() {
    FLazy = FGrep.OnDemandSearcher();
    if (FLazy == nullptr) return;
    const TGrepLineBound bound = GrepLineBoundOfProgram(FLazy->Program());
    if (!bound.WithinLine) return;
    FApplicable = true;
    FHeadOnly = bound.HeadOnly;
    bool mustsComplete = false;
    std::vector<std::string> musts = GrepRequiredLiterals(FGrep.GetProcessedRegExp(), mustsComplete);
    GrepNormaliseLiterals(musts);
    FLiterals = std::move(musts);
    FPrefixes = false;
    FLocalDangling = !FLiterals.empty() && mustsComplete;
}

void TGrepScanner::ChooseLiterals(std::vector<std::string> prefixes, std::vector<std::string> musts) {
    GrepNormaliseLiterals(prefixes);
    GrepNormaliseLiterals(musts);
    if (GrepBetterLiterals(musts, prefixes)) {
        FLiterals = std::move(musts);
        FPrefixes = false;
    } else {
        FLiterals = std::move(prefixes);
        FPrefixes = !FLiterals.empty();
    }
}

namespace {

// The characters of a line between the line feed before it and the one after it:
// position 0 stands for the line feed before, size for the one after.
class LineCodes {
public:
    LineCodes(const char *line, std::size_t size) : FBytes(line), FSize(size) {}
    // The code of the character at byte position at (1-based inside the line; 0 and
    // size + 1 are the line feeds) and the position after it.
    WChar_t At(std::size_t at, std::size_t &next) const {
        if (at == 0 || at > FSize) {
            next = at + 1;
            return 0x0A;
        }
        const char *p = FBytes + (at - 1);
        const WChar_t c = RE_ReadTextChar(p, FBytes + FSize);
        next = static_cast<std::size_t>(p - FBytes) + 1;
        return c;
    }
    std::size_t End() const { return FSize + 2; }  // past the line feed after the line

private:
    const char *FBytes;
    std::size_t FSize;
};

}  // namespace

bool TGrepScanner::LineMatches(const char *line, std::size_t size) {
    const LineCodes codes(line, size);
    if (FSimple) {
        // From every start but the line feed after the line.
        const std::size_t n = FPattern.size();
        for (std::size_t j = 0, next = 0; j < codes.End() - 1; j = next) {
            if (codes.At(j, next) != FPattern[0]) continue;
            std::size_t k = 1, at = next, after = 0;
            while (k < n && at < codes.End() && codes.At(at, after) == FPattern[k]) ++k, at = after;
            if (k == n) return true;
        }
        return false;
    }
    if (FLazy != nullptr) return LineMatchesOnDemand(line, size, codes);
    // All attempts of the line at once: the states they have reached, one start added
    // at each character (the line feed that ends the line starts the next line's). A move
    // is one index into the DFA's table when it has one.
    const TRE_DFA &dfa = *FGrep.GetCurrentDFA();
    const RE_DFATable_t *table = dfa.Table();
    if (table != nullptr) {
        if (!FSets.Ready()) FSets.Reset(table, FS0->Number + 1, FGrep.Budget.LazyCacheBytes);
        bool done = true;
        const bool match = LineMatchesBySets(line, size, done);
        if (done) return match;
        FSets.Reset(table, FS0->Number + 1, FGrep.Budget.LazyCacheBytes);  // full: this line walks without them
    }
    const auto &states = dfa.StateList();
    if (FInNext.size() != states.size() + 1) FInNext.assign(states.size() + 1, 0);
    FActive.clear();
    TRE_StepMeter meter;
    for (std::size_t at = 0, next = 0; at < codes.End(); at = next) {
        if (meter.Over(FActive.size()) && TailsTaken()) return FTails->LineHasMatch(line, line + size);
        const WChar_t c = codes.At(at, next);
        const std::size_t cls = table != nullptr ? table->ClassMap->Of(c) : 0;
        const auto move = [&](std::uint32_t id) -> std::uint32_t {
            if (table != nullptr) return table->Rows[(id - 1) * table->Classes + cls];
            const RE_pDFAState_t t = RE_NextDFAState(states[id - 1].get(), c);
            return t == nullptr ? 0 : t->Number + 1;
        };
        const auto accepted = [&](std::uint32_t id) {
            return table != nullptr ? table->Accepted[id] != 0 : states[id - 1]->Accepted != 0;
        };
        FNext.clear();
        if (++FNextStamp == 0) {
            std::fill(FInNext.begin(), FInNext.end(), 0);
            FNextStamp = 1;
        }
        const auto add = [&](std::uint32_t id) {
            if (id == 0 || FInNext[id] == FNextStamp) return false;
            if (accepted(id)) return true;
            FInNext[id] = FNextStamp;
            FNext.push_back(id);
            return false;
        };
        for (std::uint32_t id : FActive)
            if (add(move(id))) return true;
        if (next < codes.End() && add(move(FS0->Number + 1))) return true;
        FActive.swap(FNext);
        if (FActive.empty() && FHeadOnly) return false;
    }
    return false;
}

bool TGrepScanner::LineMatchesBySets(const char *line, std::size_t size, bool &done) {
    const LineCodes codes(line, size);
    const RE_DFAClassMap_t &classes = *FGrep.GetCurrentDFA()->Table()->ClassMap;
    TRE_StepMeter meter;
    std::uint32_t set = TAttemptSets::kEmpty;
    const std::size_t last = codes.End() - 1;  // the line feed after the line starts nothing
    for (std::size_t at = 0, next = 0; at < last; at = next) {
        std::size_t steps = 1;
        set = FSets.Step(set, classes.Of(codes.At(at, next)), steps);
        if (set == TAttemptSets::kAccept) return true;
        if (set == TAttemptSets::kFull) {
            done = false;
            return false;
        }
        if (meter.Over(steps) && TailsTaken()) return FTails->LineHasMatch(line, line + size);
        if (set == TAttemptSets::kEmpty && FHeadOnly) return false;
    }
    return FSets.AcceptsOn(set, classes.Of(LF));
}

void TGrepScanner::TAttemptSets::Reset(const RE_DFATable_t *table, std::uint32_t start, std::size_t cacheBytes) {
    FTable = table;
    FStart = start;
    FMaxBytes = cacheBytes;
    FBytes = table->Classes * sizeof(std::uint32_t);
    FMoves.assign(table->Classes, kUnknown);
    FMemberFrom.assign({0, 0});
    FMembers.clear();
    FIndex.clear();
    FIndex.emplace(std::string(), kEmpty);
}

bool TGrepScanner::TAttemptSets::AcceptsOn(std::uint32_t set, std::size_t cls) const {
    for (std::uint32_t k = FMemberFrom[set]; k < FMemberFrom[set + 1]; ++k) {
        const std::uint32_t to = FTable->Rows[(FMembers[k] - 1) * FTable->Classes + cls];
        if (to != 0 && FTable->Accepted[to] != 0) return true;
    }
    return false;
}

std::uint32_t TGrepScanner::TAttemptSets::Make(std::uint32_t set, std::size_t cls, std::size_t &steps) {
    const std::size_t classes = FTable->Classes;
    FScratch.clear();
    const auto reachesAccept = [&](std::uint32_t from) {
        const std::uint32_t to = FTable->Rows[(from - 1) * classes + cls];
        if (to == 0) return false;
        if (FTable->Accepted[to] != 0) return true;
        FScratch.push_back(to);
        return false;
    };
    bool accept = reachesAccept(FStart);
    for (std::uint32_t k = FMemberFrom[set]; k < FMemberFrom[set + 1] && !accept; ++k) accept = reachesAccept(FMembers[k]);
    steps += FMemberFrom[set + 1] - FMemberFrom[set] + 1;
    std::uint32_t to = kAccept;
    if (!accept) {
        std::sort(FScratch.begin(), FScratch.end());
        FScratch.erase(std::unique(FScratch.begin(), FScratch.end()), FScratch.end());
        to = Intern(FScratch);
        if (to == kFull) return kFull;
    }
    FMoves[static_cast<std::size_t>(set) * classes + cls] = to;
    return to;
}

std::uint32_t TGrepScanner::TAttemptSets::Intern(const std::vector<std::uint32_t> &members) {
    std::string key(members.size() * sizeof(std::uint32_t), '\0');
    if (!members.empty()) std::memcpy(&key[0], members.data(), key.size());
    const auto found = FIndex.find(key);
    if (found != FIndex.end()) return found->second;
    const std::size_t sets = FMemberFrom.size() - 1;
    // The moves of one more set, its members (held twice: in the list and as the index's
    // key) and the index's node count against the cache's bytes.
    const std::size_t bytes = (FTable->Classes + 2 * members.size() + 1) * sizeof(std::uint32_t) + 64;
    if (FBytes + bytes > FMaxBytes) return kFull;
    FBytes += bytes;
    const auto id = static_cast<std::uint32_t>(sets);
    FMembers.insert(FMembers.end(), members.begin(), members.end());
    FMemberFrom.push_back(static_cast<std::uint32_t>(FMembers.size()));
    FMoves.resize(FMoves.size() + FTable->Classes, kUnknown);
    FIndex.emplace(std::move(key), id);
    return id;
}

// LineMatches through states made on demand: a full cache is cleared between characters,
// the states of the attempts alive being made again.
template <typename TCodes>
bool TGrepScanner::LineMatchesOnDemand(const char *line, std::size_t size, const TCodes &codes) {
    TRE_LazyDFA &dfa = FLazy->DFA();
    FActive.clear();
    std::vector<std::vector<std::int32_t>> keep;
    TRE_StepMeter meter;
    for (std::size_t at = 0, next = 0; at < codes.End(); at = next) {
        if (meter.Over(FActive.size()) && TailsTaken()) return FTails->LineHasMatch(line, line + size);
        const WChar_t c = codes.At(at, next);
        if (dfa.Full()) {
            keep.clear();
            for (std::uint32_t id : FActive) keep.push_back(dfa.Set(id));
            dfa.Clear();
            for (std::size_t k = 0; k < keep.size(); ++k) FActive[k] = dfa.Intern(keep[k]);
        }
        FNext.clear();
        if (++FNextStamp == 0) {
            std::fill(FInNext.begin(), FInNext.end(), 0);
            FNextStamp = 1;
        }
        const auto add = [&](std::uint32_t id) {
            if (id == TRE_LazyDFA::None) return false;
            if (FInNext.size() <= id) FInNext.resize(std::size_t{id} * 2 + 16, 0);
            if (FInNext[id] == FNextStamp) return false;
            if (dfa.Accepted(id)) return true;
            FInNext[id] = FNextStamp;
            FNext.push_back(id);
            return false;
        };
        for (std::uint32_t id : FActive)
            if (add(dfa.Next(id, c))) return true;
        if (next < codes.End() && add(dfa.Next(dfa.Start(), c))) return true;
        FActive.swap(FNext);
        if (FActive.empty() && FHeadOnly) return false;
    }
    return false;
}

bool TGrepScanner::TailsTaken() {
    if (!FTailsAsked) {
        FTailsAsked = true;
        FTails = FGrep.GetHasLTail() && !FGrep.GetHasLHead() ? FGrep.LineTailSearcher() : nullptr;
    }
    return FTails != nullptr;
}

bool TGrepScanner::WalkFrom(const char *text, std::size_t i, std::size_t end, bool fromLineFeed) const {
    // The characters from i to the line's end, then its line feed (preceded by the line
    // feed before the line when fromLineFeed).
    auto code = [&](std::size_t &at) -> WChar_t {
        if (at >= end) return 0x0A;
        const char *p = text + at;
        const WChar_t c = RE_ReadTextChar(p, text + end);
        at = static_cast<std::size_t>(p - text);
        return c;
    };
    if (FSimple) {
        std::size_t k = 0;
        if (fromLineFeed) {
            if (FPattern[0] != 0x0A) return false;
            k = 1;
        }
        for (; k < FPattern.size(); ++k) {
            if (i > end) return false;
            const bool last = i >= end;
            if (code(i) != FPattern[k]) return false;
            if (last) i = end + 1;
        }
        return true;
    }
    RE_pDFAState_t s = FS0;
    if (fromLineFeed) {
        s = RE_NextDFAState(s, 0x0A);
        if (s == nullptr) return false;
        if (s->Accepted) return true;
    }
    for (;;) {
        const bool last = i >= end;
        s = RE_NextDFAState(s, code(i));
        if (s == nullptr) return false;
        if (s->Accepted) return true;
        if (last) return false;  // nothing goes on past the line feed
    }
}

bool TGrepScanner::MatchStartsAt(const char *text, std::size_t start, std::size_t end, std::size_t h) const {
    if (!AtCharStart(text, start, h)) return false;
    if (h == start && WalkFrom(text, h, end, true)) return true;
    return WalkFrom(text, h, end, false);
}

void TGrepScanner::CheckCancel() {
    if (FGrep.OnProcessMessages) FGrep.OnProcessMessages();
    if (FGrep.Cancel) throw EGrepCancel();
}

TGrepNext TGrepScanner::Report(const char *line, std::size_t size, std::int64_t lineNo, const TGrepSink &sink) {
    CheckCancel();
    return sink(std::string_view(line, size), lineNo, FBlockOffset + static_cast<std::uint64_t>(line - FBlock));
}

std::size_t TGrepScanner::PrepareBlock(char *text, std::size_t len, bool &dangling,
                                       std::vector<std::size_t> &lfCounts) const {
    dangling = false;
    lfCounts.clear();
    const char *lastLF = LastLF(text, 0, len);
    const std::size_t end = lastLF == nullptr ? 0 : static_cast<std::size_t>(lastLF - text) + 1;
    // One pass over the complete lines: line feeds are counted
    // per stretch, and a lead-byte value right before a line feed is checked for being a
    // dangling lead byte. A CR sends the block to the line-by-line pass below.
    bool hasCR = false;
    std::size_t danglingLF = 0;
    const std::size_t i = CpuHasAVX2() ? ScanStretchesAVX2(text, end, lfCounts, hasCR, danglingLF)
                                    : ScanStretchesSSE2(text, end, lfCounts, hasCR, danglingLF);
    if (danglingLF != 0) {
        const char *head = LastLF(text, 0, danglingLF);
        dangling = true;
        lfCounts.clear();
        return head == nullptr ? 0 : static_cast<std::size_t>(head - text) + 1;
    }
    if (!hasCR) {
        for (std::size_t j = i; j < end && !hasCR; ++j) {
            if (text[j] == CR) hasCR = true;
            else if (j + 1 < end && text[j + 1] == LF && IsLead(text[j]) && !AtCharStart(text, 0, j + 1)) {
                const char *head = LastLF(text, 0, j + 1);
                dangling = true;
                lfCounts.clear();
                return head == nullptr ? 0 : static_cast<std::size_t>(head - text) + 1;
            }
        }
    }
    if (!hasCR) return end;

    lfCounts.clear();
    // With CRs, line by line: a CR not followed by LF ends its line as LF does.
    std::size_t p = 0;
    while (p < len) {
        const char *nextLF = static_cast<const char *>(std::memchr(text + p, LF, len - p));
        const std::size_t limit = nextLF != nullptr ? static_cast<std::size_t>(nextLF - text) : len;
        std::size_t lineEnd = limit;
        bool loneCR = false;
        const char *crAt = static_cast<const char *>(std::memchr(text + p, CR, limit - p));
        if (crAt != nullptr) {
            const std::size_t q = static_cast<std::size_t>(crAt - text);
            if (q + 1 >= len) break;  // whether a line feed follows is not known yet
            if (text[q + 1] != LF) {
                lineEnd = q;
                loneCR = true;
            }
        }
        if (lineEnd == len) break;  // no line end yet
        const std::size_t contentEnd = (lineEnd > p && text[lineEnd - 1] == CR) ? lineEnd - 1 : lineEnd;
        if (!AtCharStart(text, p, contentEnd)) {
            dangling = true;
            break;
        }
        if (loneCR) text[lineEnd] = LF;
        p = lineEnd + 1;
    }
    return p;
}

// The numbers of a block's lines: from the counts of its stretches, or counted on from the
// last position asked for (positions are asked for in increasing order).
class TGrepScanner::TLineCounter {
public:
    TLineCounter(const char *text, const std::vector<std::size_t> &lfCounts, std::int64_t lineBase, bool number)
        : FText(text), FLfCounts(lfCounts), FLineBase(lineBase), FCountedLines(lineBase), FNumber(number) {}
    std::int64_t LinesBefore(std::size_t pos) {
        const std::size_t stretch = pos / kCountStretch;
        if (stretch < FLfCounts.size() && stretch * kCountStretch >= FCounted) {
            FCounted = stretch * kCountStretch;
            FCountedLines = FLineBase + static_cast<std::int64_t>(FLfCounts[stretch]);
        }
        FCountedLines += static_cast<std::int64_t>(CountLF(FText, FCounted, pos));
        FCounted = pos;
        return FCountedLines;
    }
    std::int64_t LineNoAt(std::size_t start) { return FNumber ? LinesBefore(start) + 1 : 0; }

private:
    const char *FText;
    const std::vector<std::size_t> &FLfCounts;
    std::int64_t FLineBase;
    std::size_t FCounted = 0;
    std::int64_t FCountedLines;
    bool FNumber;
};

namespace {

// Where the line that ends at lineEnd (its line feed, or the text's end) ends without its CR.
std::size_t ContentEnd(const char *text, std::size_t lineEnd, std::size_t start) {
    return (lineEnd > start && text[lineEnd - 1] == CR) ? lineEnd - 1 : lineEnd;
}

// The start of the line that holds pos: the position after the last line feed in
// text[from, pos), or 0 when there is none there.
std::size_t LineStart(const char *text, std::size_t from, std::size_t pos) {
    const char *head = LastLF(text, from, pos);
    return head == nullptr ? 0 : static_cast<std::size_t>(head - text) + 1;
}

}  // namespace

std::size_t TGrepScanner::ReadyForLocalDangling(char *text, std::size_t len, bool eof, bool &dangling) const {
    // A dangling lead byte matters only at a hit's line and the line before it, which is why a
    // last line that ends in one waits for the next block (the end of the file excepted).
    std::size_t region = LineStart(text, 0, len);
    // Lines at the end that end after a dangling lead byte wait for the next block, so that
    // the line before a block's first line never ends in one; when all do, the reference
    // search takes over from the block's start.
    const std::size_t complete = region;
    while (!eof && region > 0 && !AtCharStart(text, 0, region - 1)) region = LineStart(text, 0, region - 1);
    if (region == 0 && complete > 0 && !eof) dangling = true;
    return region;
}

std::size_t TGrepScanner::FirstOfDanglingRun(const char *text, std::size_t start) {
    // The run of lead-byte values before a line feed stops at the line's start (a line feed is
    // none), so whether the line before ends in a dangling lead byte is read right before its
    // line feed, without finding where that line starts.
    std::size_t first = start;
    while (first > 0 && !AtCharStart(text, 0, first - 1)) first = LineStart(text, 0, first - 1);
    return first;
}

bool TGrepScanner::TestEveryLine(const char *text, std::size_t region, TLineCounter &lines, const TGrepSink &sink) {
    for (std::size_t start = 0; start < region;) {
        const std::size_t lineEnd =
            static_cast<std::size_t>(static_cast<const char *>(std::memchr(text + start, LF, region - start)) - text);
        const std::size_t end = ContentEnd(text, lineEnd, start);
        if (LineMatches(text + start, end - start) &&
            Report(text + start, end - start, lines.LineNoAt(start), sink) == TGrepNext::Stop)
            return true;
        start = lineEnd + 1;
    }
    return false;
}

bool TGrepScanner::TestLinesAtHits(const char *text, std::size_t region, bool localDangling, TLineCounter &lines,
                                   std::size_t &stop, bool &dangling, const TGrepSink &sink) {
    FSearcher.Reset(text, region);
    std::size_t pos = 0;
    std::size_t start = 0, lineEnd = 0;  // the line of the last hit
    bool haveLine = false;
    for (;;) {
        const std::size_t hit = FSearcher.Next(pos);
        if (hit >= region) return false;
        if (!haveLine || hit > lineEnd) {
            // The line feed of the last hit's line lies in [from, hit): no line is searched
            // backwards more than once.
            start = LineStart(text, haveLine ? std::min(pos, lineEnd) : 0, hit);
            lineEnd = static_cast<std::size_t>(static_cast<const char *>(std::memchr(text + hit, LF, region - hit)) - text);
            haveLine = true;
            if (localDangling) {
                // This line, or the lines right before it, end after a dangling lead byte:
                // the reference search takes over from the first of them.
                const std::size_t first = FirstOfDanglingRun(text, start);
                if (first != start || !AtCharStart(text, start, lineEnd)) {
                    stop = first;
                    dangling = true;
                    return false;
                }
            }
        }
        const std::size_t end = ContentEnd(text, lineEnd, start);
        const bool match = FPrefixes ? MatchStartsAt(text, start, end, hit) : LineMatches(text + start, end - start);
        if (match) {
            if (Report(text + start, end - start, lines.LineNoAt(start), sink) == TGrepNext::Stop) return true;
            pos = lineEnd + 1;
        } else {
            pos = FPrefixes ? hit + 1 : lineEnd + 1;
        }
    }
}

TGrepScanner::TBlockEnd TGrepScanner::ScanBlock(char *text, std::size_t len, bool eof, bool clean,
                                                std::int64_t &lineBase, const TGrepSink &sink) {
    FBlock = text;
    TBlockEnd end;
    const bool localDangling = FLocalDangling && (clean || std::memchr(text, CR, len) == nullptr);
    FLfCounts.clear();
    end.Region = localDangling ? ReadyForLocalDangling(text, len, eof, end.Dangling)
                               : PrepareBlock(text, len, end.Dangling, FLfCounts);
    end.Stop = end.Region;
    TLineCounter lines(text, FLfCounts, lineBase, FGrep.NumberLines);
    if (!FNothingMatches && end.Region > 0) {
        end.Stopped = FLiterals.empty()
                          ? TestEveryLine(text, end.Region, lines, sink)
                          : TestLinesAtHits(text, end.Region, localDangling, lines, end.Stop, end.Dangling, sink);
        if (end.Stopped) return end;
    }
    // Unnumbered lines need no count after the last block, unless the reference search goes on.
    if (FGrep.NumberLines || !eof || end.Dangling) lineBase = lines.LinesBefore(end.Stop);
    return end;
}

TGrepScanner::TEnd TGrepScanner::Run(TTxtSource source, const TGrepSink &sink) {
    FBlockOffset = 0;
    std::size_t capacity = std::max<std::size_t>(FGrep.ScanBlockSize, 4);
    // The block is grown with realloc and never filled beyond what is read into it, so that a
    // line longer than the block costs about its own length and not two or three times that.
    TByteBuffer buf(capacity + kSlack);  // the appended line feed and slack for loads
    std::size_t len = 0;
    TEnd result;
    for (;;) {
        if (len == capacity) {  // one line fills the block: half as much again
            try {
                const std::size_t more = std::max<std::size_t>(capacity / 2, 4);
                if (capacity > SIZE_MAX - kSlack - more) throw std::bad_alloc();
                buf.Resize(capacity + more + kSlack);
                capacity += more;
            } catch (const std::bad_alloc &) {
                throw ELineTooLong(result.LineBase + 1, len);
            }
        }
        const std::size_t want = capacity - len;
        const std::size_t got = source.Read(buf.data() + len, want);
        const bool eof = got < want;
        len += got;
        if (len == 0) return result;  // an empty file
        CheckCancel();
        char *const text = buf.data();
        bool appended = false;
        if (eof && text[len - 1] != LF) {
            text[len++] = LF;
            appended = true;
        }
        std::memset(text + len, 0, kSlack);  // the loads past the end read known bytes

        const TBlockEnd block = ScanBlock(text, len, eof, false, result.LineBase, sink);
        if (block.Stopped) {
            result.Stopped = true;
            return result;
        }
        if (block.Dangling) {
            // The reference search goes on from the start of this line, over the same bytes.
            std::string rest;
            try {
                rest.assign(text + block.Stop, text + len - (appended ? 1 : 0));
            } catch (const std::bad_alloc &) {
                throw ELineTooLong(result.LineBase + 1, len - block.Stop);
            }
            result.HandOver = true;
            result.Rest.emplace(std::move(rest), source.Release());
            return result;
        }
        if (eof) return result;
        std::memmove(text, text + block.Region, len - block.Region);
        len -= block.Region;
        FBlockOffset += block.Region;
    }
}

TGrepScanner::TEnd TGrepScanner::RunInPlace(char *text, std::size_t size, bool clean, const TGrepSink &sink) {
    static_assert(TInPlaceText::kRoom >= kSlack + 1, "the room after the text holds a line feed and the slack");
    FBlockOffset = 0;
    TEnd result;
    if (size == 0) return result;
    CheckCancel();
    std::size_t len = size;
    if (text[len - 1] != LF) text[len++] = LF;
    std::memset(text + len, 0, kSlack);
    const TBlockEnd block = ScanBlock(text, len, true, clean, result.LineBase, sink);
    result.Stopped = block.Stopped;
    if (block.Dangling && !block.Stopped) {
        result.HandOver = true;
        result.From = block.Stop;
    }
    return result;
}
