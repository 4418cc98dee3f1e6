// Line search: the reference searches over TTxtFile, and the choice of the block scanner.
#include "regexp/grep.h"

#include <algorithm>
#include <memory>

#include "regexp/dfa.h"
#include "regexp/fuzzy_dictionary.h"
#include "regexp/grep_scan.h"
#include "regexp/synonym_file.h"

// Picks the file search from the current expression: a simple expression is searched as a plain
// character sequence, any other with the DFA. SetRegExp makes the same choice again.
TGrep::TGrep() {
    GetListOfFuzzyCharDic().push_back(RE_FuzzyCharDic());
    FGrep = GetRegExpIsSimple() ? &TGrep::GrepByStr : &TGrep::GrepByRegExp;
}

TGrep::~TGrep() = default;

void TGrep::SetRegExp(const std::string &str) {
    // The scanner was built for the previous expression. Dropping it here lets Grep build a new
    // one for the new expression.
    FScanner.reset();
    TRegularExpression::SetRegExp(str);
    FGrep = GetRegExpIsSimple() ? &TGrep::GrepByStr : &TGrep::GrepByRegExp;
}

void TGrep::AddSynonymDicFile(const std::string &fileName) {
    GetListOfSynonymDic().push_back(std::make_shared<const REDictionary_t>(LoadSynonymDic(fileName)));
}

std::string TGrep::QuoteRegExp(const std::string &str) { return QuoteMetaWChar(str); }

// The block scanner runs only when UseFastPath is set, OnMatch is set and the scanner reports
// itself applicable. Otherwise the search chosen in the constructor or SetRegExp runs. Cancel is
// cleared here because the scanner path never passes through GrepByStr or GrepByRegExp, which
// clear it themselves.
void TGrep::Grep(const std::string &FileName) {
    if (UseFastPath && OnMatch) {
        if (!FScanner) FScanner = std::make_unique<TGrepScanner>(*this);
        if (FScanner->Applicable()) {
            Cancel = false;
            FScanner->Run(FileName);
            return;
        }
    }
    (this->*FGrep)(FileName);
}

// GetWChar advances the 1-based index past each character it reads. The pattern therefore ends at
// the first zero code it returns.
std::vector<WChar_t> TGrep::SimplePattern() const {
    const std::string &pattern = GetSimpleRegExp();
    std::vector<WChar_t> codes;
    int index = 1;
    for (WChar_t c = ::GetWChar(pattern, index); c != 0; c = ::GetWChar(pattern, index)) codes.push_back(c);
    return codes;
}

void TGrep::GrepByStr(const std::string &FileName) {
    Cancel = false;
    if (!OnMatch) return;
    std::unique_ptr<TTxtFile> file;
    try {
        // A file that raises EEndOfFile while it is being opened yields no match and no error.
        file = std::make_unique<TTxtFile>(FileName, Cancel, OnProcessMessages, BlockSize);
    } catch (const EEndOfFile &) {
        return;
    }
    ReferenceByStr(*file);
}

void TGrep::GrepByRegExp(const std::string &FileName) {
    if (!OnMatch) return;
    Cancel = false;
    std::unique_ptr<TTxtFile> file;
    try {
        file = std::make_unique<TTxtFile>(FileName, Cancel, OnProcessMessages, BlockSize);
    } catch (const EEndOfFile &) {
        return;
    }
    ReferenceByRegExp(*file);
}

void TGrep::Reference(TTxtFile &file) {
    if (GetRegExpIsSimple()) ReferenceByStr(file);
    else ReferenceByRegExp(file);
}

// Every character of the file is tried as a start. AdvanceBase moves the start on by one, and
// GetWChar reads the characters after it. A line holding the pattern twice is reported twice: with
// "aa" in "aaa", the starts at 0 and 1 both match. The loop ends only when EEndOfFile is raised.
void TGrep::ReferenceByStr(TTxtFile &file) {
    const std::vector<WChar_t> pattern = SimplePattern();
    const std::size_t n = pattern.size();
    // The terminating zero is the first character of an empty pattern; no character
    // read from the file is zero, so an empty pattern matches nothing.
    const WChar_t first = n > 0 ? pattern[0] : 0;
    try {
        for (;;) {
            if (file.AdvanceBase() != first) continue;
            std::size_t i = 1;
            while (i < n && file.GetWChar() == pattern[i]) ++i;
            if (i >= n) {
                RE_LineInfo_t info = file.GetThisLine();
                OnMatch(*this, info);
            }
        }
    } catch (const EEndOfFile &) {
    }
}

