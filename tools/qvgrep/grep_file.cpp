// One file's search: the file is read in pieces of whole lines; the engine finds the lines of
// each piece that hold a match, and the lines are then walked in order for what is printed.
#include "grep_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef O_BINARY
#define O_BINARY 0
#endif
#include <string_view>

#include "grep_messages.h"
#include "linesearch/byte_scan.h"
#include "message_language.h"
#include "pattern_syntax.h"
#include "text/cp932.h"

// 32-byte vectors never cross a call: the functions that use them are inlined into the ones
// built for AVX2.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv::grep_command {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;  // bytes read at a time
// A file turns binary with the block of these bytes (counted from where reading starts) that
// holds its first zero byte, the block of the library's reader, as GNU grep turns with the
// buffer of 96 KiB it reads.
constexpr std::uint64_t kBinaryBlock = TTxtFile::DefaultBuffSize;
constexpr long long kNoLimit = -1;

bool IsLead(unsigned char b) { return cp932::IsLeadByte(b); }
bool IsTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// What each byte value is at the start of a character: a character of its own, the lead byte
// of a row where characters are defined, or neither; and whether it can follow a lead byte.
struct ByteKinds {
    enum : unsigned char { Single, Lead, Bad };
    unsigned char start[256];
    bool trail[256];
    ByteKinds()
    {
        for (unsigned c = 0; c < 256; ++c) {
            const bool undefinedRow = c == 0x85 || c == 0x86 || c == 0xEB || c == 0xEC || c == 0xEF;
            start[c] = c < 0x80 || (c >= 0xA1 && c <= 0xDF) ? Single
                       : IsLead(static_cast<unsigned char>(c)) && !undefinedRow ? Lead
                                                                                : Bad;
            trail[c] = IsTrail(static_cast<unsigned char>(c));
        }
    }
};
const ByteKinds kByteKinds;

// Whether bytes hold a sequence that is not CP932 text: a lead byte without its trail byte,
// a byte that no character starts with, or a code of a row where no character is defined.
bool HasEncodingErrors(const char* p, std::size_t n)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n;) {
        std::uint64_t eight;
        if (i + 8 <= n && (std::memcpy(&eight, b + i, 8), (eight & 0x8080808080808080ull) == 0)) {
            i += 8;  // ASCII
            continue;
        }
        const unsigned char kind = kByteKinds.start[b[i]];
        if (kind == ByteKinds::Single) {
            ++i;
        } else if (kind == ByteKinds::Lead && i + 1 < n && kByteKinds.trail[b[i + 1]]) {
            i += 2;
        } else {
            return true;
        }
    }
    return false;
}

// The code of the CP932 character at p[i] (i before `end`) and its length.
unsigned CodeAt(const char* p, std::size_t i, std::size_t end, std::size_t& length)
{
    const char* q = p + i;
    const unsigned code = cp932::ReadChar(q, p + end);
    length = static_cast<std::size_t>(q - (p + i));
    return code;
}

// Positions of lead-byte values right before a line feed in s[0, n), W bytes at a time; returns
// where the vectors stopped.
template <class V>
[[gnu::always_inline]] inline std::size_t LeadsBeforeLF(const char* s, std::size_t n, std::vector<std::size_t>& out)
{
    using namespace grep_bytes;
    constexpr std::size_t W = sizeof(V);
    const V lf = SplatV<V>('\n');
    std::size_t i = 0;
    for (; i + W + 1 <= n; i += W) {
        const V m = LeadMaskV(LoadV<V>(s + i)) & reinterpret_cast<V>(LoadV<V>(s + i + 1) == lf);
        if (!AnyV(m)) continue;
        for (std::uint32_t bits = BitsV(m); bits != 0; bits &= bits - 1) out.push_back(i + __builtin_ctz(bits));
    }
    return i;
}

std::size_t LeadsBeforeLFSSE2(const char* s, std::size_t n, std::vector<std::size_t>& out)
{
    return LeadsBeforeLF<grep_bytes::V16>(s, n, out);
}

__attribute__((target("avx2"))) std::size_t LeadsBeforeLFAVX2(const char* s, std::size_t n, std::vector<std::size_t>& out)
{
    return LeadsBeforeLF<grep_bytes::V32>(s, n, out);
}

// Whole lines p[0, n) readied for the engine in place, and restored when the object goes: a
// line ends at LF only, as in grep, where the engine would also end one at a lone CR, and would
// take the line feed (or the CR before it) as the trail byte of a lead byte that ends a line. A
// lone CR becomes a space and such a lead byte 0x80, a byte that no character starts with.
class EngineText {
public:
    EngineText(char* s, std::size_t n, std::vector<std::size_t>& leads, std::vector<std::size_t>& crs)
        : s_(s), leads_(leads), crs_(crs)
    {
        bool crlf = false;
        crs.clear();
        leads.clear();
        for (char* c = s; (c = static_cast<char*>(std::memchr(c, '\r', static_cast<std::size_t>(s + n - c)))); ++c) {
            if (c + 1 == s + n || c[1] != '\n') crs.push_back(static_cast<std::size_t>(c - s));
            else crlf = true;
        }
        for (const std::size_t at : crs) s[at] = ' ';
        std::size_t i = grep_bytes::CpuHasAVX2() ? LeadsBeforeLFAVX2(s, n, leads) : LeadsBeforeLFSSE2(s, n, leads);
        for (; i < n; ++i)
            if (IsLead(static_cast<unsigned char>(s[i])) && (i + 1 == n || s[i + 1] == '\n')) leads.push_back(i);
        if (crlf) {
            for (const char* c = s; (c = static_cast<const char*>(std::memchr(c, '\r', static_cast<std::size_t>(s + n - c)))); ++c)
                if (c > s && c[1] == '\n' && IsLead(static_cast<unsigned char>(c[-1])))
                    leads.push_back(static_cast<std::size_t>(c - s) - 1);
        }
        std::size_t kept = 0;
        for (const std::size_t j : leads)
            if (!grep_bytes::AtCharStart(s, 0, j + 1)) leads[kept++] = j;
        leads.resize(kept);
        original_.clear();
        for (const std::size_t j : leads) {
            original_.push_back(s[j]);
            s[j] = '\x80';
        }
    }
    ~EngineText()
    {
        for (const std::size_t at : crs_) s_[at] = '\r';
        for (std::size_t k = 0; k < leads_.size(); ++k) s_[leads_[k]] = original_[k];
    }
    EngineText(const EngineText&) = delete;
    EngineText& operator=(const EngineText&) = delete;

private:
    char* s_;
    std::vector<std::size_t>& leads_;
    std::vector<std::size_t>& crs_;
    std::string original_;
};

