// Block scanner behind TGrep::Grep: the same lines as the reference search, found by reading
// large blocks, looking for literals that a match must hold (vector compares, a hashed
// table for many literals) and testing only the lines where one occurs. Used when no
// attempt can read past the line feed that ends its line; a line end after a dangling lead
// byte hands the rest of the file to the reference search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "regexp/grep.h"
#include "regexp/lazy_dfa.h"
#include "regexp/literal_search.h"
#include "regexp/tail_scan.h"
#include "regexp/txtfile.h"

class TGrepScanner {
public:
    explicit TGrepScanner(TGrep &grep);

    // The current expression cannot match across a line end.
    bool Applicable() const noexcept { return FApplicable; }
    // Searches the file; the same reports and errors as the reference search.
    void Run(const std::string &FileName);
    void Run(TTxtSource source);

    // Literals one of which every match holds, in CP932 bytes; empty when none is known.
    const std::vector<std::string> &Literals() const noexcept { return FLiterals; }
    // Whether every match starts with one of Literals (else it holds one somewhere).
    bool LiteralsArePrefixes() const noexcept { return FPrefixes; }

private:
    void PrepareRegExp();
    // The same for an expression whose DFA states are made on demand, read off its program.
    void PrepareOnDemand();
    void PrepareStr();
    void ChooseLiterals(std::vector<std::string> prefixes, std::vector<std::string> musts);
    // Readies the complete lines of text[0, len): zero bytes become spaces and lone CRs
    // line feeds. Returns where they end, stopping before a line that ends after a
    // dangling lead byte (dangling). lfCounts[k] is left holding the line feeds before
    // stretch k of the block, for as many stretches as were counted.
    std::size_t PrepareBlock(char *text, std::size_t len, bool &dangling, std::vector<std::size_t> &lfCounts) const;
    bool LineMatches(const char *line, std::size_t size);
    template <typename TCodes>
    bool LineMatchesOnDemand(const char *line, std::size_t size, const TCodes &codes);
    // Whether the expression's matches all end at the line end and a line can be searched
    // backwards from it (FTails), asked once per scanner.
    bool TailsTaken();
    // Whether a match starts at h, a literal's position inside the line [start, end), or
    // at the line feed before the line when h is its start.
    bool MatchStartsAt(const char *text, std::size_t start, std::size_t end, std::size_t h) const;
    bool WalkFrom(const char *text, std::size_t i, std::size_t end, bool fromLineFeed) const;
    void Report(const char *line, std::size_t size, std::int64_t lineNo);
    void CheckCancel();

    TGrep &FGrep;
    // The block being scanned and the offset of its first byte in the file, for LineOffset.
    const char *FBlock = nullptr;
    std::uint64_t FBlockOffset = 0;
    bool FApplicable = false;
    bool FSimple = false;
    bool FNothingMatches = false;  // no character sequence of the text can match
    bool FHeadOnly = false;        // only the line feed before a line can start a match
    bool FPrefixes = false;
    // Dangling lead bytes need looking for only at the lines around a hit: every match
    // starts at a literal, and no literal start was dropped for a code that a dangling
    // lead byte makes.
    bool FLocalDangling = false;
    RE_pDFAState_t FS0 = nullptr;
    TRE_LazySearcher *FLazy = nullptr;  // the searcher of a program, when states are made on demand
    bool FTailsAsked = false;
    TRE_TailScanner *FTails = nullptr;
    std::vector<WChar_t> FPattern;  // GrepByStr's pattern
    std::vector<std::string> FLiterals;
    TLiteralSearcher FSearcher;
    // States reached by the attempts of one line, as state numbers plus one.
    std::vector<std::uint32_t> FActive, FNext;
    // FNext's members: FInNext[id] == FNextStamp when state id is in it, so that adding a
    // state costs the same however many attempts are alive.
    std::vector<std::uint32_t> FInNext;
    std::uint32_t FNextStamp = 0;
};
