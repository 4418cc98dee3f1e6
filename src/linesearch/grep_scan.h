// Block scanner behind TGrep::Grep: the same lines as the reference search, found by reading
// large blocks, looking for literals that a match must hold (vector compares, a hashed
// table for many literals) and testing only the lines where one occurs. Used when no
// attempt can read past the line feed that ends its line; a line end after a dangling lead
// byte hands the rest of the file to the reference search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "linesearch/grep.h"
#include "linesearch/literal_search.h"
#include "linesearch/txtfile.h"
#include "regexp/search_interface.h"

class TGrepScanner {
public:
    // Reads the current expression of grep (which must outlive the scanner); the search
    // reads grep's Cancel, OnProcessMessages and ScanBlockSize.
    explicit TGrepScanner(const TGrep &grep);

    // The current expression cannot match across a line end.
    bool Applicable() const noexcept { return FApplicable; }

    // How a scan ended: at the end of the text, stopped by the sink, or handing the text from
    // a line that ends after a dangling lead byte on to the reference search.
    struct TEnd {
        bool Stopped = false;
        bool HandOver = false;
        std::int64_t LineBase = 0;        // the lines before where the reference search starts
        std::size_t From = 0;             // in place: where it starts in the text
        std::optional<TTxtSource> Rest;   // from a source: the bytes it reads
    };
    // Searches what source holds in blocks, handing each matching line to sink; raises
    // EGrepCancel, qv::EInOutError, ELineTooLong, and what sink raises.
    TEnd Run(TTxtSource source, const TGrepSink &sink);
    // Searches text[0, size) where it lies, as one block; text[size, size + TInPlaceText::kRoom)
    // is written. Lone CRs before the end (or From) are rewritten. clean says the caller has
    // found neither a zero byte nor a CR in it (nothing then looks again).
    TEnd RunInPlace(char *text, std::size_t size, bool clean, const TGrepSink &sink);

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
    // Readies the complete lines of text[0, len): lone CRs become line feeds. Returns where
    // they end, stopping before a line that ends after a dangling lead byte (dangling). lfCounts[k] is left holding the line feeds before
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
    void CheckCancel();

    // The steps of one block's scan.
    class TLineCounter;
    struct TBlockEnd {
        std::size_t Region = 0;  // the complete lines scanned end here
        std::size_t Stop = 0;    // where the reference search takes over, when Dangling
        bool Dangling = false;
        bool Stopped = false;
    };
    // Scans the complete lines of text[0, len) (len bytes held, slack readable after them;
    // clean: it holds neither a zero byte nor a CR); lineBase counts the lines before the
    // block and is moved on to Stop (or Region).
    TBlockEnd ScanBlock(char *text, std::size_t len, bool eof, bool clean, std::int64_t &lineBase,
                        const TGrepSink &sink);
    // Readies the block (it holds no CR) when dangling lead bytes matter only around hits;
    // returns where the lines searched now end.
    std::size_t ReadyForLocalDangling(char *text, std::size_t len, bool eof, bool &dangling) const;
    // Every line of text[0, region) tested; returns whether the sink said Stop.
    bool TestEveryLine(const char *text, std::size_t region, TLineCounter &lines, const TGrepSink &sink);
    // The lines where a literal occurs tested; a line that ends after a dangling lead byte,
    // or follows one, ends the scan there (stop, dangling) when localDangling.
    bool TestLinesAtHits(const char *text, std::size_t region, bool localDangling, TLineCounter &lines,
                         std::size_t &stop, bool &dangling, const TGrepSink &sink);
    // The first of the lines right before start (start included) that end after a dangling
    // lead byte, or start when the line before it does not.
    static std::size_t FirstOfDanglingRun(const char *text, std::size_t start);
    TGrepNext Report(const char *line, std::size_t size, std::int64_t lineNo, const TGrepSink &sink);

    const TGrep &FGrep;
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
    std::vector<std::size_t> FLfCounts;  // PrepareBlock's line-feed counts of the block

    // The attempts of a line walked as one automaton made as it is used: each set of DFA
    // states alive (state numbers plus one, ascending) gets a number, and its move on a
    // class, a start added, is kept once made, so that a character costs one table step.
    class TAttemptSets {
    public:
        static constexpr std::uint32_t kAccept = 0xFFFFFFFFu;  // a move reaches an accepting state
        static constexpr std::uint32_t kFull = 0xFFFFFFFEu;    // no room for another set
        static constexpr std::uint32_t kEmpty = 0;             // the set with no state
        // Forgets every set; the table and the initial state's number come from the DFA.
        // The sets, their members and moves take at most about cacheBytes (the budget's
        // on-demand cache); past it Step answers kFull.
        void Reset(const RE_DFATable_t *table, std::uint32_t start, std::size_t cacheBytes);
        // The set after `set` moves on class cls and a new attempt starts; steps counts the
        // states moved when the move had to be made.
        std::uint32_t Step(std::uint32_t set, std::size_t cls, std::size_t &steps) {
            const std::uint32_t to = FMoves[static_cast<std::size_t>(set) * FTable->Classes + cls];
            if (to != kUnknown) return to;
            return Make(set, cls, steps);
        }
        // Whether a member of set moves on cls to an accepting state (no new attempt).
        bool AcceptsOn(std::uint32_t set, std::size_t cls) const;
        bool Ready() const noexcept { return FTable != nullptr; }

    private:
        static constexpr std::uint32_t kUnknown = 0xFFFFFFFDu;
        std::uint32_t Make(std::uint32_t set, std::size_t cls, std::size_t &steps);
        std::uint32_t Intern(const std::vector<std::uint32_t> &members);

        const RE_DFATable_t *FTable = nullptr;
        std::uint32_t FStart = 0;
        std::size_t FMaxBytes = 0;
        std::size_t FBytes = 0;  // what the sets take, as counted against FMaxBytes
        std::vector<std::uint32_t> FMoves;       // by set and class
        std::vector<std::uint32_t> FMemberFrom;  // set k's members: FMembers[FMemberFrom[k], FMemberFrom[k + 1])
        std::vector<std::uint32_t> FMembers;
        std::unordered_map<std::string, std::uint32_t> FIndex;  // members' bytes to set
        std::vector<std::uint32_t> FScratch;
    };
    TAttemptSets FSets;
    bool LineMatchesBySets(const char *line, std::size_t size, bool &done);
};