// Line feeds in s[0, n), W bytes at a time; cr tells whether a CR was seen.
template <class V>
[[gnu::always_inline]] inline std::size_t CountLF(const char* s, std::size_t n, bool& cr)
{
    using namespace grep_bytes;
    constexpr std::size_t W = sizeof(V);
    std::size_t count = 0, i = 0;
    V crs{};
    while (i + W <= n) {  // byte counters, emptied before they overflow
        V acc{};
        for (int k = 0; k < 255 && i + W <= n; ++k, i += W) {
            const V v = LoadV<V>(s + i);
            acc -= reinterpret_cast<V>(v == SplatV<V>('\n'));
            crs |= reinterpret_cast<V>(v == SplatV<V>('\r'));
        }
        for (std::size_t k = 0; k < W; ++k) count += acc[k];
    }
    cr = AnyV(crs);
    for (; i < n; ++i) {
        count += s[i] == '\n';
        cr = cr || s[i] == '\r';
    }
    return count;
}

std::size_t CountLFSSE2(const char* s, std::size_t n, bool& cr) { return CountLF<grep_bytes::V16>(s, n, cr); }
__attribute__((target("avx2"))) std::size_t CountLFAVX2(const char* s, std::size_t n, bool& cr)
{
    return CountLF<grep_bytes::V32>(s, n, cr);
}

// Whether s[0, n) holds a zero byte (zero) and a CR (cr), in one pass that ends once both are seen.
template <class V>
[[gnu::always_inline]] inline void ZeroAndCR(const char* s, std::size_t n, bool& zero, bool& cr)
{
    using namespace grep_bytes;
    constexpr std::size_t W = sizeof(V);
    zero = cr = false;
    std::size_t i = 0;
    for (; i + 4 * W <= n && !(zero && cr); i += 4 * W) {
        V zeros{}, crs{};
        for (std::size_t k = 0; k < 4 * W; k += W) {
            const V v = LoadV<V>(s + i + k);
            zeros |= reinterpret_cast<V>(v == SplatV<V>(0));
            crs |= reinterpret_cast<V>(v == SplatV<V>('\r'));
        }
        zero = zero || AnyV(zeros);
        cr = cr || AnyV(crs);
    }
    for (; i < n && !(zero && cr); ++i) {
        zero = zero || s[i] == 0;
        cr = cr || s[i] == '\r';
    }
}

void ZeroAndCRSSE2(const char* s, std::size_t n, bool& zero, bool& cr) { ZeroAndCR<grep_bytes::V16>(s, n, zero, cr); }
__attribute__((target("avx2"))) void ZeroAndCRAVX2(const char* s, std::size_t n, bool& zero, bool& cr)
{
    ZeroAndCR<grep_bytes::V32>(s, n, zero, cr);
}

// The last byte c in p[0, n), or null (memrchr, which not every system has).
const void* LastOf(const char* p, int c, std::size_t n)
{
    while (n > 0)
        if (p[--n] == static_cast<char>(c)) return p + n;
    return nullptr;
}

// --any-line-end: the bytes p[from, to) just read, rewritten in place so that lines end as the
// library's text reader ends them: a CR alone becomes a line feed (the CR of CR LF stays, and is
// not printed) and a zero byte a space. A CR last of all stays as it is until what follows it is
// read, or the end is reached; the one left so before `from` is settled here.
void ReadAnyLineEnd(char* p, std::size_t from, std::size_t to, bool eof)
{
    if (from > 0 && p[from - 1] == '\r' && (from < to ? p[from] != '\n' : eof)) p[from - 1] = '\n';
    for (char* z = p + from; (z = static_cast<char*>(std::memchr(z, 0, static_cast<std::size_t>(p + to - z))));) *z++ = ' ';
    for (char* c = p + from; (c = static_cast<char*>(std::memchr(c, '\r', static_cast<std::size_t>(p + to - c)))); ++c)
        if (c + 1 < p + to ? c[1] != '\n' : eof) *c = '\n';
}

bool HasLoneCR(const char* s, std::size_t n)
{
    for (const char* c = s; (c = static_cast<const char*>(std::memchr(c, '\r', static_cast<std::size_t>(s + n - c)))); ++c)
        if (c + 1 == s + n || c[1] != '\n') return true;
    return false;
}

// The position after the `lines`-th line feed from s[pos] on (there are that many before end):
// whole stretches are counted 4 KB at a time, the last lines found one by one.
std::size_t SkipLines(const char* s, std::size_t pos, std::size_t end, std::int64_t lines)
{
    constexpr std::size_t kStretch = 4096;
    while (lines > 0) {
        if (end - pos > kStretch) {
            bool cr = false;
            const std::size_t lf =
                grep_bytes::CpuHasAVX2() ? CountLFAVX2(s + pos, kStretch, cr) : CountLFSSE2(s + pos, kStretch, cr);
            if (static_cast<std::int64_t>(lf) < lines) {
                lines -= static_cast<std::int64_t>(lf);
                pos += kStretch;
                continue;
            }
        }
        pos = static_cast<std::size_t>(static_cast<const char*>(std::memchr(s + pos, '\n', end - pos)) - s) + 1;
        --lines;
    }
    return pos;
}

