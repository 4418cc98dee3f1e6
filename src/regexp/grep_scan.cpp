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
#include <utility>

namespace {

constexpr char LF = 0x0A;
constexpr char CR = 0x0D;
constexpr int kMaxPrefixDepth = 4;     // characters
constexpr std::size_t kMaxPaths = 64;  // literals
constexpr unsigned kMaxRange = 64;     // codes of one move that are enumerated

bool IsLead(char c) { return IsCP932LeadByte(static_cast<unsigned char>(c)); }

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

}  // namespace

TGrepScanner::TGrepScanner(TGrep &grep) : FGrep(grep) {
    FSimple = grep.GetRegExpIsSimple();
    if (FSimple) PrepareStr();
    else PrepareRegExp();
    if (FApplicable && FLiterals.size() > 1) BuildPairTable();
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
    if (!literal.empty()) FLiterals.push_back(literal);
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
    CollectPrefixes();
}

void TGrepScanner::CollectPrefixes() {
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
        if (wide || count > kMaxPaths) break;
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
    if (unknown) return;
    if (done.empty()) {
        FNothingMatches = true;
        return;
    }
    // A literal that starts with a shorter one adds nothing.
    std::sort(done.begin(), done.end());
    for (const std::string &s : done)
        if (FLiterals.empty() || s.compare(0, FLiterals.back().size(), FLiterals.back()) != 0)
            FLiterals.push_back(s);
}

void TGrepScanner::BuildPairTable() {
    FPairLiterals.assign(256, {});
    for (std::uint32_t k = 0; k < FLiterals.size(); ++k) {
        const std::string &s = FLiterals[k];
        const unsigned b0 = static_cast<unsigned char>(s[0]);
        FPairLiterals[b0].push_back(k);
        if (s.size() == 1) {
            for (unsigned b1 = 0; b1 < 256; ++b1) FPairs.set(b0 << 8 | b1);
        } else {
            FPairs.set(b0 << 8 | static_cast<unsigned char>(s[1]));
        }
    }
}

std::size_t TGrepScanner::FindCandidate(const char *text, std::size_t from, std::size_t end) const {
    if (from >= end) return end;
    if (FLiterals.size() == 1) {
        const std::string &lit = FLiterals[0];
        const void *hit = memmem(text + from, end - from, lit.data(), lit.size());
        return hit == nullptr ? end : static_cast<std::size_t>(static_cast<const char *>(hit) - text);
    }
    const auto *b = reinterpret_cast<const unsigned char *>(text);
    for (std::size_t i = from; i + 1 < end; ++i) {
        if (!FPairs.test(static_cast<std::size_t>(b[i]) << 8 | b[i + 1])) continue;
        for (std::uint32_t k : FPairLiterals[b[i]]) {
            const std::string &lit = FLiterals[k];
            if (lit.size() <= end - i && std::memcmp(text + i, lit.data(), lit.size()) == 0) return i;
        }
    }
    return end;
}

bool TGrepScanner::LineMatches(const char *line, std::size_t size) {
    FCodes.clear();
    FCodes.push_back(0x0A);
    const auto *b = reinterpret_cast<const unsigned char *>(line);
    for (std::size_t i = 0; i < size;) {
        if (IsCP932LeadByte(b[i]) && i + 1 < size) {
            FCodes.push_back(static_cast<WChar_t>(b[i] * 256 + b[i + 1]));
            i += 2;
        } else {
            FCodes.push_back(b[i++]);
        }
    }
    FCodes.push_back(0x0A);
    return FSimple ? LineMatchesStr() : LineMatchesRegExp();
}

