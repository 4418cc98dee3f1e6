// Block-wise reader of a CP932 text file for the line search: a base cursor (start of the
// current match attempt, with its line and line number) and a look-ahead cursor. Line ends
// read as one line feed, a zero byte as RE_NUL_WCHAR; the current line survives block reads. Text
// already in memory can be read where it lies, as one block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "regexp/chars.h"

// The file could not be opened; the message is the system's.
class EFileNotFound : public qv::EInOutError {
public:
    using qv::EInOutError::EInOutError;
};

// The base cursor passed the end of the file ("End Of File").
class EEndOfFile : public qv::EInOutError {
public:
    EEndOfFile() : qv::EInOutError("End Of File") {}
};

// The caller's cancel flag was found set ("CancelRequest").
class EGrepCancel : public qv::Exception {
public:
    EGrepCancel() : qv::Exception("CancelRequest") {}
};

// A line did not fit in memory: its 1-based number and the bytes of it held when more could
// not be had. A std::bad_alloc, so that callers that handle only that see no difference.
class ELineTooLong : public std::bad_alloc {
public:
    ELineTooLong(std::int64_t lineNo, std::size_t bytes) noexcept : LineNo(lineNo), Bytes(bytes) {}
    const char *what() const noexcept override { return "line too long for the memory available"; }

    std::int64_t LineNo;
    std::size_t Bytes;
};

// A line handed out: its bytes without the line end, and its 1-based number.
struct RE_LineInfo_t {
    std::string Line;
    std::int64_t LineNo = 0;
};

// Where the reader's bytes come from: a file opened for reading bytes (owned), optionally
// after bytes already taken from it.
class TTxtSource {
public:
    // Opens fileName read-only; raises EFileNotFound with the system's message.
    explicit TTxtSource(const std::string &fileName);
    // Reads prefix first, then the rest of file (taken over; may be null).
    TTxtSource(std::string prefix, std::FILE *file) noexcept;
    ~TTxtSource();
    TTxtSource(TTxtSource &&other) noexcept;
    TTxtSource &operator=(TTxtSource &&) = delete;
    TTxtSource(const TTxtSource &) = delete;

    // Reads up to size bytes, fewer only at the end; raises qv::EInOutError on failure.
    std::size_t Read(char *buf, std::size_t size);
    // Hands the file over (the caller closes it); the object then reads nothing more.
    std::FILE *Release() noexcept;
    const std::string &Name() const noexcept { return FName; }

private:
    std::size_t ReadFile(char *buf, std::size_t size);

    std::string FName;
    std::string FPrefix;
    std::size_t FPrefixPos = 0;
    std::FILE *FFile = nullptr;
};

// Dispatches pending window messages; set by the reader's owner (no-op when empty).
using TProcessMessages = std::function<void()>;

class TTxtFile {
public:
    static constexpr std::size_t DefaultBuffSize = 102400;
    static constexpr std::size_t TailMargin = 100;

    // Opens the file and reads its first block. EFileNotFound when it cannot be opened,
    // EEndOfFile when it is empty, EGrepCancel when the flag is found set.
    TTxtFile(const std::string &FileName, bool &CancelFlag,
             TProcessMessages processMessages = TProcessMessages(),
             std::size_t buffSize = DefaultBuffSize);
    // Reads from source as if it were a file whose lines before it numbered lineNo; the
    // first line of source is line lineNo + 1.
    TTxtFile(TTxtSource source, bool &CancelFlag, std::int64_t lineNo,
             TProcessMessages processMessages = TProcessMessages(),
             std::size_t buffSize = DefaultBuffSize);
    // The same, except that an empty source gives a reader already at its end (AtEnd())
    // instead of raising EEndOfFile.
    struct TEmptyAtEnd {};
    static constexpr TEmptyAtEnd EmptyAtEnd{};
    TTxtFile(TEmptyAtEnd, TTxtSource source, bool &CancelFlag, std::int64_t lineNo,
             TProcessMessages processMessages = TProcessMessages(),
             std::size_t buffSize = DefaultBuffSize);
    // Reads text[0, size) where it lies, as if it were a file whose lines before it numbered
    // lineNo: nothing is copied, whatever the length of a line. Lone CRs are rewritten in
    // the text as they are read, and the three bytes after it are written; the
    // caller puts them back (TInPlaceText). EEndOfFile when size is 0.
    TTxtFile(char *text, std::size_t size, bool &CancelFlag, std::int64_t lineNo,
             TProcessMessages processMessages = TProcessMessages());
    TTxtFile(const TTxtFile &) = delete;
    TTxtFile &operator=(const TTxtFile &) = delete;

