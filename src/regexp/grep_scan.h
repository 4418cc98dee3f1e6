// Block scanner behind TGrep::Grep: the same lines as the written search, found by reading
// large blocks, looking for the literal starts of a match with memmem or a byte-pair table,
// and testing only the lines where one occurs. Used when no attempt can read past the line
// feed that ends its line; a line end after a dangling lead byte hands the rest of the file
// to the written search.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "regexp/grep.h"

class TGrepScanner {
public:
    explicit TGrepScanner(TGrep &grep);

    // The current expression cannot match across a line end.
    bool Applicable() const noexcept { return FApplicable; }
    // Searches the file; the same reports and errors as the written search.
    void Run(const std::string &FileName);

    // Literals one of which every match contains, in CP932 bytes; empty when none is known.
    const std::vector<std::string> &Literals() const noexcept { return FLiterals; }

private:
    void PrepareRegExp();
    void PrepareStr();
    void CollectPrefixes();
    void BuildPairTable();
    // Position of the next literal at or after from, before end; end when none.
    std::size_t FindCandidate(const char *text, std::size_t from, std::size_t end) const;
    bool LineMatches(const char *line, std::size_t size);
    bool LineMatchesRegExp();
    bool LineMatchesStr() const;
    void Report(const char *line, std::size_t size, std::int64_t lineNo);
    void CheckCancel();

    TGrep &FGrep;
    bool FApplicable = false;
    bool FSimple = false;
    bool FNothingMatches = false;  // no character sequence of the text can match
    bool FHeadOnly = false;        // only the line feed before a line can start a match
    RE_pDFAState_t FS0 = nullptr;
    std::vector<WChar_t> FPattern;  // GrepByStr's pattern
    std::vector<std::string> FLiterals;
    std::bitset<65536> FPairs;
    std::vector<std::vector<std::uint32_t>> FPairLiterals;  // per first byte: literal indexes
    // Per line: the codes between the line feed before it and the one after it.
    std::vector<WChar_t> FCodes;
    std::vector<RE_pDFAState_t> FActive, FNext;
};
