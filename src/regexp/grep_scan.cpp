// Block scanner: literal search over large blocks, exact test of each candidate line.
//
// When no match attempt can read past the line feed that ends its line (other than as
// its last character), whether line k is reported depends only on the characters of
// "LF line-k LF", provided the text is clean there: every line end follows a complete
// character. A line end right after a dangling lead byte is read differently by the two
// cursors of TTxtFile (the lead takes the line feed, or the CR, as its trail byte), so
// from such a line on the written search takes over, from the line's start.
#include "regexp/grep_scan.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "regexp/parser.h"

namespace {

constexpr char LF = 0x0A;
constexpr char CR = 0x0D;
constexpr int kMaxPrefixDepth = 4;       // characters
constexpr std::size_t kMaxLiterals = 64;
constexpr unsigned kMaxRange = 64;        // codes of one move or leaf that are enumerated
constexpr std::size_t kMaxTreeNodes = 20000;
constexpr std::size_t kFewLiterals = 6;   // searched one by one; more go through the hash
constexpr std::size_t kSlack = 32;        // readable bytes after a block's end
constexpr std::size_t kCountStretch = 4080;  // bytes per line-feed count (255 x 16)

using V16 = unsigned char __attribute__((vector_size(16)));

V16 Load16(const char *p) {
    V16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool Any(V16 v) {
    std::uint64_t w[2];
    std::memcpy(w, &v, sizeof w);
    return (w[0] | w[1]) != 0;
}

V16 Splat(unsigned char c) { return V16{} + c; }

bool IsLead(char c) { return IsCP932LeadByte(static_cast<unsigned char>(c)); }

// Lead-byte values, lane by lane (0x81-0x9F, 0xE0-0xFC).
V16 LeadMask(V16 v) {
    return reinterpret_cast<V16>((v - Splat(0x81) < Splat(0x1F)) | (v - Splat(0xE0) < Splat(0x1D)));
}

// Whether a clean text can yield code c as a character other than a line feed.
bool Producible(WChar_t c) {
    if (c < 256) return c != 0 && c != 0x0A && c != 0x0D && !IsCP932LeadByte(static_cast<unsigned char>(c));
    const unsigned trail = c & 0xFF;
    return IsCP932LeadByte(static_cast<unsigned char>(c >> 8)) && trail != 0 && trail != 0x0A && trail != 0x0D;
}

template <typename F>
void ForEachMove(RE_pDFAState_t s, F f) {
    for (const RE_DFAStateSub_t *t = s->Next; t != nullptr; t = t->Next)
        if (t->TransitTo != nullptr) f(t->CharClass, t->TransitTo);
}

void PushUnique(std::vector<RE_pDFAState_t> &v, RE_pDFAState_t s) {
    for (RE_pDFAState_t x : v)
        if (x == s) return;
    v.push_back(s);
}

// Whether position h of a line starting at start is the start of a character: the
// characters after any byte that is no lead byte start afresh, so only the parity of the
// run of lead-byte values right before h counts.
bool AtCharStart(const char *text, std::size_t start, std::size_t h) {
    std::size_t run = 0;
    while (h > start && IsLead(text[h - 1])) --h, ++run;
    return run % 2 == 0;
}

// One bit per lane of a mask whose lanes are 0x00 or 0xFF.
unsigned Bits(V16 m) {
    std::uint64_t w[2];
    std::memcpy(w, &m, sizeof w);
    const std::uint64_t magic = 0x0102040810204080ull;
    const unsigned lo = static_cast<unsigned>(((w[0] & 0x8080808080808080ull) * (magic >> 7)) >> 56);
    const unsigned hi = static_cast<unsigned>(((w[1] & 0x8080808080808080ull) * (magic >> 7)) >> 56);
    return lo | hi << 8;
}

std::size_t CountLF(const char *text, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    while (from + 16 <= to) {  // byte counters, emptied before they overflow
        V16 acc{};
        for (int k = 0; k < 255 && from + 16 <= to; ++k, from += 16)
            acc -= reinterpret_cast<V16>(Load16(text + from) == Splat(LF));
        std::uint64_t w[2];
        std::memcpy(w, &acc, sizeof w);
        for (std::uint64_t x : w) {  // add the eight byte counters of each half
            x = (x & 0x00FF00FF00FF00FFull) + ((x >> 8) & 0x00FF00FF00FF00FFull);
            n += static_cast<std::size_t>((x * 0x0001000100010001ull) >> 48);
        }
    }
    for (; from < to; ++from) n += text[from] == LF;
    return n;
}

// Literal sets: which of two tells more about where a match can be.
bool Better(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    if (a.empty()) return false;
    if (b.empty()) return true;
    auto shortest = [](const std::vector<std::string> &v) {
        std::size_t m = SIZE_MAX;
        for (const std::string &s : v) m = std::min(m, s.size());
        return std::min<std::size_t>(m, 4);
    };
    if (shortest(a) != shortest(b)) return shortest(a) > shortest(b);
    return a.size() < b.size();
}

void Normalise(std::vector<std::string> &v) {
    // A literal that starts with a shorter one adds nothing to a search.
    std::sort(v.begin(), v.end());
    std::vector<std::string> kept;
    for (std::string &s : v)
        if (kept.empty() || s.compare(0, kept.back().size(), kept.back()) != 0) kept.push_back(std::move(s));
    v.swap(kept);
}

// What a parse-tree node can match, as far as literals go: all its strings when they are
// few (exact), else a set one of which each of its matches holds (must; empty: unknown).
struct LiteralInfo {
    bool exact = false;
    std::vector<std::string> strings;
};

class MustAnalysis {
public:
    LiteralInfo Of(const RENode_t *n) {
        const auto found = FMemo.find(n);
        if (found != FMemo.end()) return found->second;
        LiteralInfo info = Compute(n);
        FMemo.emplace(n, info);
        return info;
    }

private:
    static std::vector<std::string> AsMust(const LiteralInfo &i) {
        if (!i.exact) return i.strings;
        for (const std::string &s : i.strings)
            if (s.empty()) return {};
        return i.strings;
    }

    LiteralInfo Compute(const RENode_t *n) {
        LiteralInfo r;
        switch (n->op) {
            case reop_Char: {
                const unsigned size = static_cast<unsigned>(n->CharClass.EndChar) - n->CharClass.StartChar + 1;
                if (size > kMaxRange) return r;
                r.exact = true;
                for (unsigned c = n->CharClass.StartChar; c <= n->CharClass.EndChar; ++c) {
                    if (c == 0x0A) return LiteralInfo{};  // a literal never holds a line end
                    if (Producible(static_cast<WChar_t>(c))) r.strings.push_back(WCharToStr(static_cast<WChar_t>(c)));
                }
                return r;
            }
            case reop_Empty:
                r.exact = true;
                r.strings.push_back(std::string());
                return r;
            case reop_Concat: {
                // The factors of the whole chain, in order: runs of exact factors make
                // longer literals than any factor alone.
                std::vector<const RENode_t *> factors, stack{n};
                while (!stack.empty()) {
                    const RENode_t *m = stack.back();
                    stack.pop_back();
                    if (m->op == reop_Concat) {
                        stack.push_back(m->Children.pRight);
                        stack.push_back(m->Children.pLeft);
                    } else {
                        factors.push_back(m);
                    }
                }
                std::vector<std::string> best;
                LiteralInfo run{true, {std::string()}};
                bool allExact = true;
                auto endRun = [&]() {
                    std::vector<std::string> m = AsMust(run);
                    if (Better(m, best)) best.swap(m);
                    run = LiteralInfo{true, {std::string()}};
                };
                for (const RENode_t *f : factors) {
                    LiteralInfo i = Of(f);
                    if (i.exact && run.strings.size() * i.strings.size() <= kMaxLiterals) {
                        std::vector<std::string> joined;
                        for (const std::string &x : run.strings)
                            for (const std::string &y : i.strings) joined.push_back(x + y);
                        run.strings.swap(joined);
                        continue;
                    }
                    allExact = false;
                    endRun();
                    if (i.exact) {
                        run = std::move(i);
                    } else {
                        std::vector<std::string> m = AsMust(i);
                        if (Better(m, best)) best.swap(m);
                    }
                }
                if (allExact) return run;
                endRun();
                r.strings = std::move(best);
                return r;
            }
            case reop_Union: {
                const LiteralInfo a = Of(n->Children.pLeft), b = Of(n->Children.pRight);
                if (a.exact && b.exact && a.strings.size() + b.strings.size() <= kMaxLiterals) {
                    r.exact = true;
                    r.strings = a.strings;
                    r.strings.insert(r.strings.end(), b.strings.begin(), b.strings.end());
                    return r;
                }
                std::vector<std::string> x = AsMust(a), y = AsMust(b);
                if (x.empty() || y.empty() || x.size() + y.size() > kMaxLiterals) return r;
                r.strings = std::move(x);
                r.strings.insert(r.strings.end(), y.begin(), y.end());
                return r;
            }
            default:  // closures, and anchors (a line end, or their own character)
                return r;
        }
    }

    std::unordered_map<const RENode_t *, LiteralInfo> FMemo;
};

}  // namespace

// ---- TLiteralSearcher -----------------------------------------------------------------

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

// ---- TGrepScanner ---------------------------------------------------------------------

TGrepScanner::TGrepScanner(TGrep &grep) : FGrep(grep) {
    FSimple = grep.GetRegExpIsSimple();
    if (FSimple) PrepareStr();
    else PrepareRegExp();
    if (FApplicable && !FLiterals.empty()) FSearcher.Assign(FLiterals);
}

void TGrepScanner::PrepareStr() {
    try {
        FPattern = FGrep.SimplePattern();
    } catch (...) {
        return;  // the written search raises the same error in its own order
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
        if (!Producible(FPattern[k])) {
            FNothingMatches = true;
            return;
        }
        literal += WCharToStr(FPattern[k]);
    }
    if (!literal.empty()) {
        FLiterals.push_back(literal);
        FPrefixes = true;
    }
}

void TGrepScanner::PrepareRegExp() {
    FS0 = FGrep.GetpInitialDFAState();
    // Every state reached after at least one character must stop or accept on a line feed.
    std::vector<RE_pDFAState_t> seen, todo;
    ForEachMove(FS0, [&](RECharClass_t, RE_pDFAState_t to) { PushUnique(todo, to); });
    seen = todo;
    while (!todo.empty()) {
        RE_pDFAState_t s = todo.back();
        todo.pop_back();
        const RE_pDFAState_t onLF = TRegularExpression::NextDFAState(s, 0x0A);
        if (onLF != nullptr && !onLF->Accepted) return;
        ForEachMove(s, [&](RECharClass_t, RE_pDFAState_t to) {
            if (std::find(seen.begin(), seen.end(), to) == seen.end()) {
                seen.push_back(to);
                todo.push_back(to);
            }
        });
    }
    FApplicable = true;
    FHeadOnly = true;
    ForEachMove(FS0, [&](RECharClass_t cc, RE_pDFAState_t) {
        if (cc.StartChar != 0x0A || cc.EndChar != 0x0A) FHeadOnly = false;
    });
    std::vector<std::string> prefixes = CollectPrefixes();
    if (FNothingMatches) return;
    ChooseLiterals(std::move(prefixes), CollectMusts());
}

void TGrepScanner::ChooseLiterals(std::vector<std::string> prefixes, std::vector<std::string> musts) {
    Normalise(prefixes);
    Normalise(musts);
    if (Better(musts, prefixes)) {
        FLiterals = std::move(musts);
        FPrefixes = false;
    } else {
        FLiterals = std::move(prefixes);
        FPrefixes = !FLiterals.empty();
    }
}

std::vector<std::string> TGrepScanner::CollectPrefixes() {
    // Walks from the initial state over single characters and small ranges: every match
    // starts with one of the byte strings collected (a line feed before the line read
    // first adds no byte; a line feed later ends the string).
    struct Path {
        std::string bytes;
        RE_pDFAState_t state;
    };
    std::vector<Path> open{{std::string(), FS0}}, next;
    std::vector<std::string> done;
    bool unknown = false;
    for (int depth = 0; depth < kMaxPrefixDepth && !open.empty() && !unknown; ++depth) {
        next.clear();
        // A level is expanded whole or not at all, so that the literals stay of one kind.
        std::size_t count = done.size();
        bool wide = false;
        for (const Path &p : open)
            ForEachMove(p.state, [&](RECharClass_t cc, RE_pDFAState_t) {
                const unsigned size = static_cast<unsigned>(cc.EndChar) - cc.StartChar + 1;
                if (size > kMaxRange) wide = true;
                count += size;
            });
        if (wide || count > kMaxLiterals) break;
        for (const Path &p : open) {
            ForEachMove(p.state, [&](RECharClass_t cc, RE_pDFAState_t to) {
                for (unsigned c = cc.StartChar; c <= cc.EndChar; ++c) {
                    const WChar_t wc = static_cast<WChar_t>(c);
                    if (wc == 0x0A) {
                        if (depth == 0) {
                            if (to->Accepted) unknown = true;
                            else next.push_back({std::string(), to});
                        } else if (to->Accepted) {
                            if (p.bytes.empty()) unknown = true;
                            else done.push_back(p.bytes);
                        }
                        continue;
                    }
                    if (!Producible(wc)) continue;
                    std::string bytes = p.bytes + WCharToStr(wc);
                    if (to->Accepted) done.push_back(std::move(bytes));
                    else next.push_back({std::move(bytes), to});
                }
            });
        }
        open.swap(next);
    }
    for (const Path &p : open) {
        if (p.bytes.empty()) unknown = true;
        done.push_back(p.bytes);
    }
    if (unknown) return {};
    if (done.empty()) FNothingMatches = true;
    return done;
}

std::vector<std::string> TGrepScanner::CollectMusts() const {
    try {
        TREParser parser(FGrep.GetProcessedRegExp());
        parser.Run();
        const TREParseTree &tree = parser.ParseTree;
        if (tree.pHeadNode == nullptr || tree.NodeList().size() + tree.LeafList().size() > kMaxTreeNodes) return {};
        MustAnalysis analysis;
        LiteralInfo info = analysis.Of(tree.pHeadNode);
        for (const std::string &s : info.strings)
            if (s.empty()) return {};
        return info.strings;
    } catch (...) {
        return {};  // the expression compiled once; a second parse that fails only loses speed
    }
}

namespace {

// The characters of a line between the line feed before it and the one after it:
// position 0 stands for the line feed before, size for the one after.
class LineCodes {
public:
    LineCodes(const char *line, std::size_t size)
        : FBytes(reinterpret_cast<const unsigned char *>(line)), FSize(size) {}
    // The code of the character at byte position at (1-based inside the line; 0 and
    // size + 1 are the line feeds) and the position after it.
    WChar_t At(std::size_t at, std::size_t &next) const {
        if (at == 0 || at > FSize) {
            next = at + 1;
            return 0x0A;
        }
        const std::size_t i = at - 1;
        if (IsCP932LeadByte(FBytes[i]) && i + 1 < FSize) {
            next = at + 2;
            return static_cast<WChar_t>(FBytes[i] * 256 + FBytes[i + 1]);
        }
        next = at + 1;
        return FBytes[i];
    }
    std::size_t End() const { return FSize + 2; }  // past the line feed after the line

private:
    const unsigned char *FBytes;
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
    // All attempts of the line at once: the states they have reached, one start added
    // at each character (the line feed that ends the line starts the next line's).
    FActive.clear();
    for (std::size_t at = 0, next = 0; at < codes.End(); at = next) {
        const WChar_t c = codes.At(at, next);
        FNext.clear();
        for (RE_pDFAState_t s : FActive) {
            const RE_pDFAState_t t = TRegularExpression::NextDFAState(s, c);
            if (t == nullptr) continue;
            if (t->Accepted) return true;
            PushUnique(FNext, t);
        }
        if (next < codes.End()) {
            const RE_pDFAState_t t = TRegularExpression::NextDFAState(FS0, c);
            if (t != nullptr) {
                if (t->Accepted) return true;
                PushUnique(FNext, t);
            }
        }
        FActive.swap(FNext);
        if (FActive.empty() && FHeadOnly) return false;
    }
    return false;
}

bool TGrepScanner::WalkFrom(const char *text, std::size_t i, std::size_t end, bool fromLineFeed) const {
    // The characters from i to the line's end, then its line feed (preceded by the line
    // feed before the line when fromLineFeed).
    const auto *b = reinterpret_cast<const unsigned char *>(text);
    auto code = [&](std::size_t &at) -> WChar_t {
        if (at >= end) return 0x0A;
        if (IsCP932LeadByte(b[at]) && at + 1 < end) {
            at += 2;
            return static_cast<WChar_t>(b[at - 2] * 256 + b[at - 1]);
        }
        return b[at++];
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
        s = TRegularExpression::NextDFAState(s, 0x0A);
        if (s == nullptr) return false;
        if (s->Accepted) return true;
    }
    for (;;) {
        const bool last = i >= end;
        s = TRegularExpression::NextDFAState(s, code(i));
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

void TGrepScanner::Report(const char *line, std::size_t size, std::int64_t lineNo) {
    CheckCancel();
    RE_LineInfo_t info;
    info.Line.assign(line, size);
    info.LineNo = lineNo;
    FGrep.OnMatch(FGrep, info);
}

std::size_t TGrepScanner::PrepareBlock(char *text, std::size_t len, bool &dangling,
                                       std::vector<std::size_t> &lfCounts) const {
    dangling = false;
    lfCounts.clear();
    const char *lastLF = static_cast<const char *>(memrchr(text, LF, len));
    const std::size_t end = lastLF == nullptr ? 0 : static_cast<std::size_t>(lastLF - text) + 1;
    // One pass over the complete lines: zero bytes become spaces, line feeds are counted
    // per stretch, and a lead-byte value right before a line feed is checked for being a
    // dangling lead byte. A CR sends the block to the line-by-line pass below.
    const V16 lf = Splat(LF), cr = Splat(CR), zero = Splat(0);
    std::size_t total = 0;
    bool hasCR = false;
    std::size_t i = 0;
    for (; i + kCountStretch + 1 <= end && !hasCR; i += kCountStretch) {
        lfCounts.push_back(total);
        V16 acc{};
        for (std::size_t k = i; k < i + kCountStretch && !hasCR; k += 16) {
            const V16 v = Load16(text + k);
            const V16 isLF = reinterpret_cast<V16>(Load16(text + k + 1) == lf);
            acc -= reinterpret_cast<V16>(v == lf);
            const V16 zeros = reinterpret_cast<V16>(v == zero);
            const V16 crs = reinterpret_cast<V16>(v == cr);
            const V16 leadLF = LeadMask(v) & isLF;
            if (!Any(zeros | crs | leadLF)) continue;
            if (Any(crs)) {
                hasCR = true;
                break;
            }
            for (unsigned bits = Bits(zeros); bits != 0; bits &= bits - 1) text[k + __builtin_ctz(bits)] = ' ';
            for (unsigned bits = Bits(leadLF); bits != 0; bits &= bits - 1) {
                const std::size_t at = k + __builtin_ctz(bits) + 1;  // the line feed
                if (!AtCharStart(text, 0, at)) {
                    const char *head = static_cast<const char *>(memrchr(text, LF, at));
                    dangling = true;
                    lfCounts.clear();
                    return head == nullptr ? 0 : static_cast<std::size_t>(head - text) + 1;
                }
            }
        }
        for (int k = 0; k < 16; ++k) total += acc[k];  // at most 255 each: 4080 / 16
    }
    if (!hasCR) {
        for (std::size_t j = i; j < end && !hasCR; ++j) {
            if (text[j] == 0) text[j] = ' ';
            else if (text[j] == CR) hasCR = true;
            else if (j + 1 < end && text[j + 1] == LF && IsLead(text[j]) && !AtCharStart(text, 0, j + 1)) {
                const char *head = static_cast<const char *>(memrchr(text, LF, j + 1));
                dangling = true;
                lfCounts.clear();
                return head == nullptr ? 0 : static_cast<std::size_t>(head - text) + 1;
            }
        }
    }
    if (!hasCR) return end;

    lfCounts.clear();
    for (char *z = text, *stop = text + len; (z = static_cast<char *>(std::memchr(z, 0, stop - z)));) *z++ = ' ';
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

void TGrepScanner::Run(const std::string &FileName) {
    TTxtSource source(FileName);
    std::size_t capacity = std::max<std::size_t>(FGrep.ScanBlockSize, 4);
    std::vector<char> buf(capacity + kSlack);  // the appended line feed and slack for loads
    std::vector<std::size_t> lfCounts;
    std::size_t len = 0;
    std::int64_t lineBase = 0;
    for (;;) {
        if (len == capacity) {  // one line fills the block
            capacity *= 2;
            buf.resize(capacity + kSlack);
        }
        const std::size_t want = capacity - len;
        const std::size_t got = source.Read(buf.data() + len, want);
        const bool eof = got < want;
        len += got;
        if (len == 0) return;  // an empty file
        CheckCancel();
        bool appended = false;
        if (eof && buf[len - 1] != LF) {
            buf[len++] = LF;
            appended = true;
        }

        char *const text = buf.data();
        bool dangling = false;
        const std::size_t region = PrepareBlock(text, len, dangling, lfCounts);

        // Lines of text[0, region); their numbers from the counts of the block's stretches,
        // or counted on from the last line tested.
        std::size_t counted = 0;
        std::int64_t countedLines = lineBase;
        auto linesBefore = [&](std::size_t pos) -> std::int64_t {
            const std::size_t stretch = pos / kCountStretch;
            if (stretch < lfCounts.size() && stretch * kCountStretch >= counted) {
                counted = stretch * kCountStretch;
                countedLines = lineBase + static_cast<std::int64_t>(lfCounts[stretch]);
            }
            countedLines += static_cast<std::int64_t>(CountLF(text, counted, pos));
            counted = pos;
            return countedLines;
        };
        auto lineNoAt = [&](std::size_t start) { return linesBefore(start) + 1; };
        auto contentEnd = [&](std::size_t lineEnd, std::size_t start) {
            return (lineEnd > start && text[lineEnd - 1] == CR) ? lineEnd - 1 : lineEnd;
        };
        if (!FNothingMatches && region > 0) {
            if (FLiterals.empty()) {
                for (std::size_t start = 0; start < region;) {
                    const std::size_t lineEnd =
                        static_cast<std::size_t>(static_cast<const char *>(std::memchr(text + start, LF, region - start)) - text);
                    const std::size_t end = contentEnd(lineEnd, start);
                    if (LineMatches(text + start, end - start)) Report(text + start, end - start, lineNoAt(start));
                    start = lineEnd + 1;
                }
            } else {
                FSearcher.Reset(text, region);
                std::size_t pos = 0;
                std::size_t start = 0, lineEnd = 0;  // the line of the last hit
                bool haveLine = false;
                for (;;) {
                    const std::size_t hit = FSearcher.Next(pos);
                    if (hit >= region) break;
                    if (!haveLine || hit > lineEnd) {
                        // The line feed of the last hit's line lies in [from, hit): no line is
                        // searched backwards more than once.
                        const std::size_t from = haveLine ? std::min(pos, lineEnd) : 0;
                        const char *head = static_cast<const char *>(memrchr(text + from, LF, hit - from));
                        start = head == nullptr ? 0 : static_cast<std::size_t>(head - text) + 1;
                        lineEnd = static_cast<std::size_t>(
                            static_cast<const char *>(std::memchr(text + hit, LF, region - hit)) - text);
                        haveLine = true;
                    }
                    const std::size_t end = contentEnd(lineEnd, start);
                    const bool match = FPrefixes ? MatchStartsAt(text, start, end, hit)
                                                 : LineMatches(text + start, end - start);
                    if (match) {
                        Report(text + start, end - start, lineNoAt(start));
                        pos = lineEnd + 1;
                    } else {
                        pos = FPrefixes ? hit + 1 : lineEnd + 1;
                    }
                }
            }
        }
        lineBase = linesBefore(region);

        if (dangling) {
            // The written search goes on from the start of this line, over the same bytes.
            std::string rest(text + region, text + len - (appended ? 1 : 0));
            TTxtFile file(TTxtSource(std::move(rest), source.Release()), FGrep.Cancel, lineBase,
                          FGrep.OnProcessMessages, FGrep.BlockSize);
            FGrep.Reference(file);
            return;
        }
        if (eof) return;
        std::memmove(text, text + region, len - region);
        len -= region;
    }
}