    // The character at the base; moves the base past it and the look-ahead onto it.
    // EEndOfFile once the base has passed the last line, each time it is called.
    WChar_t AdvanceBase();
    // AdvanceBase without the exception: the character, or kEnd where AdvanceBase raises
    // EEndOfFile.
    static constexpr int kEnd = -1;
    int NextBase();
    // The same as a step: false, c untouched, at the end.
    bool StepBase(WChar_t &c) {
        const int next = NextBase();
        if (next == kEnd) return false;
        c = static_cast<WChar_t>(next);
        return true;
    }
    // Whether the base has passed the last line (StepBase answers false from then on).
    bool AtEnd() const noexcept { return FBaseAtEnd; }
    // One byte at the base; EEndOfFile as AdvanceBase.
    unsigned char IncPBase();
    // One byte, or one character, at the look-ahead; 0 once the file is exhausted.
    unsigned char GetChar();
    WChar_t GetWChar();
    // Moves the base to the line feed that ends its line; that line and its number.
    // EEndOfFile when the base has passed the last line.
    RE_LineInfo_t GetThisLine();
    // The same line without copying it where it lies in one piece of memory; else copied
    // into scratch. Valid until the reader moves on.
    std::string_view ThisLine(std::string &scratch);

    std::int64_t LineNo() const noexcept { return FLineNo; }
    const std::string &FileName() const noexcept { return FSource.Name(); }

private:
    // Reads the first block; an empty source leaves the reader at its end.
    void Start();
    // Moves the base to the line feed that ends its line.
    void ToLineEnd();
    // Reads the next block into buf; FReadCount is 0 when the source had no byte left.
    void BuffRead(char *buf);
    void CheckCancel();
    // The base stands on a zero byte after reading ch: a zero byte of the text, the next
    // block, or the end of the text (false, the reader then at its end).
    bool IncPBaseNullChar(unsigned char ch);
    void GetCharNullChar(unsigned char ch);
    // One byte at the base with its line-end handling (steps shared by IncPBase and
    // NextBase), or kEnd at the end; the look-ahead is not moved.
    int BaseByte();
    bool InCarryOver(const char *p) const noexcept;
    char *CarryBegin() noexcept { return &FCarryOver[0]; }
    char *CarryEnd() noexcept { return CarryBegin() + FCarryOver.size(); }
    char *BufferEnd() noexcept { return FBlock + FReadCount; }
    // Keeps the current line (from PLineHead) in CarryOver before the next block is read;
    // returns the offset in the new CarryOver of p, which lies in the line.
    std::size_t KeepLine(const char *p);
    void ClearCarryOver() noexcept;

    TTxtSource FSource;
    bool *FPCancel;
    TProcessMessages FProcessMessages;
    std::size_t FBuffSize;
    std::unique_ptr<char[]> FBuffer;
    char *FBlock = nullptr;    // the current block: FBuffer, or the caller's text
    bool FMoreBytes = false;   // the source holds bytes after the current block
    bool FHavePending = false; // one byte read ahead to learn whether more bytes follow
    char FPending = 0;
    char *FPBase = nullptr;
    char *FPLineHead = nullptr;
    char *FPScan = nullptr;
    std::int64_t FLineNo = 0;
    std::size_t FReadCount = 0;
    std::string FCarryOver;
    bool FBaseAtEnd = false;
};