// The lines of p[0, n) (the last may lack its LF); cr tells whether a CR was seen.
std::int64_t CountLines(const char* p, std::size_t n, bool& cr)
{
    cr = false;
    if (n == 0) return 0;
    const std::size_t lf = grep_bytes::CpuHasAVX2() ? CountLFAVX2(p, n, cr) : CountLFSSE2(p, n, cr);
    return static_cast<std::int64_t>(lf) + (p[n - 1] != '\n' ? 1 : 0);
}

}  // namespace

FileSearcher::FileSearcher(const Options& o, const Pattern& pattern, bool color)
    : o_(o), pattern_(pattern), color_(color)
{
    toUtf8_.ReplaceInvalid("\xEF\xBF\xBD");
    const GrepColors& c = o.colors;
    const auto sgr = [&c](const std::string& color) { return Sgr{c.Start(color), c.End(color)}; };
    selectedMatch_ = sgr(c.selectedMatch);
    contextMatch_ = sgr(c.contextMatch);
    selectedLine_ = sgr(c.selectedLine);
    contextLine_ = sgr(c.contextLine);
    fileName_ = sgr(c.fileName);
    lineNumber_ = sgr(c.lineNumber);
    byteOffset_ = sgr(c.byteOffset);
    separator_ = sgr(c.separator);
    // Every line selected: the searcher is only for showing the matches of the patterns
    // that have some.
    if (pattern.selectAll && pattern.text.empty()) return;
    grep_ = std::make_unique<TGrep>();
    grep_->UseFastPath = !o.reference;
    if (!o.synonyms.empty()) {
        grep_->AddSynonymDicFile(o.synonyms);
        grep_->SetUseSynonymDic(true);
    }
    if (o.fuzzy) grep_->SetUseFuzzyCharDic(true);
    if (pattern.literal) grep_->SetLiteral(pattern.text);
    else grep_->SetRegExp(pattern.text);
    if ((o.onlyMatching || color) && (o.wordRegexp || o.lineRegexp)) {
        // The matches shown are those of the patterns themselves, kept where they stand as
        // whole words (or as the whole line).
        spans_ = std::make_unique<TGrep>();
        if (!o.synonyms.empty()) {
            spans_->AddSynonymDicFile(o.synonyms);
            spans_->SetUseSynonymDic(true);
        }
        if (o.fuzzy) spans_->SetUseFuzzyCharDic(true);
        if (pattern.spanText.empty()) spans_.reset();
        else if (pattern.spanLiteral) spans_->SetLiteral(pattern.spanText);
        else spans_->SetRegExp(pattern.spanText);
    }
}

FileSearcher::~FileSearcher() = default;

// The state of one file's search.
class FileSearcher::Run {
public:
    Run(FileSearcher& s, const std::string& label, bool showName, bool separatorFirst, std::ostream& out,
        std::ostream& err)
        : s_(s), o_(s.o_), label_(label), showName_(showName), separatorFirst_(separatorFirst), out_(s.out_), err_(err)
    {
        out_.Bind(&out);
        outQuiet_ = o_.count || o_.filesWithMatches || o_.filesWithoutMatch || o_.quiet;
        doneOnMatch_ = o_.filesWithMatches || o_.filesWithoutMatch || o_.quiet;
        outQuiet0_ = outQuiet_;
        const long long after = o_.after >= 0 ? o_.after : o_.context;
        const long long before = o_.before >= 0 ? o_.before : o_.context;
        // Under -o the context lines are passed over as GNU grep does, printing nothing (their
        // matches under -v), but they still join groups, and "--" still stands between groups.
        contextGiven_ = after >= 0 || before >= 0;
        after_ = std::max(after, 0LL);
        before_ = std::max(before, 0LL);
    }

