// Block-wise reader of a CP932 text file with a base and a look-ahead cursor.
#include "linesearch/txtfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>


namespace {

constexpr char LF = 0x0A;
constexpr char CR = 0x0D;

}  // namespace

// ---- TTxtSource -----------------------------------------------------------------------

TTxtSource::TTxtSource(const std::string &fileName) : FName(fileName) {
    FFile = std::fopen(fileName.c_str(), "rb");
    if (FFile == nullptr) throw EFileNotFound(std::strerror(errno));
}

TTxtSource::TTxtSource(std::string prefix, std::FILE *file) noexcept : FPrefix(std::move(prefix)), FFile(file) {}

TTxtSource::TTxtSource(TTxtSource &&other) noexcept
    : FName(std::move(other.FName)),
      FPrefix(std::move(other.FPrefix)),
      FPrefixPos(other.FPrefixPos),
      FFile(other.FFile) {
    other.FFile = nullptr;
}

TTxtSource::~TTxtSource() {
    if (FFile != nullptr) std::fclose(FFile);
}

std::FILE *TTxtSource::Release() noexcept {
    std::FILE *file = FFile;
    FFile = nullptr;
    return file;
}

std::size_t TTxtSource::ReadFile(char *buf, std::size_t size) {
    std::size_t got = 0;
    while (got < size && FFile != nullptr) {
        const std::size_t n = std::fread(buf + got, 1, size - got, FFile);
        got += n;
        if (n > 0) continue;
        if (std::ferror(FFile)) throw qv::EInOutError(std::strerror(errno));
        break;
    }
    return got;
}

std::size_t TTxtSource::Read(char *buf, std::size_t size) {
    std::size_t got = 0;
    if (FPrefixPos < FPrefix.size()) {
        got = std::min(size, FPrefix.size() - FPrefixPos);
        std::memcpy(buf, FPrefix.data() + FPrefixPos, got);
        FPrefixPos += got;
        if (FPrefixPos == FPrefix.size()) std::string().swap(FPrefix), FPrefixPos = 0;
    }
    return got + ReadFile(buf + got, size - got);
}

// ---- TTxtFile -------------------------------------------------------------------------

TTxtFile::TTxtFile(const std::string &FileName, bool &CancelFlag, TProcessMessages processMessages,
                   std::size_t buffSize)
    : TTxtFile(TTxtSource(FileName), CancelFlag, 0, std::move(processMessages), buffSize) {}

TTxtFile::TTxtFile(TTxtSource source, bool &CancelFlag, std::int64_t lineNo,
                   TProcessMessages processMessages, std::size_t buffSize)
    : TTxtFile(EmptyAtEnd, std::move(source), CancelFlag, lineNo, std::move(processMessages), buffSize) {
    if (FBaseAtEnd) throw EEndOfFile();
}

TTxtFile::TTxtFile(TEmptyAtEnd, TTxtSource source, bool &CancelFlag, std::int64_t lineNo,
                   TProcessMessages processMessages, std::size_t buffSize)
    : FSource(std::move(source)), FPCancel(&CancelFlag), FProcessMessages(std::move(processMessages)),
      FBuffSize(std::max<std::size_t>(buffSize, 1)) {
    Start();
    FLineNo = lineNo;
}

TTxtFile::TTxtFile(char *text, std::size_t size, bool &CancelFlag, std::int64_t lineNo,
                   TProcessMessages processMessages)
    : FSource(std::string(), nullptr), FPCancel(&CancelFlag), FProcessMessages(std::move(processMessages)),
      FBuffSize(std::max<std::size_t>(size, 1)) {
    if (size == 0) throw EEndOfFile();
    // One block, the text itself; the line feed before the first line stands in CarryOver,
    // from where the cursors move on to the block as they do after a block read.
    FBlock = text;
    FReadCount = size;
    if (text[size - 1] == LF) {
        text[size] = text[size + 1] = 0;
    } else {
        text[size] = LF;
        ++FReadCount;
        text[size + 1] = text[size + 2] = 0;
    }
    FCarryOver.assign(1, LF);
    FPBase = FPLineHead = FPScan = CarryBegin();
    FLineNo = lineNo;
    CheckCancel();
}

void TTxtFile::Start() {
    // Room for the leading line feed, a block, the appended line feed and two end marks.
    FBuffer.reset(new char[FBuffSize + TailMargin]());
    FBlock = FBuffer.get();
    FBlock[0] = LF;
    BuffRead(FBlock + 1);
    FLineNo = 0;
    if (FReadCount == 0) {
        // Both cursors on the end mark, as after the last line.
        FPBase = FPLineHead = FPScan = FBlock + 1;
        FBaseAtEnd = true;
        return;
    }
    ++FReadCount;
    FPBase = FPLineHead = FPScan = FBlock;
}

