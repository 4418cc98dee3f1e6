// Line search of a CP932 text file: every line that holds a match of the expression is
// reported once, in file order, with its number. The line feed is the code of both line
// anchors, and the line feed before a line counts as one of its characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linesearch/inplace_text.h"
#include "linesearch/txtfile.h"
#include "regexp/regexp.h"

class TGrep;
class TGrepScanner;

// What a receiver of matching lines answers: search on, or end the search there.
enum class TGrepNext { GoOn, Stop };
// Receives each matching line in file order: its bytes without the line end (valid during the
// call only), its 1-based number, and the byte offset of its start in the text searched, or
// TGrep::kUnknownOffset where the reference search found it.
using TGrepSink = std::function<TGrepNext(std::string_view Line, std::int64_t LineNo, std::uint64_t Offset)>;
using TGrepOnMatch = std::function<void(TGrep &Sender, RE_LineInfo_t &LineInfo)>;
// A matching line lent rather than copied: its bytes without the line end (valid during the
// call only) and its 1-based number.
using TGrepOnMatchText = std::function<void(TGrep &Sender, std::string_view Line, std::int64_t LineNo)>;
using TGrepGrepProc = void (TGrep::*)(const std::string &FileName);

class TGrep : public TRegularExpression {
public:
    TGrep();
    ~TGrep() override;

    // Compiles (or reuses) str and binds Grep to GrepByStr for a plain string, else to
    // GrepByRegExp.
    void SetRegExp(const std::string &str) override;
    // Makes str the pattern as a plain string, the lines found being those of
    // SetRegExp(QuoteRegExp(str)) without the fuzzy and synonym dictionaries. Nothing is
    // compiled, so any length will do. Raises ERegExpParser for a lead byte at its end, as
    // QuoteRegExp does; the next SetRegExp leaves this mode.
    void SetLiteral(const std::string &str);
    // Whether the pattern was set by SetLiteral.
    bool IsLiteral() const noexcept { return FLiteral; }
    WChar_t GetLineHeadWChar() const override { return 0x0A; }
    WChar_t GetLineTailWChar() const override { return 0x0A; }

    // Searches the file with the current expression. Raises EFileNotFound, EGrepCancel,
    // qv::EInOutError on a read error, and whatever OnMatch raises. An empty file reports
    // nothing. Uses the block scanner where it gives the same lines (UseFastPath).
    void Grep(const std::string &FileName);
    // Searches text held in memory as Grep searches a file of these bytes (its lines numbered
    // from 1); the text is taken over.
    void GrepText(std::string text);
    // Searches what the stream holds from where it stands, as Grep searches a file; the
    // stream is taken over and closed.
    void GrepStream(std::FILE *stream);
    // Bytes the caller leaves writable after a text searched in place.
    static constexpr std::size_t kInPlaceRoom = TInPlaceText::kRoom;
    // Searches text[0, size) where it lies, as GrepText searches a copy of it, handing each
    // matching line to sink until it answers Stop (OnMatch and OnMatchText are not used).
    // Nothing of the text is copied: lone CRs are rewritten inside it during the
    // search and text[size, size + kInPlaceRoom) is used, all put back before it returns or
    // raises. Raises EGrepCancel, ELineTooLong, and whatever sink raises. A caller that has
    // made sure the text holds neither a zero byte nor a CR says so in clean: nothing then
    // looks for them again.
    void GrepInPlace(char *text, std::size_t size, const TGrepSink &sink, bool clean = false);
    // Whether the last search read some of the text with the reference search, which takes a
    // line feed after a dangling lead byte as its trail byte (the block scanner alone splits
    // lines at every line feed).
    bool ReferenceUsed() const noexcept { return FReferenceUsed; }
    // During OnMatchText or OnMatch: the byte offset of the line's start in the file or text,
    // or kUnknownOffset where the reference search found it.
    static constexpr std::uint64_t kUnknownOffset = ~std::uint64_t{0};
    std::uint64_t LineOffset() const noexcept { return FLineOffset; }
    // The two reference searches: a direct comparison from every character, and the DFA
    // restarted at every character, both over TTxtFile.
    void GrepByStr(const std::string &FileName);
    void GrepByRegExp(const std::string &FileName);

    // The pattern of GrepByStr as character codes (the zero that ends it excluded).
    std::vector<WChar_t> SimplePattern() const;
    // The searcher whose DFA states are made on demand, or null when the whole DFA is built.
    TRE_LazySearcher *OnDemandSearcher() const { return CurrentSearcher(); }
    // The searcher that reads a line backwards from its end, or null when the expression's
    // matches do not all end at a line end.
    TRE_TailScanner *LineTailSearcher() const { return CurrentTailScanner(); }

    // Adds a synonym dictionary file for UseSynonymDic (ESynonymDicError on a bad one).
    void AddSynonymDicFile(const std::string &fileName);
    // The expression that matches str literally.
    static std::string QuoteRegExp(const std::string &str);

    // Byte spans [first, second) of the leftmost-longest matches inside one line, for
    // showing them; a match made of the line's line feeds alone is left out.
    std::vector<std::pair<std::size_t, std::size_t>> MatchSpans(const std::string &line) const;
    // The same spans handed to each in order, with no storage per character or per span.
    void MatchSpans(std::string_view line, const std::function<void(std::size_t, std::size_t)> &each) const;
    // The spans of the leftmost matches that accept takes, each the longest it takes at its
    // start (grep -w: the longest match with no word character on either side, else a shorter
    // one, else the next start); accept(from, to) sees every match the expression makes.
    void MatchSpans(std::string_view line, const std::function<void(std::size_t, std::size_t)> &each,
                    const std::function<bool(std::size_t, std::size_t)> &accept) const;

    TGrepOnMatch OnMatch;
    // Called instead of OnMatch when set; a search runs when either is set.
    TGrepOnMatchText OnMatchText;
    bool Cancel = false;
    // Dispatches pending window messages before each cancel check (set by the owner).
    TProcessMessages OnProcessMessages;
    // Use the block scanner when the expression allows it; false forces the reference searches.
    bool UseFastPath = true;
    // Block size of the reader (bytes), and of the block scanner's reads.
    std::size_t BlockSize = TTxtFile::DefaultBuffSize;
    std::size_t ScanBlockSize = std::size_t{128} << 10;
    // Whether the lines handed to a sink are numbered; without, their LineNo is 0 where the
    // block scanner found them, and it counts no lines (for callers that only count or test).
    bool NumberLines = true;

private:
    TGrepScanner &Scanner();
    // The reference search of the current expression over an open reader.
    void Reference(TTxtFile &file, const TGrepSink &sink);
    void Search(TTxtSource source);
    void ReferenceByStr(TTxtFile &file, const TGrepSink &sink);
    void ReferenceByRegExp(TTxtFile &file, const TGrepSink &sink);
    bool HasMatchHandler() const noexcept { return OnMatch || OnMatchText; }
    // The sink that hands each line to OnMatchText or OnMatch and always goes on.
    TGrepSink HandlerSink();

    TGrepGrepProc FGrep = nullptr;
    bool FLiteral = false;
    bool FReferenceUsed = false;
    std::uint64_t FLineOffset = kUnknownOffset;
    std::vector<WChar_t> FLiteralCodes;
    // The block scanner of the current expression, made by the first search after SetRegExp.
    std::unique_ptr<TGrepScanner> FScanner;
};