    ~Run() { out_.Bind(nullptr); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    FileResult Search(const std::string& path);
    // The search of a descriptor already open, read from where it stands and left open.
    FileResult Search(int fd, bool standardInput);

private:
    void Region(std::size_t start, std::size_t end);
    void SearchFailed();
    void Walk(std::size_t start, std::size_t end, std::int64_t lines);
    // The engine's search of whole lines, which fills hits_ with up to `need` lines.
    void Search(char* text, std::size_t size, std::size_t need);
    // Fills hits_ with up to `need` lines of buf_[start, end) that hold a match, as grep splits
    // lines (at LF only).
    void FindHits(std::size_t start, std::size_t end, std::size_t need, bool mayHoldCR = true);
    // For -c, -l, -q and a plain string: how many bytes a match takes, or 0 when a line must
    // be held whole.
    std::size_t StreamedMatchBytes() const;
    // The unfinished line at buf_[start, len) searched as far as it is known: true when a
    // match lies there; else the bytes no match can still start in are let go (len moves).
    bool SearchLineSoFar(std::size_t start, std::size_t& len, std::size_t matchBytes);
    void Select(std::size_t pos, std::size_t end, std::int64_t lineNo);
    bool PrintLine(std::size_t pos, std::size_t end, std::int64_t lineNo, char sep);
    // A context line, as a line or (-o) as the matches it holds.
    bool PrintContext(std::size_t pos, std::size_t end, std::int64_t lineNo)
    {
        return o_.onlyMatching ? PrintMatches(pos, end, lineNo, '-') : PrintLine(pos, end, lineNo, '-');
    }
    // -o: the matches of a selected line (sep ':') or of a context line (sep '-'); as in GNU
    // grep, those of the lines that hold a match, which under -v are the context lines.
    bool PrintMatches(std::size_t pos, std::size_t end, std::int64_t lineNo, char sep);
    // The file name, line number and byte offset asked for before `length` bytes of text.
    void Prefix(std::int64_t lineNo, std::uint64_t offset, char sep, std::size_t length);
    // Writes a line's bytes (CP932, or UTF-8 when the file is read as UTF-8) in the output's encoding.
    void Write(std::string_view text);
    void Paint(const Sgr& color, std::string_view text);
    // Whether bytes to print are not text of the file's encoding (the file is then binary).
    bool BadText(std::string_view text) const
    {
        return o_.binaryFiles != "text" && (utf8_ ? !IsUtf8Text(text.data(), text.size())
                                                  : HasEncodingErrors(text.data(), text.size()));
    }
    // The spans of the matches inside a line (its CR excluded), as they are shown; of a UTF-8
    // file's line, found in its CP932 form and given as positions in the line.
    void Spans(std::string_view line, const std::function<void(std::size_t, std::size_t)>& each);
    void CodeSpans(std::string_view line, const std::function<void(std::size_t, std::size_t)>& each);
    void Error(const std::string& message);
    std::uint64_t Offset(std::size_t pos) const { return base_ + pos; }

    FileSearcher& s_;
    const Options& o_;
    const std::string& label_;
    bool showName_, separatorFirst_;
    OutBuffer& out_;
    std::ostream& err_;
    FileResult result_;

    bool outQuiet_, outQuiet0_, doneOnMatch_;
    bool contextGiven_;
    long long after_, before_;
    bool stop_ = false;
    bool skipLine_ = false;        // the unfinished line is selected: its bytes are let go
    bool lastPiece_ = false;       // the piece being searched ends the file
    bool binary_ = false;          // a zero byte was seen
    long long selectedAsText_ = 0; // the lines selected before the file turned binary
    bool crRead_ = false;          // a CR was read
    bool zeroRead_ = false;        // a zero byte was read
    bool encodingError_ = false;   // a line to print was not CP932 text
    bool utf8_ = false;            // the file is read as UTF-8
    bool firstBlock_ = true;       // nothing is read yet
    long long selected_ = 0;
    long long pendingAfter_ = 0;
    bool maxReached_ = false;
    std::uint64_t afterLastSelected_ = 0;  // the file offset after the last selected line
    bool printedAny_ = false;
    std::uint64_t lastPrintedEnd_ = 0;  // the file offset after the last line printed
    std::int64_t lineNo_ = 0;           // lines before the region
    int numberWidth_ = 0;               // -T: the least width of line numbers and offsets
    std::uint64_t base_ = 0;            // the file offset of the buffer's first byte
    struct Hit {
        std::int64_t lineNo;   // 1-based in the region
        std::uint64_t offset;  // of its start in the region, or TGrep::kUnknownOffset
    };
    std::vector<Hit> hits_;  // the lines of the region with a match
    std::vector<std::size_t> leads_, crs_;  // EngineText's working lists
    std::vector<unsigned char> wordEnds_, wordStarts_;  // Spans' word characters of a line
    TByteBuffer& buf_ = s_.buf_;
};

FileResult FileSearcher::Search(const std::string& path, const std::string& label, bool showName, bool separatorFirst,
                                std::ostream& out, std::ostream& err)
{
    Run run(*this, label, showName, separatorFirst, out, err);
    FileResult r = run.Search(path);
    out_.Flush();
    r.writeError = out_.Error();
    return r;
}

FileResult FileSearcher::SearchStandardInput(int fd, const std::string& label, bool showName, bool separatorFirst,
                                             std::ostream& out, std::ostream& err)
{
    Run run(*this, label, showName, separatorFirst, out, err);
    FileResult r = run.Search(fd, true);
    out_.Flush();
    r.writeError = out_.Error();
    return r;
}

void FileSearcher::Run::Error(const std::string& message)
{
    result_.failed = true;
    if (o_.noMessages) return;
    out_.Flush();
    err_ << "qvgrep: " << label_ << ": " << message << "\n";
}

FileResult FileSearcher::Run::Search(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_BINARY);
    if (fd < 0) {
        Error(qv::tools::ErrorText(errno));
        return result_;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    return Search(fd, false);
}

FileResult FileSearcher::Run::Search(int fd, bool standardInput)
{
    // Standard input is read from where it stands: its offsets (-b) count from there.
    const off_t startOffset = standardInput ? ::lseek(fd, 0, SEEK_CUR) : 0;
    // -m 0 reads nothing (-L then names every file, -c counts 0).
    if (o_.maxCount == 0) stop_ = true;
    if (o_.outputIsFile && !outQuiet_ && (o_.maxCount < 0 || o_.maxCount > 1)) {
        // As grep: the lines printed would be read again, and the file would grow without end.
        // Where at most one line or a count is printed, it does not.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == o_.outputDevice &&
            static_cast<std::uint64_t>(st.st_ino) == o_.outputInode) {
            Error(qv::grep_messages::InputIsOutput());
            return result_;
        }
    }
    if (o_.initialTab) {
        // As grep -T: numbers as wide as the largest the file could need, so that its lines
        // start in one column; of a stream, as wide as the largest offset there is.
        struct stat st {};
        std::uint64_t most = 9223372036854775807u;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            most = static_cast<std::uint64_t>(st.st_size) + (o_.lineNumber ? 1 : 0);
        numberWidth_ = 0;
        do ++numberWidth_;
        while ((most /= 10) != 0);
    }
    std::size_t len = 0, processed = 0;
    bool eof = false;
    const std::size_t matchBytes = StreamedMatchBytes();
    while (!stop_ && out_.Error() == 0) {
        if (buf_.size() - len < kPiece + TGrep::kInPlaceRoom) {
            try {
                buf_.Resize(std::max(buf_.size() / 2 * 3, len + kPiece + TGrep::kInPlaceRoom));
            } catch (const std::bad_alloc&) {
                Error("line " + std::to_string(lineNo_ + 1) + " does not fit in memory (" + std::to_string(len - processed) +
                      " bytes of it read)");
                return result_;
            }
        }
        const std::size_t want = buf_.size() - len - TGrep::kInPlaceRoom;
        std::size_t got = 0;
        while (got < want) {
            const auto n = ::read(fd, buf_.data() + len + got, static_cast<unsigned>(std::min<std::size_t>(want - got, 1u << 30)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                Error(qv::tools::ErrorText(errno));
                return result_;
            }
            if (n == 0) {
                eof = true;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        if (o_.anyLineEnd) ReadAnyLineEnd(buf_.data(), len, len + got, eof);
        if (firstBlock_) {
            // The file's encoding is judged from its first block; read as CP932, a file that
            // looks like UTF-8 is named in a hint.
            firstBlock_ = false;
            const bool judge = o_.encoding == "auto" || (o_.encoding == "cp932" && !o_.noMessages && !o_.quiet);
            const bool looksUtf8 = judge && LooksLikeUtf8(buf_.data(), got, eof);
            utf8_ = o_.encoding == "utf8" || (o_.encoding == "auto" && looksUtf8);
            if (!utf8_ && looksUtf8) result_.looksUtf8 = label_;
        }
        bool zero = false, cr = false;
        if (grep_bytes::CpuHasAVX2()) ZeroAndCRAVX2(buf_.data() + len, got, zero, cr);
        else ZeroAndCRSSE2(buf_.data() + len, got, zero, cr);
        crRead_ = crRead_ || cr;
        zeroRead_ = zeroRead_ || zero;
        if (!binary_ && o_.binaryFiles != "text" && zero) {
            // The lines that end before the block of the first zero byte are searched as text.
            if (!skipLine_) {
                const auto* first = static_cast<const char*>(std::memchr(buf_.data() + len, 0, got));
                const std::uint64_t at = Offset(static_cast<std::size_t>(first - buf_.data()));
                const std::uint64_t blockStart = at - at % kBinaryBlock;
                const std::size_t before =
                    blockStart > Offset(processed) ? static_cast<std::size_t>(blockStart - base_) : processed;
                const void* lf = before > processed ? LastOf(buf_.data() + processed, '\n', before - processed) : nullptr;
                if (lf != nullptr) {
                    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - buf_.data()) + 1;
                    lastPiece_ = false;
                    try {
                        Region(processed, end);
                    } catch (...) {
                        SearchFailed();
                        return result_;
                    }
                    processed = end;
                    if (stop_) break;
                }
            }
            binary_ = true;
            selectedAsText_ = selected_;
            if (o_.binaryFiles == "without-match") {
                result_.selected = false;
                selected_ = 0;
                break;
            }
            if (!o_.count) outQuiet_ = doneOnMatch_ = true;
        }
        if (binary_ && zero) {
            // As GNU grep: in a binary file a zero byte ends a line, so that a file of zero
            // bytes without line feeds (/dev/zero, a sparse file) is searched in bounded memory.
            char* const piece = buf_.data() + len;
            for (char* z = piece; (z = static_cast<char*>(std::memchr(z, 0, got - static_cast<std::size_t>(z - piece))));)
                *z++ = '\n';
        }
        len += got;
        if (skipLine_) {
            // The rest of a selected line is not needed: only where it ends.
            const void* lf = std::memchr(buf_.data() + processed, '\n', len - processed);
            if (lf == nullptr && !eof) {
                base_ += len - processed;
                len = processed;
                continue;
            }
            const std::size_t after = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - buf_.data()) + 1 : len;
            std::memmove(buf_.data() + processed, buf_.data() + after, len - after);
            base_ += after - processed;
            len -= after - processed;
            ++lineNo_;
            skipLine_ = false;
        }
        const char* lastLF = len > processed ? static_cast<const char*>(
                                                   LastOf(buf_.data() + processed, '\n', len - processed))
                                             : nullptr;
        std::size_t end = lastLF != nullptr ? static_cast<std::size_t>(lastLF - buf_.data()) + 1 : processed;
        if (eof) end = len;
        if (!binary_ && !eof && o_.binaryFiles != "text" && end > processed) {
            // The lines past the last block start wait for the next read, which tells whether
            // their block turns the file binary.
            const std::uint64_t blockStart = Offset(len) - Offset(len) % kBinaryBlock;
            if (blockStart > Offset(processed)) {
                const void* lf = LastOf(buf_.data() + processed, '\n', static_cast<std::size_t>(blockStart - Offset(processed)));
                if (lf != nullptr) end = std::min(end, static_cast<std::size_t>(static_cast<const char*>(lf) - buf_.data()) + 1);
            }
        }
        try {
            if (end == processed && matchBytes > 0 && !utf8_ && len - processed >= std::max(o_.searchLineFrom, 4 * matchBytes)) {
                // One line fills what is held: searched so far rather than held whole. Nothing
                // before it is needed (no line is printed).
                std::memmove(buf_.data(), buf_.data() + processed, len - processed);
                base_ += processed;
                len -= processed;
                processed = 0;
                if (SearchLineSoFar(processed, len, matchBytes)) {
                    ++selected_;
                    if (doneOnMatch_) stop_ = true;
                    base_ += len - processed;
                    len = processed;
                    skipLine_ = true;
                }
                continue;
            }
            if (end > processed) {
                lastPiece_ = eof;
                Region(processed, end);
                processed = end;
            }
        } catch (...) {
            SearchFailed();
            return result_;
        }
        if (eof) break;
        // The lines before-context may still need stay; the rest of the buffer moves up.
        std::size_t keep = processed;
        for (long long k = 0; k < before_ && keep > 0; ++k) {
            const void* lf = keep >= 2 ? LastOf(buf_.data(), '\n', keep - 1) : nullptr;
            keep = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - buf_.data()) + 1 : 0;
        }
        if (keep > 0) {
            std::memmove(buf_.data(), buf_.data() + keep, len - keep);
            base_ += keep;
            len -= keep;
            processed -= keep;
        }
    }
    if (selected_ > 0) result_.selected = true;
    // As grep: standard input read from a file is left just after the line -m stopped at (not
    // after the context printed after it), for whatever reads it next. -q, -l and -L leave it
    // where the reading stopped.
    if (standardInput && startOffset >= 0 && maxReached_ && !o_.quiet && !o_.filesWithMatches && !o_.filesWithoutMatch)
        static_cast<void>(::lseek(fd, startOffset + static_cast<off_t>(afterLastSelected_), SEEK_SET));
    if (out_.Error() != 0) return result_;  // the run ends with the write error
    if (!outQuiet0_ && (encodingError_ || (binary_ && selected_ > selectedAsText_))) {
        out_.Flush();
        err_ << "qvgrep: " << qv::grep_messages::BinaryFileMatches(label_) << "\n";
    }
    const auto name = [&] {
        Paint(s_.fileName_, label_);
    };
    if (o_.quiet) return result_;
    if (o_.filesWithMatches || o_.filesWithoutMatch) {
        if ((selected_ > 0) == o_.filesWithMatches) {
            name();
            out_.Put(o_.nullAfterName ? '\0' : '\n');
        }
    } else if (o_.count) {
        if (showName_) {
            name();
            if (o_.nullAfterName) out_.Put('\0');
            else Paint(s_.separator_, ":");
        }
        out_.PutNumber(static_cast<unsigned long long>(selected_));
        out_.Put('\n');
    }
    if (o_.lineBuffered) out_.FlushStream();
    return result_;
}