void TTxtFile::CheckCancel() {
    if (FProcessMessages) FProcessMessages();
    if (*FPCancel) throw EGrepCancel();
}

void TTxtFile::BuffRead(char *buf) {
    std::size_t n = 0;
    if (FHavePending) {
        buf[n++] = FPending;
        FHavePending = false;
    }
    n += FSource.Read(buf + n, FBuffSize - n);
    FReadCount = n;
    if (n == 0) return;
    // One byte beyond the block tells whether the file goes on.
    FMoreBytes = n == FBuffSize && FSource.Read(&FPending, 1) == 1;
    FHavePending = FMoreBytes;
    if (FMoreBytes) {
        buf[n] = 0;
    } else if (buf[n - 1] == LF) {
        buf[n] = buf[n + 1] = 0;
    } else {
        buf[n] = LF;
        ++FReadCount;
        buf[n + 1] = buf[n + 2] = 0;
    }
    CheckCancel();
}

bool TTxtFile::InCarryOver(const char *p) const noexcept {
    const char *b = FCarryOver.data();
    return !FCarryOver.empty() && !std::less<const char *>()(p, b) &&
           !std::less<const char *>()(b + FCarryOver.size(), p);
}

void TTxtFile::ClearCarryOver() noexcept {
    // A long line's storage is given back rather than kept for the rest of the file.
    if (FCarryOver.capacity() > 4 * FBuffSize) std::string().swap(FCarryOver);
    else FCarryOver.clear();
}

std::size_t TTxtFile::KeepLine(const char *p) {
    // Offsets in the text that CarryOver followed by the block forms.
    auto offset = [this](const char *q) -> std::size_t {
        if (InCarryOver(q)) return static_cast<std::size_t>(q - FCarryOver.data());
        return FCarryOver.size() + static_cast<std::size_t>(q - FBlock);
    };
    const char *blockStart = FBlock;
    const char *blockEnd = blockStart + FReadCount;
    std::size_t pOff;
    try {
        if (InCarryOver(FPLineHead)) {
            const std::size_t headOff = offset(FPLineHead);
            pOff = offset(p);
            FCarryOver.append(blockStart, blockEnd);
            FPLineHead = CarryBegin() + headOff;
        } else {
            pOff = static_cast<std::size_t>(p - FPLineHead);
            FCarryOver.assign(static_cast<const char *>(FPLineHead), blockEnd);
            FPLineHead = CarryBegin();
        }
    } catch (const std::bad_alloc &) {
        throw ELineTooLong(FLineNo, FCarryOver.size() + static_cast<std::size_t>(blockEnd - blockStart));
    }
    return pOff;
}

bool TTxtFile::IncPBaseNullChar(unsigned char ch) {
    // A zero byte of the text is read as it is (NextBase makes it RE_NUL_WCHAR).
    if (InCarryOver(FPBase)) {
        if (FPBase == CarryEnd()) FPBase = FBlock;
        return true;
    }
    if (FPBase < BufferEnd()) return true;
    if (!FMoreBytes) {
        if (ch == 0) --FPBase;
        FBaseAtEnd = true;
        FPScan = FPBase;  // the look-ahead is exhausted too
        return false;
    }
    // The byte held back from the last read makes this block at least one byte long.
    KeepLine(FPBase);
    BuffRead(FBlock);
    FPBase = FBlock;
    return true;
}

int TTxtFile::BaseByte() {
    if (FBaseAtEnd) return kEnd;
    const unsigned char ch = static_cast<unsigned char>(*FPBase++);
    if (*FPBase == 0 && !IncPBaseNullChar(ch)) return kEnd;
    if (ch == LF) {
        if (!InCarryOver(FPBase)) ClearCarryOver();
        FPLineHead = FPBase;
        ++FLineNo;
    }
    if (*FPBase == CR) {
        char *cr = FPBase++;
        if (*FPBase == 0 && !IncPBaseNullChar(CR)) return kEnd;
        if (*FPBase != LF) {
            // A lone CR ends a line as LF does. If it ended the previous block, the line
            // (with the CR) now lives at the end of CarryOver.
            if (FPBase == FBlock && !FCarryOver.empty()) cr = CarryEnd() - 1;
            FPBase = cr;
            *FPBase = LF;
        }
    }
    return ch;
}