bool TGrepScanner::LineMatchesRegExp() {
    // All attempts of the line at once: the states they have reached, one start added
    // at each character (the line feed that ends the line starts the next line's).
    FActive.clear();
    const std::size_t n = FCodes.size();
    for (std::size_t k = 0; k < n; ++k) {
        const WChar_t c = FCodes[k];
        FNext.clear();
        for (RE_pDFAState_t s : FActive) {
            const RE_pDFAState_t t = TRegularExpression::NextDFAState(s, c);
            if (t == nullptr) continue;
            if (t->Accepted) return true;
            PushUnique(FNext, t);
        }
        if (k + 1 < n) {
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

bool TGrepScanner::LineMatchesStr() const {
    const std::size_t n = FPattern.size();
    const std::size_t size = FCodes.size();
    for (std::size_t j = 0; j + 1 < size; ++j) {
        if (FCodes[j] != FPattern[0]) continue;
        std::size_t k = 1;
        while (k < n && j + k < size && FCodes[j + k] == FPattern[k]) ++k;
        if (k == n) return true;
    }
    return false;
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

void TGrepScanner::Run(const std::string &FileName) {
    TTxtSource source(FileName);
    std::size_t capacity = std::max<std::size_t>(FGrep.ScanBlockSize, 4);
    std::vector<char> buf(capacity + 1);  // + the line feed appended at the end of the file
    std::vector<std::size_t> lineEnds;
    std::size_t len = 0;
    std::int64_t lineBase = 0;
    for (;;) {
        if (len == capacity) {  // one line fills the block
            capacity *= 2;
            buf.resize(capacity + 1);
        }
        const std::size_t want = capacity - len;
        const std::size_t got = source.Read(buf.data() + len, want);
        const bool eof = got < want;
        for (char *z = buf.data() + len, *end = z + got; (z = static_cast<char *>(std::memchr(z, 0, end - z)));)
            *z++ = ' ';
        len += got;
        if (len == 0) return;  // an empty file
        CheckCancel();
        bool appended = false;
        if (eof && buf[len - 1] != LF) {
            buf[len++] = LF;
            appended = true;
        }

        // Complete lines of the block: their ends, lone CRs made line feeds.
        char *const text = buf.data();
        lineEnds.clear();
        const bool hasCR = std::memchr(text, CR, len) != nullptr;
        std::size_t p = 0;
        bool dangling = false;
        while (p < len) {
            const char *lf = static_cast<const char *>(std::memchr(text + p, LF, len - p));
            const std::size_t limit = lf != nullptr ? static_cast<std::size_t>(lf - text) : len;
            std::size_t end = limit;
            bool loneCR = false;
            if (hasCR) {
                const char *cr = static_cast<const char *>(std::memchr(text + p, CR, limit - p));
                if (cr != nullptr) {
                    const std::size_t q = static_cast<std::size_t>(cr - text);
                    if (q + 1 >= len) break;  // whether a line feed follows is not known yet
                    if (text[q + 1] != LF) {
                        end = q;
                        loneCR = true;
                    }
                }
            }
            if (end == len) break;  // no line end yet
            std::size_t contentEnd = (end > p && text[end - 1] == CR) ? end - 1 : end;
            std::size_t leads = 0;
            for (std::size_t i = contentEnd; i > p && IsLead(text[i - 1]); --i) ++leads;
            if (leads % 2 == 1) {
                dangling = true;
                break;
            }
            if (loneCR) text[end] = LF;
            lineEnds.push_back(end);
            p = end + 1;
        }

        // Candidate lines of those complete lines.
        auto lineStart = [&](std::size_t idx) { return idx == 0 ? 0 : lineEnds[idx - 1] + 1; };
        auto test = [&](std::size_t idx) {
            const std::size_t start = lineStart(idx);
            std::size_t end = lineEnds[idx];
            if (end > start && text[end - 1] == CR) --end;
            if (LineMatches(text + start, end - start))
                Report(text + start, end - start, lineBase + static_cast<std::int64_t>(idx) + 1);
        };
        if (!FNothingMatches && !lineEnds.empty()) {
            if (FLiterals.empty()) {
                for (std::size_t idx = 0; idx < lineEnds.size(); ++idx) test(idx);
            } else {
                std::size_t pos = 0;
                for (;;) {
                    const std::size_t hit = FindCandidate(text, pos, p);
                    if (hit >= p) break;
                    const std::size_t idx = static_cast<std::size_t>(
                        std::lower_bound(lineEnds.begin(), lineEnds.end(), hit) - lineEnds.begin());
                    test(idx);
                    pos = lineEnds[idx] + 1;
                }
            }
        }
        lineBase += static_cast<std::int64_t>(lineEnds.size());

        if (dangling) {
            // The written search goes on from the start of this line, over the same bytes.
            std::string rest(text + p, text + len - (appended ? 1 : 0));
            TTxtFile file(TTxtSource(std::move(rest), source.Release()), FGrep.Cancel, lineBase,
                          FGrep.OnProcessMessages, FGrep.BlockSize);
            FGrep.Reference(file);
            return;
        }
        if (eof) return;
        std::memmove(text, text + p, len - p);
        len -= p;
    }
}
