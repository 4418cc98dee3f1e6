// Literals of an expression for the block scanner.
#include "regexp/grep_literals.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "regexp/dfa.h"
#include "regexp/lazy_dfa.h"
#include "regexp/parser.h"

namespace {

constexpr int kMaxPrefixDepth = 4;  // characters
constexpr std::size_t kMaxLiterals = 64;
constexpr unsigned kMaxRange = 64;  // codes of one move or leaf that are enumerated
constexpr std::size_t kMaxTreeNodes = 20000;

}  // namespace

TGrepLineBound GrepLineBoundOfDFA(RE_pDFAState_t initial, std::size_t states) {
    // Every state reached after at least one character must stop or accept on a line feed.
    TGrepLineBound bound;
    std::vector<char> seen(states);
    std::vector<RE_pDFAState_t> todo;
    const auto reach = [&](RECharClass_t, RE_pDFAState_t to) {
        if (!seen[to->Number]) {
            seen[to->Number] = 1;
            todo.push_back(to);
        }
    };
    GrepForEachMove(initial, reach);
    while (!todo.empty()) {
        RE_pDFAState_t s = todo.back();
        todo.pop_back();
        const RE_pDFAState_t onLF = RE_NextDFAState(s, 0x0A);
        if (onLF != nullptr && !onLF->Accepted) return bound;
        GrepForEachMove(s, reach);
    }
    bound.WithinLine = true;
    bound.HeadOnly = true;
    GrepForEachMove(initial, [&](RECharClass_t cc, RE_pDFAState_t) {
        if (cc.StartChar != 0x0A || cc.EndChar != 0x0A) bound.HeadOnly = false;
    });
    return bound;
}

TGrepLineBound GrepLineBoundOfProgram(const TRE_Program &program) {
    TGrepLineBound bound;
    TRE_Program::TCloseScratch scratch;
    const auto closure = [&](std::int32_t v) {
        std::vector<std::int32_t> s(1, v);
        program.Close(s, scratch);
        return s;
    };
    // The NFA states a walk stands in after at least one character: each must stop or
    // accept on a line feed (a sufficient condition: every move on LF from one of them
    // reaches the exit by empty moves).
    std::vector<std::int32_t> initial = closure(program.Entry());
    std::vector<char> after(static_cast<std::size_t>(program.StateCount()), 0);
    std::vector<std::int32_t> todo = initial;
    std::vector<char> expanded(after.size(), 0);
    for (std::int32_t v : todo) expanded[static_cast<std::size_t>(v)] = 1;
    while (!todo.empty()) {
        const std::int32_t v = todo.back();
        todo.pop_back();
        for (const TRE_Program::Move *m = program.MovesBegin(v); m != program.MovesEnd(v); ++m)
            for (std::int32_t t : closure(m->To)) {
                after[static_cast<std::size_t>(t)] = 1;
                if (!expanded[static_cast<std::size_t>(t)]) {
                    expanded[static_cast<std::size_t>(t)] = 1;
                    todo.push_back(t);
                }
            }
    }
    for (std::size_t v = 0; v < after.size(); ++v) {
        if (!after[v]) continue;
        const auto state = static_cast<std::int32_t>(v);
        for (const TRE_Program::Move *m = program.MovesBegin(state); m != program.MovesEnd(state); ++m) {
            if (m->StartChar > 0x0A || m->EndChar < 0x0A) continue;
            const std::vector<std::int32_t> to = closure(m->To);
            if (!std::binary_search(to.begin(), to.end(), program.Exit())) return bound;
        }
    }
    bound.WithinLine = true;
    bound.HeadOnly = true;
    for (std::int32_t v : initial)
        for (const TRE_Program::Move *m = program.MovesBegin(v); m != program.MovesEnd(v); ++m)
            if (m->StartChar != 0x0A || m->EndChar != 0x0A) bound.HeadOnly = false;
    return bound;
}

bool GrepProducible(WChar_t c) {
    if (c == RE_NUL_WCHAR) return true;  // a zero byte, as its literal byte
    if (c < 256) return c != 0 && c != 0x0A && c != 0x0D && !IsCP932LeadByte(static_cast<unsigned char>(c));
    const unsigned trail = c & 0xFF;
    return IsCP932LeadByte(static_cast<unsigned char>(c >> 8)) && trail != 0x0A && trail != 0x0D;
}

// Literal sets: which of two tells more about where a match can be.
bool GrepBetterLiterals(const std::vector<std::string> &a, const std::vector<std::string> &b) {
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

void GrepNormaliseLiterals(std::vector<std::string> &v) {
    std::sort(v.begin(), v.end());
    std::vector<std::string> kept;
    for (std::string &s : v)
        if (kept.empty() || s.compare(0, kept.back().size(), kept.back()) != 0) kept.push_back(std::move(s));
    v.swap(kept);
}

namespace {

// What a parse-tree node can match, as far as literals go: all its strings when they are
// few (exact), else a set one of which each of its matches holds (must; empty: unknown).
struct LiteralInfo {
    bool exact = false;
    std::vector<std::string> strings;
};

class MustAnalysis {
public:
    bool Dropped = false;  // a code that only a dangling lead byte makes was left out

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
                    if (GrepProducible(static_cast<WChar_t>(c))) r.strings.push_back(WCharToStr(static_cast<WChar_t>(c)));
                    else Dropped = true;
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
                    if (GrepBetterLiterals(m, best)) best.swap(m);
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
                        if (GrepBetterLiterals(m, best)) best.swap(m);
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

std::vector<std::string> GrepLiteralStarts(RE_pDFAState_t initial, bool &nothingMatches, bool &allProducible) {
    allProducible = true;
    // Walks from the initial state over single characters and small ranges: every match
    // starts with one of the byte strings collected (a line feed before the line read
    // first adds no byte; a line feed later ends the string).
    struct Path {
        std::string bytes;
        RE_pDFAState_t state;
    };
    std::vector<Path> open{{std::string(), initial}}, next;
    std::vector<std::string> done;
    bool unknown = false;
    for (int depth = 0; depth < kMaxPrefixDepth && !open.empty() && !unknown; ++depth) {
        next.clear();
        // A level is expanded whole or not at all, so that the literals stay of one kind.
        std::size_t count = done.size();
        bool wide = false;
        for (const Path &p : open)
            GrepForEachMove(p.state, [&](RECharClass_t cc, RE_pDFAState_t) {
                const unsigned size = static_cast<unsigned>(cc.EndChar) - cc.StartChar + 1;
                if (size > kMaxRange) wide = true;
                count += size;
            });
        if (wide || count > kMaxLiterals) break;
        for (const Path &p : open) {
            GrepForEachMove(p.state, [&](RECharClass_t cc, RE_pDFAState_t to) {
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
                    if (!GrepProducible(wc)) {
                        allProducible = false;
                        continue;
                    }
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
    if (done.empty()) nothingMatches = true;
    return done;
}

std::vector<std::string> GrepRequiredLiterals(const std::string &processedRegExp, bool &allProducible) {
    allProducible = false;
    try {
        TREParser parser(processedRegExp);
        parser.Run();
        const TREParseTree &tree = parser.ParseTree;
        if (tree.pHeadNode == nullptr || tree.NodeList().size() + tree.LeafList().size() > kMaxTreeNodes) return {};
        MustAnalysis analysis;
        LiteralInfo info = analysis.Of(tree.pHeadNode);
        allProducible = !analysis.Dropped;
        for (const std::string &s : info.strings)
            if (s.empty()) return {};
        return info.strings;
    } catch (...) {
        return {};  // the expression compiled once; a second parse that fails only loses speed
    }
}