// Called in a catch block: the message for what the search raised; anything else goes on up.
void FileSearcher::Run::SearchFailed()
{
    try {
        throw;
    } catch (const ELineTooLong& e) {
        Error("line " + std::to_string(lineNo_ + e.LineNo) + " does not fit in memory");
    } catch (const std::bad_alloc&) {
        Error("out of memory searching line " + std::to_string(lineNo_ + 1));
    } catch (const qv::Exception& e) {
        Error(e.what());
    }
}

void FileSearcher::Run::Region(std::size_t start, std::size_t end)
{
    const char* text = buf_.data() + start;
    const std::size_t size = end - start;
    hits_.clear();
    const bool all = s_.pattern_.selectAll;
    // Only the number of selected lines matters for -c, -l, -q without -m. The lines are counted
    // where they count: for what is selected, or for the line numbers of a later piece's messages
    // (the file's last piece has no later one).
    const bool countOnly = outQuiet_ && o_.maxCount == kNoLimit;
    bool hasCR = false;
    std::int64_t lines = 0;
    if (!countOnly || all || o_.invert || !lastPiece_) lines = CountLines(text, size, hasCR);
    else hasCR = crRead_ && std::memchr(text, '\r', size) != nullptr;
    if (!all) {
        std::size_t need = SIZE_MAX;
        if (!o_.invert) {
            if (doneOnMatch_ || maxReached_) need = 1;
            else if (o_.maxCount >= 0) need = static_cast<std::size_t>(o_.maxCount - selected_) + (after_ > 0 ? 1 : 0);
        }
        // Counted lines need no numbers: the block scanner then counts no line feeds.
        s_.grep_->NumberLines = !countOnly;
        FindHits(start, end, need, hasCR);
    }
    if (countOnly) {
        // Under -v every hit is known (need is not set).
        const long long withMatch = all ? lines : static_cast<long long>(hits_.size());
        selected_ += o_.invert ? lines - withMatch : withMatch;
        if (doneOnMatch_ && selected_ > 0) stop_ = true;
        if (!stop_) lineNo_ += lines;  // for -n, and for messages
        return;
    }
    Walk(start, end, lines);
}

