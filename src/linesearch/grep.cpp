// Line search: the reference searches over TTxtFile, and the choice of the block scanner.
#include "linesearch/grep.h"

#include <algorithm>
#include <memory>

#include "linesearch/grep_scan.h"
#include "regexp/fuzzy_dictionary.h"
#include "regexp/search_interface.h"
#include "regexp/synonym_file.h"

namespace {

// One attempt at a time through the whole DFA, or through states made on demand. Hold is
// called between steps that go on reading: a full cache is cleared there, keeping the
// attempt's state and the start.
struct TWholeWalker {
    using Id = RE_pDFAState_t;
    static constexpr Id None = nullptr;
    Id S0;
    Id Start() const noexcept { return S0; }
    Id Next(Id s, WChar_t c) const noexcept { return RE_NextDFAState(s, c); }
    bool Accepted(Id s) const noexcept { return s->Accepted != 0; }
    Id Hold(Id s) const noexcept { return s; }
};

struct TLazyWalker {
    using Id = TRE_LazyDFA::Id;
    static constexpr Id None = TRE_LazyDFA::None;
    TRE_LazySearcher &Searcher;
    Id Start() const { return Searcher.DFA().Start(); }
    Id Next(Id s, WChar_t c) const { return Searcher.DFA().Next(s, c); }
    bool Accepted(Id s) const { return Searcher.DFA().Accepted(s); }
    Id Hold(Id s) const { return Searcher.Hold(s); }
};

// The DFA restarted at every character of the file; deliver() for each line where an attempt
// accepts (the base still in that line), until it answers Stop.
template <typename TWalker, typename TDeliver>
void WalkFromEveryCharacter(TTxtFile &file, const TWalker &w, TDeliver deliver) {
    using Id = typename TWalker::Id;
    std::vector<Id> atEnd;
    for (WChar_t first = 0; file.StepBase(first);) {
        Id s = w.Next(w.Hold(w.Start()), first);
        atEnd.clear();
        while (s != TWalker::None) {
            if (w.Accepted(s)) {
                if (deliver() == TGrepNext::Stop) return;
                break;
            }
            const WChar_t c = file.GetWChar();
            if (c == 0) {
                // The look-ahead reads zero for ever once the file is exhausted: a DFA
                // that moves on zero in a cycle without accepting would never stop.
                // (No cache is cleared meanwhile, so the ids stay comparable.)
                for (Id seen : atEnd)
                    if (seen == s) s = TWalker::None;
                if (s == TWalker::None) break;
                atEnd.push_back(s);
            } else {
                s = w.Hold(s);
            }
            s = w.Next(s, c);
        }
    }
}

// The leftmost-longest spans of one line (code reads its characters by byte position),
// for a literal pattern or through the walker.
template <typename TWalker, typename TCode>
void SpansOfLine(std::ptrdiff_t size, const TWalker &w, TCode code, bool literal,
                 const std::vector<WChar_t> &literalCodes, const std::function<void(std::size_t, std::size_t)> &each,
                 const std::function<bool(std::size_t, std::size_t)> *accept = nullptr) {
    const auto taken = [&](std::ptrdiff_t from, std::ptrdiff_t end) {
        return accept == nullptr || (*accept)(static_cast<std::size_t>(std::max<std::ptrdiff_t>(from, 0)),
                                              static_cast<std::size_t>(std::min(end, size)));
    };
    // Where the longest match from at ends (the position after its last character), or -2.
    const auto longestFrom = [&](std::ptrdiff_t at) -> std::ptrdiff_t {
        const std::ptrdiff_t from = at;
        std::ptrdiff_t end = -2, next = 0;
        if (literal) {
            if (literalCodes.empty()) return end;
            for (const WChar_t c : literalCodes) {
                if (at > size || code(at, next) != c) return end;
                at = next;
            }
            return taken(from, at) ? at : end;
        }
        auto s = w.Start();
        for (; at <= size; at = next) {
            s = w.Next(w.Hold(s), code(at, next));
            if (s == TWalker::None) break;
            if (w.Accepted(s) && taken(from, next)) end = next;
        }
        return end;
    };
    std::ptrdiff_t at = -1;
    while (at < size) {
        const std::ptrdiff_t end = longestFrom(at);
        if (end == -2) {
            std::ptrdiff_t next = 0;
            code(at, next);
            at = next;
            continue;
        }
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(at, 0);
        const std::ptrdiff_t to = std::min(end, size);
        if (to > from) each(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
        at = end;
    }
}

}  // namespace

TGrep::TGrep() {
    GetListOfFuzzyCharDic().push_back(RE_FuzzyCharDic());
    FGrep = GetRegExpIsSimple() ? &TGrep::GrepByStr : &TGrep::GrepByRegExp;
}

TGrep::~TGrep() = default;

void TGrep::SetRegExp(const std::string &str) {
    FScanner.reset();
    FLiteral = false;
    FLiteralCodes.clear();
    TRegularExpression::SetRegExp(str);
    FGrep = GetRegExpIsSimple() ? &TGrep::GrepByStr : &TGrep::GrepByRegExp;
}

void TGrep::SetLiteral(const std::string &str) {
    // Read as QuoteRegExp reads it: up to a zero byte, a lead byte at the end refused.
    std::vector<WChar_t> codes;
    int index = 1;
    for (WChar_t c = ::GetWChar(str, index); c != 0; c = ::GetWChar(str, index)) codes.push_back(c);
    FScanner.reset();
    FLiteralCodes = std::move(codes);
    FLiteral = true;
    FGrep = &TGrep::GrepByStr;
}

void TGrep::AddSynonymDicFile(const std::string &fileName) {
    GetListOfSynonymDic().push_back(std::make_shared<const REDictionary_t>(LoadSynonymDic(fileName)));
}

std::string TGrep::QuoteRegExp(const std::string &str) { return QuoteMetaWChar(str); }

TGrepScanner &TGrep::Scanner() {
    if (!FScanner) FScanner = std::make_unique<TGrepScanner>(*this);
    return *FScanner;
}

void TGrep::Grep(const std::string &FileName) {
    if (UseFastPath && HasMatchHandler() && Scanner().Applicable()) {
        Search(TTxtSource(FileName));
        return;
    }
    (this->*FGrep)(FileName);
}

void TGrep::GrepText(std::string text) {
    if (text.empty()) return;
    Search(TTxtSource(std::move(text), nullptr));
}

void TGrep::GrepStream(std::FILE *stream) { Search(TTxtSource(std::string(), stream)); }

void TGrep::Search(TTxtSource source) {
    Cancel = false;
    FReferenceUsed = false;
    if (!HasMatchHandler()) return;
    const TGrepSink sink = HandlerSink();
    const auto reference = [&](TTxtSource rest, std::int64_t lineBase) {
        FReferenceUsed = true;
        TTxtFile file(TTxtFile::EmptyAtEnd, std::move(rest), Cancel, lineBase, OnProcessMessages, BlockSize);
        Reference(file, sink);
    };
    if (!UseFastPath || !Scanner().Applicable()) {
        reference(std::move(source), 0);
        return;
    }
    TGrepScanner::TEnd end = FScanner->Run(std::move(source), sink);
    if (end.HandOver) reference(std::move(*end.Rest), end.LineBase);
}

void TGrep::GrepInPlace(char *text, std::size_t size, const TGrepSink &sink, bool clean) {
    Cancel = false;
    FReferenceUsed = false;
    if (size == 0) return;
    const TInPlaceText restore(text, size, clean);
    std::size_t from = 0;
    std::int64_t lineBase = 0;
    if (UseFastPath && Scanner().Applicable()) {
        const TGrepScanner::TEnd end = FScanner->RunInPlace(text, size, !restore.HasZeroOrCR(), sink);
        if (!end.HandOver) return;
        from = end.From;
        lineBase = end.LineBase;
    }
    FReferenceUsed = true;
    if (from >= size) return;
    TTxtFile file(text + from, size - from, Cancel, lineBase, OnProcessMessages);
    Reference(file, sink);
}

TGrepSink TGrep::HandlerSink() {
    return [this](std::string_view line, std::int64_t lineNo, std::uint64_t offset) {
        FLineOffset = offset;
        if (OnMatchText) {
            OnMatchText(*this, line, lineNo);
            return TGrepNext::GoOn;
        }
        RE_LineInfo_t info;
        try {
            info.Line.assign(line.data(), line.size());
        } catch (const std::bad_alloc &) {
            throw ELineTooLong(lineNo, line.size());
        }
        info.LineNo = lineNo;
        OnMatch(*this, info);
        return TGrepNext::GoOn;
    };
}

std::vector<WChar_t> TGrep::SimplePattern() const {
    if (FLiteral) return FLiteralCodes;
    const std::string &pattern = GetSimpleRegExp();
    std::vector<WChar_t> codes;
    int index = 1;
    for (WChar_t c = ::GetWChar(pattern, index); c != 0; c = ::GetWChar(pattern, index)) codes.push_back(c);
    return codes;
}

void TGrep::GrepByStr(const std::string &FileName) {
    Cancel = false;
    if (!HasMatchHandler()) return;
    TTxtFile file(TTxtFile::EmptyAtEnd, TTxtSource(FileName), Cancel, 0, OnProcessMessages, BlockSize);
    ReferenceByStr(file, HandlerSink());
}

void TGrep::GrepByRegExp(const std::string &FileName) {
    if (!HasMatchHandler()) return;
    Cancel = false;
    TTxtFile file(TTxtFile::EmptyAtEnd, TTxtSource(FileName), Cancel, 0, OnProcessMessages, BlockSize);
    ReferenceByRegExp(file, HandlerSink());
}

void TGrep::Reference(TTxtFile &file, const TGrepSink &sink) {
    if (FLiteral || GetRegExpIsSimple()) ReferenceByStr(file, sink);
    else ReferenceByRegExp(file, sink);
}

void TGrep::ReferenceByStr(TTxtFile &file, const TGrepSink &sink) {
    const std::vector<WChar_t> pattern = SimplePattern();
    const std::size_t n = pattern.size();
    // The terminating zero is the first character of an empty pattern; no character
    // read from the file is zero, so an empty pattern matches nothing.
    const WChar_t first = n > 0 ? pattern[0] : 0;
    std::string scratch;
    for (WChar_t c = 0; file.StepBase(c);) {
        if (c != first) continue;
        std::size_t i = 1;
        while (i < n && file.GetWChar() == pattern[i]) ++i;
        if (i >= n && sink(file.ThisLine(scratch), file.LineNo(), kUnknownOffset) == TGrepNext::Stop) return;
    }
}

void TGrep::ReferenceByRegExp(TTxtFile &file, const TGrepSink &sink) {
    std::string scratch;
    const auto deliver = [&] { return sink(file.ThisLine(scratch), file.LineNo(), kUnknownOffset); };
    if (TRE_LazySearcher *searcher = CurrentSearcher()) WalkFromEveryCharacter(file, TLazyWalker{*searcher}, deliver);
    else WalkFromEveryCharacter(file, TWholeWalker{GetpInitialDFAState()}, deliver);
}

std::vector<std::pair<std::size_t, std::size_t>> TGrep::MatchSpans(const std::string &line) const {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    MatchSpans(std::string_view(line), [&spans](std::size_t from, std::size_t to) { spans.emplace_back(from, to); });
    return spans;
}

void TGrep::MatchSpans(std::string_view line, const std::function<void(std::size_t, std::size_t)> &each) const {
    MatchSpans(line, each, nullptr);
}

void TGrep::MatchSpans(std::string_view line, const std::function<void(std::size_t, std::size_t)> &each,
                       const std::function<bool(std::size_t, std::size_t)> &accept) const {
    const std::function<bool(std::size_t, std::size_t)> *taken = accept ? &accept : nullptr;
    // The line's characters between the line feed before it and the one after it, by byte
    // position: -1 stands for the line feed before, size for the one after.
    const auto size = static_cast<std::ptrdiff_t>(line.size());
    const auto code = [&](std::ptrdiff_t at, std::ptrdiff_t &next) -> WChar_t {
        if (at < 0 || at >= size) {
            next = at + 1;
            return 0x0A;
        }
        const char *p = line.data() + at;
        const WChar_t c = RE_ReadTextChar(p, line.data() + size);
        next = p - line.data();
        return c;
    };
    if (!FLiteral) {
        if (TRE_LazySearcher *searcher = CurrentSearcher()) {
            SpansOfLine(size, TLazyWalker{*searcher}, code, false, FLiteralCodes, each, taken);
            return;
        }
    }
    SpansOfLine(size, TWholeWalker{FLiteral ? nullptr : GetpInitialDFAState()}, code, FLiteral, FLiteralCodes, each,
                taken);
}