unsigned char TTxtFile::IncPBase() {
    const int ch = BaseByte();
    if (ch == kEnd) throw EEndOfFile();
    FPScan = FPBase;
    return static_cast<unsigned char>(ch);
}

int TTxtFile::NextBase() {
    int c = BaseByte();
    if (c == kEnd) return kEnd;
    if (IsCP932LeadByte(static_cast<unsigned char>(c))) {
        const int trail = BaseByte();
        if (trail == kEnd) return kEnd;
        c = c * 256 + trail;
    } else if (c == 0) {
        c = RE_NUL_WCHAR;  // BaseByte reads zero only from the text (kEnd past it)
    }
    FPScan = FPBase;
    return c;
}

WChar_t TTxtFile::AdvanceBase() {
    const int c = NextBase();
    if (c == kEnd) throw EEndOfFile();
    return static_cast<WChar_t>(c);
}

void TTxtFile::GetCharNullChar(unsigned char ch) {
    if (InCarryOver(FPScan)) {
        if (FPScan == CarryEnd()) FPScan = FBlock;
        return;
    }
    if (FPScan < BufferEnd()) return;
    if (!FMoreBytes) {
        if (ch == 0) --FPScan;
        return;
    }
    // The base and its line stay readable: both move into CarryOver.
    const std::size_t baseOff = KeepLine(FPBase);
    FPBase = CarryBegin() + baseOff;
    BuffRead(FBlock);
    FPScan = FBlock;
}

unsigned char TTxtFile::GetChar() {
    unsigned char ch = static_cast<unsigned char>(*FPScan++);
    if (*FPScan == 0) GetCharNullChar(ch);
    if (ch == CR) {
        if (*FPScan == LF) {
            ++FPScan;
            if (*FPScan == 0) GetCharNullChar(LF);
        } else {
            char *cr = FPScan - 1;
            if (FPScan == FBlock && !FCarryOver.empty()) cr = CarryEnd() - 1;
            *cr = LF;
        }
        ch = LF;
    }
    return ch;
}

WChar_t TTxtFile::GetWChar() {
    // A zero byte of the text, told from the end marks that GetChar reads once the text is
    // exhausted (the look-ahead never rests on the end of CarryOver).
    const bool textZero = *FPScan == 0 && (InCarryOver(FPScan) || FPScan < BufferEnd());
    const unsigned char ch = GetChar();
    if (textZero) return RE_NUL_WCHAR;
    if (!IsCP932LeadByte(ch)) return ch;
    const unsigned char trail = static_cast<unsigned char>(*FPScan++);
    if (*FPScan == 0) GetCharNullChar(trail);
    return static_cast<WChar_t>(ch * 256 + trail);
}

void TTxtFile::ToLineEnd() {
    CheckCancel();
    while (*FPBase != LF) IncPBase();
}

std::string_view TTxtFile::ThisLine(std::string &scratch) {
    ToLineEnd();
    std::string_view line;
    if (InCarryOver(FPLineHead) && !InCarryOver(FPBase)) {
        try {
            scratch.reserve(static_cast<std::size_t>(CarryEnd() - FPLineHead) + static_cast<std::size_t>(FPBase - FBlock));
            scratch.assign(FPLineHead, CarryEnd());
            scratch.append(FBlock, FPBase);
        } catch (const std::bad_alloc &) {
            throw ELineTooLong(FLineNo, FCarryOver.size());
        }
        line = scratch;
    } else {
        line = std::string_view(FPLineHead, static_cast<std::size_t>(FPBase - FPLineHead));
    }
    while (!line.empty() && (line.back() == LF || line.back() == CR)) line.remove_suffix(1);
    return line;
}

RE_LineInfo_t TTxtFile::GetThisLine() {
    ToLineEnd();
    RE_LineInfo_t info;
    const bool split = InCarryOver(FPLineHead) && !InCarryOver(FPBase);
    try {
        if (split) {
            info.Line.reserve(static_cast<std::size_t>(CarryEnd() - FPLineHead) +
                              static_cast<std::size_t>(FPBase - FBlock));
            info.Line.assign(FPLineHead, CarryEnd());
            info.Line.append(FBlock, FPBase);
        } else {
            info.Line.assign(FPLineHead, FPBase);
        }
    } catch (const std::bad_alloc &) {
        throw ELineTooLong(FLineNo, split ? FCarryOver.size() : static_cast<std::size_t>(FPBase - FPLineHead));
    }
    while (!info.Line.empty() && (info.Line.back() == LF || info.Line.back() == CR)) info.Line.pop_back();
    info.LineNo = FLineNo;
    return info;
}