void FileSearcher::Run::FindHits(std::size_t start, std::size_t end, std::size_t need, bool mayHoldCR)
{
    char* text = buf_.data() + start;
    std::size_t size = end - start;
    hits_.clear();
    if (utf8_) {
        // A UTF-8 file is searched in its CP932 form, which has the same lines (the offsets of
        // the lines found are then those of the file's bytes).
        TByteBuffer& form = s_.engineText_;
        if (form.size() < Utf8Input::kGrowth * size + TGrep::kInPlaceRoom)
            form.Resize(Utf8Input::kGrowth * size + TGrep::kInPlaceRoom);
        size = s_.utf8In_.ToEngine(text, size, form.data(), Offset(start) == 0, nullptr);
        text = form.data();
    }
    // The block scanner splits lines at LF as grep does, unless a lone CR is there or it hands
    // text to the reference search: then the piece is searched again, readied.
    bool done = false;
    if (!mayHoldCR || !HasLoneCR(text, size)) {
        Search(text, size, need);
        done = !s_.grep_->ReferenceUsed();
    }
    if (!done) {
        hits_.clear();
        const EngineText ready(text, size, leads_, crs_);
        Search(text, size, need);
    }
    if (utf8_) {
        const char* const b = buf_.data() + start;
        std::size_t pos = 0;
        std::int64_t line = 1;
        for (Hit& h : hits_) {
            for (; line < h.lineNo; ++line)
                pos = static_cast<std::size_t>(static_cast<const char*>(std::memchr(b + pos, '\n', end - start - pos)) - b) + 1;
            h.offset = pos;
        }
    }
}

std::size_t FileSearcher::Run::StreamedMatchBytes() const
{
    if (!outQuiet_ || o_.invert || o_.maxCount != kNoLimit || s_.pattern_.selectAll) return 0;
    const TGrep& grep = *s_.grep_;
    if (!grep.IsLiteral() && !grep.GetRegExpIsSimple()) return 0;
    // A plain string matches the same bytes wherever it stands in a line, unless it holds a
    // line end (which stands for the line's ends).
    std::vector<WChar_t> codes;
    try {
        codes = grep.SimplePattern();
    } catch (const qv::Exception&) {
        return 0;  // the search raises it
    }
    std::size_t bytes = 0;
    for (const WChar_t c : codes) {
        if (c == 0x0A) return 0;
        bytes += c > 0xFF ? 2 : 1;
    }
    return bytes;
}