// For each start, the DFA runs until it dies (nullptr) or first accepts. Only that first
// acceptance reports the line. atEnd records each state in which the look-ahead read zero. A
// second zero read in a state already recorded ends the attempt.
void TGrep::ReferenceByRegExp(TTxtFile &file) {
    const RE_pDFAState_t s0 = GetpInitialDFAState();
    std::vector<RE_pDFAState_t> atEnd;
    try {
        for (;;) {
            RE_pDFAState_t s = RE_NextDFAState(s0, file.AdvanceBase());
            atEnd.clear();
            while (s != nullptr) {
                if (s->Accepted) {
                    RE_LineInfo_t info = file.GetThisLine();
                    OnMatch(*this, info);
                    break;
                }
                const WChar_t c = file.GetWChar();
                if (c == 0) {
                    // The look-ahead reads zero for ever once the file is exhausted: a DFA
                    // that moves on zero in a cycle without accepting would never stop.
                    for (RE_pDFAState_t seen : atEnd)
                        if (seen == s) s = nullptr;
                    if (s == nullptr) break;
                    atEnd.push_back(s);
                }
                s = RE_NextDFAState(s, c);
            }
        }
    } catch (const EEndOfFile &) {
    }
}

// The line is wrapped in line feeds so that the DFA meets it as it does inside a file. NUL bytes
// read as spaces, and a lead byte in the last position counts as a single byte. At each start the
// longest accepting end is kept, and the next start is that end, so spans never overlap. Example,
// "abc" with pattern "b": codes [LF,a,b,c,LF], offsets [-1,0,1,2,3]. The start j=2 accepts at
// end=3, giving span (1,2).
std::vector<std::pair<std::size_t, std::size_t>> TGrep::MatchSpans(const std::string &line) const {
    // The line's characters between the line feed before it and the one after it, with
    // the byte offset of each (the line feeds at -1 and line.size()).
    std::vector<WChar_t> codes{0x0A};
    std::vector<std::ptrdiff_t> offsets{-1};
    for (std::size_t i = 0; i < line.size();) {
        const unsigned char b = static_cast<unsigned char>(line[i]);
        offsets.push_back(static_cast<std::ptrdiff_t>(i));
        if (IsCP932LeadByte(b) && i + 1 < line.size()) {
            codes.push_back(static_cast<WChar_t>(b * 256 + static_cast<unsigned char>(line[i + 1])));
            i += 2;
        } else {
            codes.push_back(b == 0 ? 0x20 : b);
            ++i;
        }
    }
    codes.push_back(0x0A);
    offsets.push_back(static_cast<std::ptrdiff_t>(line.size()));
    const auto lineSize = static_cast<std::ptrdiff_t>(line.size());

    std::vector<std::pair<std::size_t, std::size_t>> spans;
    const RE_pDFAState_t s0 = GetpInitialDFAState();
    std::size_t j = 0;
    while (j + 1 < codes.size()) {
        std::size_t end = 0;
        RE_pDFAState_t s = s0;
        for (std::size_t k = j; k < codes.size(); ++k) {
            s = RE_NextDFAState(s, codes[k]);
            if (s == nullptr) break;
            if (s->Accepted) end = k + 1;
        }
        if (end == 0) {
            ++j;
            continue;
        }
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(offsets[j], 0);
        // When end equals codes.size(), the match took the closing line feed and offsets[end] does
        // not exist. The span then ends at line.size().
        const std::ptrdiff_t to = end < codes.size() ? std::min(offsets[end], lineSize) : lineSize;
        // Empty spans are skipped, such as a match of the opening line feed alone: from is clamped
        // to 0 and to is offsets[1]=0.
        if (to > from) spans.emplace_back(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
        j = end;
    }
    return spans;
}
