// Compiled regular expression: runs the pipeline (preprocessor, parser, NFA, DFA),
// keeps the compiled forms of recent expressions in a small cache keyed by the
// preprocessed expression, and offers the one-step DFA lookup all matching code uses.
// An expression whose DFA passes the budget's eager limits keeps its program instead,
// and its DFA states are made on demand by a searcher (one per object, for the current
// entry).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "regexp/budget.h"
#include "regexp/chars.h"
#include "regexp/fuzzy_dictionary.h"

class TRE_DFA;
class TRE_LazySearcher;
class TRE_Program;
class TRE_TailScanner;
class TREPreProcessor;
struct RE_DFAState_t;
using RE_pDFAState_t = RE_DFAState_t *;

class TRegularExpression {
public:
    // One cache entry: a preprocessed expression and its DFA, or, when the whole DFA would
    // pass the eager limits, its program (the DFA is then made on demand). A compiled DFA
    // is read only; entry 0's is made once and shared by every object.
    struct RegExpEntry_t {
        std::string RegExpStr;
        std::shared_ptr<TRE_DFA> DFA;
        std::size_t Bytes = 0;  // heap bytes of the entry, counted once compiled
        std::shared_ptr<const TRE_Program> Program;
        std::uint64_t Serial = 0;  // tells entries apart over the object's life
    };

    TRegularExpression();
    virtual ~TRegularExpression();
    TRegularExpression(const TRegularExpression &) = delete;
    TRegularExpression &operator=(const TRegularExpression &) = delete;

    // Makes str the current expression: preprocesses it, reuses the cached DFA of the
    // processed form or compiles it into a new entry at index 1 (evicting the last
    // entry when the cache is full). A preprocessor error leaves everything as it was;
    // a compilation error leaves the empty expression current and RegExp empty.
    virtual void SetRegExp(const std::string &str);
    // Compiles str into entry CurrentIndex; on failure the entry is removed and
    // CurrentIndex becomes 0.
    virtual void Translate(const std::string &str);
    // Codes of the line-head and line-tail moves of compiled DFAs.
    virtual WChar_t GetLineHeadWChar() const;
    virtual WChar_t GetLineTailWChar() const;

    // The expression as last set successfully, before preprocessing.
    const std::string &RegExp() const noexcept { return FRegExp; }
    // The current entry's (preprocessed) expression.
    const std::string &GetProcessedRegExp() const noexcept;

    REDictionaryList_t &GetListOfFuzzyCharDic() noexcept;
    REDictionaryList_t &GetListOfSynonymDic() noexcept;
    bool GetUseFuzzyCharDic() const noexcept;
    bool GetUseSynonymDic() const noexcept;
    // Store the option, then set the stored RegExp again so that it is recompiled
    // under it.
    void SetUseFuzzyCharDic(bool value);
    void SetUseSynonymDic(bool value);

    // The whole DFA of the current expression, with its lookup tables; null when its
    // states are made on demand.
    TRE_DFA *GetCurrentDFA() const noexcept;
    RE_pDFAState_t GetpInitialDFAState() const noexcept;
    // The program of the current expression when its DFA is made on demand, else null.
    // Immutable: any number of searchers (TRE_LazySearcher) may search it at once.
    const std::shared_ptr<const TRE_Program> &GetCurrentProgram() const noexcept;
    bool GetRegExpIsSimple() const noexcept;
    const std::string &GetSimpleRegExp() const noexcept;
    bool GetHasLHead() const noexcept;
    bool GetHasLTail() const noexcept;

    // The state reached from state on wc, or null. Reads nothing of the object.
    static RE_pDFAState_t NextDFAState(RE_pDFAState_t state, WChar_t wc) noexcept;

    // The cache: entry 0 always holds the empty expression.
    const std::vector<RegExpEntry_t> &RegExpList() const noexcept { return FRegExpList; }
    int CurrentIndex() const noexcept { return FCurrentIndex; }
    static constexpr int RegExpListMax = 30;
    // Heap bytes the cached DFAs hold together.
    std::size_t RegExpListMemory() const noexcept;
    // Past this many bytes, a new entry evicts entries from the end of the list (those
    // inserted longest ago) until the cache fits again or only it and entry 0 are left.
    // 64 MiB: a small share of a 32-bit process, and far above what thirty typical
    // expressions take (about 0.1 MiB).
    static constexpr std::size_t DefaultRegExpListMemoryMax = std::size_t{64} << 20;
    std::size_t RegExpListMemoryMax = DefaultRegExpListMemoryMax;
    // Limits of every compilation from now on (the parser's, the NFA's, the DFA's); a
    // smaller one makes expressions that pass it fail with RE_ErrorKind::TooComplex.
    TRE_Budget Budget;

protected:
    void DisposeRegExpList() noexcept;
    // The current entry's DFA as it is: a plain string's lookup tables may still be to
    // build (GetCurrentDFA builds them); its flags, hints and list walk are complete.
    TRE_DFA *CurrentEntryDFA() const noexcept;
    // The searcher of the current program (made for it at first use), or null when the
    // current expression has its whole DFA.
    TRE_LazySearcher *CurrentSearcher() const;
    // The backward searcher of the current expression (made for it at first use), or null
    // when the expression's matches do not all end at a line end.
    TRE_TailScanner *CurrentTailScanner() const;

private:
    std::string FRegExp;
    std::vector<RegExpEntry_t> FRegExpList;
    int FCurrentIndex = 0;
    // The dictionaries and the two options; the preprocessor is made the first time an
    // option is on (with both off an expression is taken as it is).
    REDictionaryList_t FListOfFuzzyCharDic;
    REDictionaryList_t FListOfSynonymDic;
    bool FUseFuzzyCharDic = false;
    bool FUseSynonymDic = false;
    std::unique_ptr<TREPreProcessor> FPreProcessor;
    mutable std::unique_ptr<TRE_LazySearcher> FSearcher;
    std::uint64_t FSerial = 0;
    mutable std::uint64_t FTailSerial = 0;  // the entry FTailScanner was asked for
    mutable std::unique_ptr<TRE_TailScanner> FTailScanner;
};