bool FileSearcher::Run::SearchLineSoFar(std::size_t start, std::size_t& len, std::size_t matchBytes)
{
    const char* const b = buf_.data();
    // A position after a byte that is no lead byte starts a character; one not after a CR keeps
    // whether that CR is alone known. Looked for a little way back only.
    const auto charStartBefore = [&](std::size_t at, bool notAfterCR) -> std::size_t {
        for (std::size_t p = at; p > start && at - p < 4096; --p) {
            const auto c = static_cast<unsigned char>(b[p - 1]);
            if (!IsLead(c) && !(notAfterCR && c == '\r')) return p;
        }
        return start;
    };
    const std::size_t cut = charStartBefore(len, true);
    if (cut == start) return false;
    s_.grep_->NumberLines = false;
    FindHits(start, cut, 1);
    if (!hits_.empty()) return true;
    // A match not found ends after cut: it starts after cut - matchBytes.
    const std::size_t keep = charStartBefore(cut - matchBytes + 1, false);
    if (keep == start) return false;
    std::memmove(buf_.data() + start, buf_.data() + keep, len - keep);
    base_ += keep - start;
    len -= keep - start;
    return false;
}

void FileSearcher::Run::Search(char* text, std::size_t size, std::size_t need)
{
    // buf_ has room after every piece.
    s_.grep_->GrepInPlace(text, size, [&](std::string_view, std::int64_t lineNo, std::uint64_t offset) {
        hits_.push_back({lineNo, offset});
        return hits_.size() >= need ? TGrepNext::Stop : TGrepNext::GoOn;
    }, !crRead_ && !zeroRead_);
}

void FileSearcher::Run::Walk(std::size_t start, std::size_t end, std::int64_t lines)
{
    const char* const b = buf_.data();
    const bool all = s_.pattern_.selectAll;
    const std::int64_t first = lineNo_ + 1;
    std::size_t pos = start;
    std::int64_t n = first;
    std::size_t h = 0;
    const auto lineEnd = [&](std::size_t p) {
        const void* lf = std::memchr(b + p, '\n', end - p);
        return lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - b) : end;
    };
    while (pos < end && !stop_ && out_.Error() == 0) {
        if (!all && !o_.invert && pendingAfter_ == 0) {
            if (h >= hits_.size()) {
                // Nothing more to print in this region: only the lines are counted.
                n = first + lines;
                pos = end;
                break;
            }
            const std::int64_t target = first + hits_[h].lineNo - 1;
            if (target > n) {  // straight to the next line with a match
                pos = hits_[h].offset != TGrep::kUnknownOffset ? start + static_cast<std::size_t>(hits_[h].offset)
                                                               : SkipLines(b, pos, end, target - n);
                n = target;
            }
        }
        const std::size_t e = lineEnd(pos);
        bool hit = all;
        if (!all && h < hits_.size() && first + hits_[h].lineNo - 1 == n) {
            hit = true;
            ++h;
        }
        if (hit != o_.invert && !maxReached_) {
            Select(pos, e, n);
        } else if (pendingAfter_ > 0) {
            // After -m's last line, its trailing context is printed whatever the lines hold.
            --pendingAfter_;
            PrintContext(pos, e, n);
            if (pendingAfter_ == 0 && maxReached_) stop_ = true;
        } else if (hit != o_.invert) {
            stop_ = true;
            break;
        }
        pos = e + 1;
        ++n;
    }
    lineNo_ = n - 1;
}

void FileSearcher::Run::Select(std::size_t pos, std::size_t end, std::int64_t lineNo)
{
    ++selected_;
    result_.selected = true;
    afterLastSelected_ = Offset(end) + 1;
    if (o_.maxCount >= 0 && selected_ >= o_.maxCount) {
        maxReached_ = true;
        if (outQuiet_ || after_ == 0) stop_ = true;
    }
    if (outQuiet_) {
        if (doneOnMatch_) stop_ = true;
        return;
    }
    // The lines before it, back to the last line printed.
    std::size_t from = pos;
    std::int64_t fromNo = lineNo;
    for (long long k = 0; k < before_ && from > 0 && Offset(from) > lastPrintedEnd_; ++k) {
        const void* lf = from >= 2 ? LastOf(buf_.data(), '\n', from - 1) : nullptr;
        const std::size_t prev = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - buf_.data()) + 1 : 0;
        if (Offset(prev) < lastPrintedEnd_) break;
        from = prev;
        --fromNo;
    }
    if (contextGiven_ && !o_.noGroupSeparator && (printedAny_ ? Offset(from) != lastPrintedEnd_ : separatorFirst_)) {
        Paint(s_.separator_, o_.groupSeparator);
        out_.Put('\n');
    }
    while (from < pos) {
        const std::size_t e = static_cast<std::size_t>(
            static_cast<const char*>(std::memchr(buf_.data() + from, '\n', pos - from)) - buf_.data());
        if (!PrintContext(from, e, fromNo)) return;
        from = e + 1;
        ++fromNo;
    }
    const bool printed = o_.onlyMatching ? PrintMatches(pos, end, lineNo, ':') : PrintLine(pos, end, lineNo, ':');
    if (!printed) return;
    pendingAfter_ = after_;
}

void FileSearcher::Run::Write(std::string_view text)
{
    if (utf8_) {
        if (o_.raw) s_.utf8In_.ToCp932(text, out_);
        else out_.Put(text);
    } else if (o_.raw) {
        out_.Put(text);
    } else {
        s_.utf8_.Write(text, out_);
    }
}

void FileSearcher::Run::Paint(const Sgr& color, std::string_view text)
{
    if (s_.color_) out_.Put(color.start);
    out_.Put(text);
    if (s_.color_) out_.Put(color.end);
}

void FileSearcher::Run::Prefix(std::int64_t lineNo, std::uint64_t offset, char sep, std::size_t length)
{
    const char s[2] = {sep, 0};
    if (showName_) {
        Paint(s_.fileName_, label_);
        if (o_.nullAfterName) out_.Put('\0');
        else Paint(s_.separator_, s);
    }
    const auto number = [&](unsigned long long n, const Sgr& color) {
        if (s_.color_) out_.Put(color.start);
        out_.PutNumber(n, numberWidth_);
        if (s_.color_) out_.Put(color.end);
        Paint(s_.separator_, s);
    };
    if (o_.lineNumber) number(static_cast<unsigned long long>(lineNo), s_.lineNumber_);
    if (o_.byteOffset) number(offset, s_.byteOffset_);
    if (o_.initialTab && (showName_ || o_.lineNumber || o_.byteOffset) && length != 0) out_.Put('\t');
}

bool FileSearcher::Run::PrintLine(std::size_t pos, std::size_t end, std::int64_t lineNo, char sep)
{
    std::string_view line(buf_.data() + pos, end - pos);
    if (BadText(line)) {
        // As grep: the line is left out, and the file is reported as binary at its end.
        encodingError_ = true;
        return true;
    }
    // The Windows console's line end is CR LF already: a CR LF line comes out as it was.
    // So is a line's CR LF end read under --any-line-end.
    if ((o_.anyLineEnd || (QV_CONSOLE_CP932 && !o_.binaryOutput)) && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    Prefix(lineNo, Offset(pos), sep, line.size());
    if (s_.color_) {
        // As grep: the matches of a line that holds them in the match colour of selected (ms)
        // or context lines (mc), the text before each and the rest of the line (its CR LF
        // left out) in the line colour, sl or cx, which rv swaps under -v.
        const bool selected = sep == ':';
        const bool matching = selected != o_.invert;
        const Sgr& lineColor = selected != (o_.invert && o_.colors.reverse) ? s_.selectedLine_ : s_.contextLine_;
        const Sgr& matchColor = selected ? s_.selectedMatch_ : s_.contextMatch_;
        std::size_t at = 0;
        if (matching && !matchColor.start.empty() && s_.grep_) Spans(line, [&](std::size_t from, std::size_t to) {
            if (from == to) return;
            out_.Put(lineColor.start);
            Write(line.substr(at, from - at));
            out_.Put(matchColor.start);
            Write(line.substr(from, to - from));
            out_.Put(matchColor.end);
            at = to;
        });
        std::string_view tail = line.substr(at);
        if (!tail.empty() && tail.back() == '\r') tail.remove_suffix(1);
        if (!lineColor.start.empty() && !tail.empty()) {
            out_.Put(lineColor.start);
            Write(tail);
            out_.Put(lineColor.end);
            at += tail.size();
        }
        Write(line.substr(at));
    } else {
        Write(line);
    }
    out_.Put('\n');
    if (o_.lineBuffered) out_.FlushStream();
    printedAny_ = true;
    result_.printedGroup = true;
    lastPrintedEnd_ = Offset(end) + 1;
    return true;
}

bool FileSearcher::Run::PrintMatches(std::size_t pos, std::size_t end, std::int64_t lineNo, char sep)
{
    const bool matching = (sep == ':') != o_.invert;
    const std::string_view line(buf_.data() + pos, end - pos);
    bool ok = true;
    if (matching && s_.grep_) Spans(line, [&](std::size_t from, std::size_t to) {
        if (!ok) return;
        const std::string_view match = line.substr(from, to - from);
        if (BadText(match)) {
            // As grep: the line's other matches are left out too.
            encodingError_ = true;
            ok = false;
            return;
        }
        Prefix(lineNo, Offset(pos + from), sep, match.size());
        const Sgr& color = sep == ':' ? s_.selectedMatch_ : s_.contextMatch_;
        if (s_.color_) out_.Put(color.start);
        Write(match);
        if (s_.color_) out_.Put(color.end);
        out_.Put('\n');
    });
    if (o_.lineBuffered) out_.FlushStream();
    printedAny_ = true;
    result_.printedGroup = true;
    lastPrintedEnd_ = Offset(end) + 1;
    return true;
}

void FileSearcher::Run::Spans(std::string_view line, const std::function<void(std::size_t, std::size_t)>& each)
{
    if (!utf8_) {
        CodeSpans(line, each);
        return;
    }
    std::string& form = s_.engineLine_;
    std::vector<std::uint32_t>& from = s_.engineMap_;
    form.resize(Utf8Input::kGrowth * line.size());
    const bool fileStart = line.data() == buf_.data() && base_ == 0;
    form.resize(s_.utf8In_.ToEngine(line.data(), line.size(), form.data(), fileStart, &from));
    CodeSpans(form, [&](std::size_t a, std::size_t b) { each(from[a], from[b]); });
}

void FileSearcher::Run::CodeSpans(std::string_view line, const std::function<void(std::size_t, std::size_t)>& each)
{
    // `$` stands before the CR of a CR LF line end, as in the search.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!(o_.wordRegexp || o_.lineRegexp)) {
        s_.grep_->MatchSpans(line, each);
        return;
    }
    if (!s_.spans_) return;
    if (o_.lineRegexp) {
        s_.spans_->MatchSpans(line, each, [&](std::size_t from, std::size_t to) { return from == 0 && to == line.size(); });
        return;
    }
    // As grep -w: at each start the longest match with no word character right before or
    // after it, else a shorter one, else the next start. Which positions have a word
    // character ending or starting there, read once.
    wordEnds_.assign(line.size() + 1, 0);
    wordStarts_.assign(line.size() + 1, 0);
    for (std::size_t i = 0, length = 0; i < line.size(); i += length) {
        if (!qv::tools::IsWordCode(CodeAt(line.data(), i, line.size(), length))) continue;
        wordStarts_[i] = 1;
        wordEnds_[i + length] = 1;
    }
    s_.spans_->MatchSpans(line, each, [&](std::size_t from, std::size_t to) { return !wordEnds_[from] && !wordStarts_[to]; });
}

}  // namespace qv::grep_command
