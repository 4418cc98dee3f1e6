#include "mailstore/mbox.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>

#include "mailstore/store_files.h"
#include "mailstore/mbox_lock.h"
#include "platform/platform.h"

namespace {

bool StartsWithNoCase(std::string_view line, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    return line.size() >= n && ::strncasecmp(line.data(), prefix, n) == 0;
}

std::string Chomp(const std::string& line)
{
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string_view Chomp(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

std::int64_t MtimeNs(const struct stat& st) { return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

// A 64-bit hash of a byte stream, the same however the stream is cut into pieces.
class Hasher {
public:
    void Add(const char* data, std::size_t size)
    {
        std::size_t i = 0;
        while (i < size && fill_ != 0) AddByte(data[i++]);
        // Whole words at once, as the bytes one by one would make them.
        for (; i + 8 <= size; i += 8) {
            for (unsigned k = 0; k < 8; ++k) word_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i + k])) << (8 * k);
            Mix();
        }
        while (i < size) AddByte(data[i++]);
    }
    std::uint64_t Value()
    {
        Hasher copy = *this;
        copy.word_ ^= 0x80ULL << (8 * (copy.fill_ % 8));
        copy.Mix();
        return copy.hash_ ^ (copy.hash_ >> 29);
    }

private:
    void AddByte(char c)
    {
        word_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << (8 * fill_);
        if (++fill_ == 8) Mix();
    }
    void Mix()
    {
        hash_ = (hash_ ^ word_) * 0x9E3779B97F4A7C15ULL;
        hash_ ^= hash_ >> 32;
        word_ = 0;
        fill_ = 0;
    }
    std::uint64_t hash_ = 0xCBF29CE484222325ULL, word_ = 0;
    unsigned fill_ = 0;
};

void PreadAll(int fd, char* data, std::size_t size, std::uint64_t offset, const std::string& path)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw qv::EInOutError(qv::stores::Failure("cannot read", path, n < 0 ? errno : EIO));
        done += static_cast<std::size_t>(n);
    }
}

// Reads up to `size` bytes at `offset`, fewer at the end of the file; returns how many.
std::size_t PreadSome(int fd, char* data, std::size_t size, std::uint64_t offset, const std::string& path)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw qv::EInOutError(qv::stores::Failure("cannot read", path, errno));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void PwriteAll(int fd, const char* data, std::size_t size, std::uint64_t offset, const std::string& path)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw qv::EInOutError(qv::stores::Failure("cannot write", path, errno));
        done += static_cast<std::size_t>(n);
    }
}

constexpr std::size_t kBlock = 1 << 20;

// Copies `size` bytes from `from` at `fromOffset` to `to` at `toOffset`, a block at a time;
// with `hash`, the bytes are hashed on the way.
void Copy(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset, std::uint64_t size, const std::string& fromPath,
          const std::string& toPath, Hasher* hash = nullptr)
{
    std::vector<char> block(std::min<std::uint64_t>(size, kBlock));
    while (size > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, block.size()));
        PreadAll(from, block.data(), n, fromOffset, fromPath);
        if (hash) hash->Add(block.data(), n);
        PwriteAll(to, block.data(), n, toOffset, toPath);
        fromOffset += n;
        toOffset += n;
        size -= n;
    }
}

std::uint64_t HashOf(int fd, std::uint64_t size, const std::string& path)
{
    Hasher hash;
    std::vector<char> block(std::min<std::uint64_t>(size, kBlock));
    for (std::uint64_t at = 0; at < size;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, block.size()));
        PreadAll(fd, block.data(), n, at, path);
        hash.Add(block.data(), n);
        at += n;
    }
    return hash.Value();
}

void SyncDirectoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    Fd dir{::open(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash).c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
}

// ---- The "From " line ----------------------------------------------------------------------

bool AllDigits(std::string_view word, std::size_t min, std::size_t max)
{
    return word.size() >= min && word.size() <= max &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int Number(std::string_view digits)
{
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

bool OneOf(std::string_view word, const char* names)
{
    if (word.size() != 3) return false;
    for (const char* name = names; *name; name += 3)
        if (::strncasecmp(word.data(), name, 3) == 0) return true;
    return false;
}

bool IsWeekday(std::string_view word) { return OneOf(word, "MonTueWedThuFriSatSun"); }
bool IsMonth(std::string_view word) { return OneOf(word, "JanFebMarAprMayJunJulAugSepOctNovDec"); }
bool IsDayOfMonth(std::string_view word) { return AllDigits(word, 1, 2) && Number(word) >= 1 && Number(word) <= 31; }
bool IsYear(std::string_view word) { return AllDigits(word, 4, 4); }

// hh:mm or hh:mm:ss (the hour may have one digit).
bool IsTime(std::string_view word)
{
    const std::size_t colon = word.find(':');
    if (colon == std::string_view::npos || !AllDigits(word.substr(0, colon), 1, 2) || Number(word.substr(0, colon)) > 23) return false;
    std::string_view rest = word.substr(colon + 1);
    const std::size_t second = rest.find(':');
    const std::string_view minutes = rest.substr(0, second);
    if (!AllDigits(minutes, 2, 2) || Number(minutes) > 59) return false;
    if (second == std::string_view::npos) return true;
    const std::string_view seconds = rest.substr(second + 1);
    return AllDigits(seconds, 2, 2) && Number(seconds) <= 60;
}

// +hhmm, -hhmm, or a zone's name in capitals (PST, CEST, UTC): a word of a sentence is none.
bool IsZone(std::string_view word)
{
    if (word.size() == 5 && (word[0] == '+' || word[0] == '-')) return AllDigits(word.substr(1), 4, 4);
    return !word.empty() && word.size() <= 5 && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Whether `words` from `at` on are a ctime date after its weekday: month, day, time, the year,
// a zone before or after the year, and at the end "remote from <host>".
bool IsDateTail(const std::vector<std::string_view>& words, std::size_t at)
{
    const std::size_t n = words.size();
    if (at + 4 > n || !IsMonth(words[at]) || !IsDayOfMonth(words[at + 1]) || !IsTime(words[at + 2])) return false;
    std::size_t k = at + 3;
    if (!IsYear(words[k]) && IsZone(words[k])) ++k;
    if (k >= n || !IsYear(words[k])) return false;
    ++k;
    if (k < n && IsZone(words[k])) ++k;
    return k == n || (k + 3 == n && words[k] == "remote" && words[k + 1] == "from");
}

// The longest line looked at whole: a longer one is no "From " line, and only its first bytes
// are read for a header field.
constexpr std::size_t kLineHead = 4096;

// The line at the start of `text`, whole (with its break), if it ends within kLineHead bytes
// or at the end of the file (`atEnd`: `text` reaches it).
std::optional<std::string_view> WholeLine(std::string_view text, bool atEnd)
{
    const std::size_t lf = text.substr(0, kLineHead).find('\n');
    if (lf != std::string_view::npos) return text.substr(0, lf + 1);
    if (atEnd && text.size() <= kLineHead) return text;
    return std::nullopt;
}

bool IsEmptyLine(std::string_view line)
{
    return !line.empty() && line.back() == '\n' && std::all_of(line.begin(), line.end() - 1, [](char c) { return c == '\r'; });
}

// The value of a Content-Length: field line, if it is a number alone.
std::optional<std::uint64_t> ContentLength(std::string_view line)
{
    std::string_view value = Chomp(line.substr(std::strlen("Content-Length:")));
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (!AllDigits(value, 1, 18)) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : value) n = n * 10 + static_cast<std::uint64_t>(c - '0');
    return n;
}

// ---- The journal ---------------------------------------------------------------------------

// `header` (lines with their breaks) with the R flag of its Status: field set or cleared.
std::string WithReadFlag(const std::string& header, bool read);

// One mail whose read flag a rewrite changes: its old header [header, body) gets the flag
// `read`; with lineBreak, the "From " line that ended the file gets its break first.
struct Edit {
    std::uint64_t header, body;
    bool read, lineBreak;
};

// The journal of a rewrite: a first line "QVJ2 <phase>"; a line "<device> <inode> <first>
// <old size> <extent> <new size> <edits> <bytes of the edit lines>" saying which file it is for
// and what the rewrite does; a line "<header> <body> <read> <line break>" for each edit; the old
// bytes from <first> to <old size>; and a last line "END <hash>" (of everything after the
// first line) that makes it complete. The new content follows from the old bytes and the
// edits, so the mbox as a stopped rewrite left it can be recognised byte for byte. Phase 0:
// the mbox is untouched; 1: it is being rewritten (its size is at least <extent>, so whatever
// follows <extent> was appended after a crash); 2: the new content is complete.
// The journals of earlier versions ("QVJ1 <phase>", then "<first> <old size> <extent> <new
// size>", the old bytes and END) do not say which state of the mbox they are for.
struct Journal {
    static constexpr std::size_t kPhaseOffset = 5;
    int version = 2;
    char phase = '0';
    std::uint64_t device = 0, inode = 0, first = 0, oldSize = 0, extent = 0, newSize = 0, dataOffset = 0;
    std::vector<Edit> edits;

    std::string Head() const { return std::string("QVJ2 ") + phase + "\n"; }
    std::string Meta() const
    {
        std::string lines;
        for (const Edit& e : edits)
            lines += std::to_string(e.header) + " " + std::to_string(e.body) + " " + (e.read ? "1" : "0") + " " + (e.lineBreak ? "1" : "0") + "\n";
        return std::to_string(device) + " " + std::to_string(inode) + " " + std::to_string(first) + " " + std::to_string(oldSize) + " " +
               std::to_string(extent) + " " + std::to_string(newSize) + " " + std::to_string(edits.size()) + " " +
               std::to_string(lines.size()) + "\n" + lines;
    }
    static std::string Tail(std::uint64_t hash)
    {
        char text[32];
        std::snprintf(text, sizeof text, "END %016llx\n", static_cast<unsigned long long>(hash));
        return text;
    }

    // Reads a complete journal; false when it is not one (cut short by a crash).
    bool Load(int fd, const std::string& path)
    {
        struct stat st;
        char head[256] = {};
        if (::fstat(fd, &st) != 0) return false;
        const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
        const std::size_t got = PreadSome(fd, head, sizeof head - 1, 0, path);
        unsigned long long d, i, f, o, e, s, count, bytes;
        int used = 0;
        std::uint64_t hashFrom = 0;
        Hasher hash;
        if (got >= 8 && std::strncmp(head, "QVJ1 ", 5) == 0) {
            version = 1;
            if (std::sscanf(head, "QVJ1 %c\n%llu %llu %llu %llu\n%n", &phase, &f, &o, &e, &s, &used) != 5 || used == 0 || f > o) return false;
            first = f, oldSize = o, extent = e, newSize = s, dataOffset = static_cast<std::uint64_t>(used);
            hashFrom = dataOffset;
        } else if (got >= 8 && std::strncmp(head, "QVJ2 ", 5) == 0) {
            version = 2;
            if (std::sscanf(head, "QVJ2 %c\n%llu %llu %llu %llu %llu %llu %llu %llu\n%n", &phase, &d, &i, &f, &o, &e, &s, &count, &bytes,
                            &used) != 9 ||
                used == 0 || f > o || e != std::max(o, s) || bytes > fileSize || count > bytes)
                return false;
            device = d, inode = i, first = f, oldSize = o, extent = e, newSize = s;
            std::string lines(static_cast<std::size_t>(bytes), '\0');
            PreadAll(fd, &lines[0], lines.size(), static_cast<std::uint64_t>(used), path);
            const char* at = lines.c_str();
            std::uint64_t previous = first;
            for (unsigned long long k = 0; k < count; ++k) {
                unsigned long long h, b;
                int r, l, n = 0;
                if (std::sscanf(at, "%llu %llu %d %d\n%n", &h, &b, &r, &l, &n) != 4 || n == 0 || h < previous || b < h || b > oldSize)
                    return false;
                edits.push_back({h, b, r != 0, l != 0});
                previous = b;
                at += n;
            }
            if (at != lines.c_str() + lines.size()) return false;
            hashFrom = Head().size();
            dataOffset = static_cast<std::uint64_t>(used) + bytes;
        } else {
            return false;
        }
        const std::uint64_t tailAt = dataOffset + (oldSize - first);
        if (fileSize != tailAt + Tail(0).size()) return false;
        std::vector<char> block(kBlock);
        for (std::uint64_t at = hashFrom; at < tailAt;) {
            const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(tailAt - at, block.size()));
            PreadAll(fd, block.data(), k, at, path);
            hash.Add(block.data(), k);
            at += k;
        }
        std::string tail(Tail(0).size(), '\0');
        PreadAll(fd, &tail[0], tail.size(), tailAt, path);
        return tail == Tail(hash.Value());
    }
};

void SetPhase(int fd, char phase, const std::string& path)
{
    PwriteAll(fd, &phase, 1, Journal::kPhaseOffset, path);
    if (::fsync(fd) != 0) throw qv::EInOutError(qv::stores::Failure("cannot write", path, errno));
}

// Receives the new content of the mbox piece by piece; false stops it.
using Sink = std::function<bool(const char* data, std::size_t size)>;

// Hands the new content of the mbox from the journal's <first> on to `sink`: the old bytes of
// the journal with each edited header given its read flag. `edited(k)` (may be empty) is called
// after the k-th edit. Returns false when the sink stopped it.
bool NewContent(int journal, const std::string& journalPath, const Journal& j, const Sink& sink,
                const std::function<void(std::size_t)>& edited = nullptr)
{
    std::vector<char> block(std::max<std::uint64_t>(1, std::min<std::uint64_t>(j.oldSize - j.first, kBlock)));
    std::uint64_t in = j.first;
    auto copyOld = [&](std::uint64_t until) {
        while (in < until) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(until - in, block.size()));
            PreadAll(journal, block.data(), n, j.dataOffset + (in - j.first), journalPath);
            if (!sink(block.data(), n)) return false;
            in += n;
        }
        return true;
    };
    for (std::size_t k = 0; k < j.edits.size(); ++k) {
        const Edit& e = j.edits[k];
        if (!copyOld(e.header) || (e.lineBreak && !sink("\n", 1))) return false;
        std::string header(static_cast<std::size_t>(e.body - e.header), '\0');
        if (!header.empty()) PreadAll(journal, &header[0], header.size(), j.dataOffset + (e.header - j.first), journalPath);
        header = WithReadFlag(header, e.read);
        if (!sink(header.data(), header.size())) return false;
        in = e.body;
        if (edited) edited(k + 1);
    }
    return copyOld(j.oldSize);
}

// Whether the mbox open as `mbox` is as the rewrite of the journal left it when it was stopped:
// the same file, at least as long as the room the rewrite made (or cut to the new size at its
// very end), and at each position from <first> on the new byte or the old one (zero in the room
// made past the old end). Whatever follows was appended.
bool StoppedRewrite(int mbox, const std::string& mboxPath, int journal, const std::string& journalPath, const Journal& j)
{
    struct stat st;
    if (::fstat(mbox, &st) != 0) throw qv::EInOutError(qv::stores::Failure("cannot read", mboxPath, errno));
    if (static_cast<std::uint64_t>(st.st_dev) != j.device || static_cast<std::uint64_t>(st.st_ino) != j.inode) return false;
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    const bool cut = j.newSize < j.oldSize && size == j.newSize;
    if (size < j.extent && !cut) return false;
    const std::uint64_t limit = cut ? size : j.extent;
    std::vector<char> mine, old;
    std::uint64_t at = j.first;
    // The bytes [at, at + n): the mbox's against the new ones (when `fresh` is given) and the old.
    auto check = [&](const char* fresh, std::size_t n) {
        if (n > limit - at) return false;
        while (n > 0) {
            const std::size_t k = std::min(n, kBlock);
            mine.resize(k);
            old.assign(k, '\0');
            PreadAll(mbox, mine.data(), k, at, mboxPath);
            if (at < j.oldSize) {
                const std::size_t o = static_cast<std::size_t>(std::min<std::uint64_t>(k, j.oldSize - at));
                PreadAll(journal, old.data(), o, j.dataOffset + (at - j.first), journalPath);
            }
            for (std::size_t i = 0; i < k; ++i)
                if (mine[i] != old[i] && !(fresh && mine[i] == fresh[i])) return false;
            if (fresh) fresh += k;
            at += k;
            n -= k;
        }
        return true;
    };
    if (!NewContent(journal, journalPath, j, check)) return false;
    // Cut short, the old bytes past the new end are still there.
    return check(nullptr, static_cast<std::size_t>(limit - at));
}

// Puts the old bytes of the journal back into the mbox, with whatever was appended to the
// mbox after its extent kept after them.
void Restore(int mbox, const std::string& mboxPath, int journal, const std::string& journalPath, const Journal& j)
{
    struct stat st;
    if (::fstat(mbox, &st) != 0) throw qv::EInOutError(qv::stores::Failure("cannot read", mboxPath, errno));
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::string appended;
    if (j.phase == '1' && size > j.extent) {
        appended.resize(static_cast<std::size_t>(size - j.extent));
        PreadAll(mbox, &appended[0], appended.size(), j.extent, mboxPath);
    }
    Copy(journal, j.dataOffset, mbox, j.first, j.oldSize - j.first, journalPath, mboxPath);
    PwriteAll(mbox, appended.data(), appended.size(), j.oldSize, mboxPath);
    if (::ftruncate(mbox, static_cast<off_t>(j.oldSize + appended.size())) != 0 || ::fsync(mbox) != 0)
        throw qv::EInOutError(qv::stores::Failure("cannot write", mboxPath, errno));
}

// Renames the journal `path` to a name that says it was not applied (.stale-<UTC time>), and
// returns that name.
std::string SetAside(const std::string& path)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    struct tm tm {};
    ::gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    for (int n = 1; n < 1000; ++n) {
        const std::string aside = path + ".stale-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
        struct stat st;
        if (::lstat(aside.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), aside.c_str()) != 0) break;
        SyncDirectoryOf(aside);
        return aside;
    }
    throw qv::EInOutError(qv::stores::Failure("cannot set aside the journal of an interrupted rewrite that does not fit its mbox "
                                              "(the mbox is unchanged)",
                                              path, errno ? errno : EEXIST));
}

// Creates the directory `path` and its missing parents, private (0700). Returns 0 or an errno.
int MakeDirectories(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        if (const int err = MakeDirectories(path.substr(0, slash))) return err;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

std::string StateJournalName(const struct stat& st)
{
    return "mbox-" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(st.st_ino)) + ".qvjournal";
}

// The path with its links resolved, or "" (errno set).
std::string RealPath(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// `header` (lines with their breaks) with the R flag of its Status: field set or cleared.
std::string WithReadFlag(const std::string& header, bool read)
{
    std::string out;
    bool found = false;
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find('\n', pos);
        end = end == std::string::npos ? header.size() : end + 1;
        std::string line = header.substr(pos, end - pos);
        if (!found && StartsWithNoCase(line, "Status:")) {
            found = true;
            const std::string lineEnd = line.substr(Chomp(line).size());
            std::string flags = Chomp(line).substr(7);
            flags.erase(std::remove_if(flags.begin(), flags.end(), [](char c) { return c == 'R' || c == ' ' || c == '\t'; }), flags.end());
            if (read) flags += 'R';
            if (flags.find('O') == std::string::npos) flags += 'O';
            std::sort(flags.begin(), flags.end());
            line = "Status: " + flags + lineEnd;
        }
        out += line;
        pos = end;
    }
    if (!found && read) {
        const bool crlf = header.find("\r\n") != std::string::npos;
        const char* field = crlf ? "Status: RO\r\n" : "Status: RO\n";
        // A header whose last line has no break (the end of the file) gets one first, so that
        // the field stands on a line of its own; unless that line holds carriage returns
        // only, which a break would turn into the empty line that ends the header: the
        // field goes before it.
        const std::size_t last = out.rfind('\n') + 1;  // npos + 1 is 0: one line only
        if (last < out.size() && Chomp(out.substr(last)).empty()) {
            out.insert(last, field);
            return out;
        }
        if (!out.empty() && out.back() != '\n') out += crlf ? "\r\n" : "\n";
        out += field;
    }
    return out;
}

}  // namespace

bool TMbox::IsFromLine(std::string_view line)
{
    if (line.compare(0, 5, "From ") != 0) return false;
    std::vector<std::string_view> words;
    for (std::size_t at = 5; at < line.size();) {
        if (line[at] == ' ' || line[at] == '\t') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    // The sender may hold spaces (a quoted local part): the date is looked for after each word.
    for (std::size_t i = 1; i < words.size(); ++i)
        if (IsWeekday(words[i]) && IsDateTail(words, i + 1)) return true;
    return false;
}

std::string TMbox::StateDirectory()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/qvexport";
    std::string home;
    if (const char* env = std::getenv("HOME"); env && env[0] == '/') {
        home = env;
    } else {
        struct passwd pw, *found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir[0] == '/') home = found->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.local/state/qvexport";
}

std::string TMbox::JournalPath(const std::string& path)
{
    const std::string real = RealPath(path);
    return (real.empty() ? path : real) + ".qvjournal";
}

TMbox::TMbox(std::string path, const TStoreOptions& options) : TMailStore(std::move(path)), options_(options)
{
    // The locks and the journal belong beside the file itself, not beside a link to it.
    file_ = RealPath(Location());
    if (file_.empty()) throw qv::EInOutError(qv::stores::Failure("cannot read the mbox", Location(), errno));
    fd_ = ::open(file_.c_str(), O_RDWR | O_CLOEXEC);
    writable_ = fd_ >= 0;
    if (!writable_) {
        const int err = errno;
        if (err == EACCES || err == EROFS) fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw qv::EInOutError(qv::stores::Failure("cannot read the mbox", Location(), err == EACCES || err == EROFS ? errno : err));
        cannotSave_ = std::string("it is not writable (") + std::strerror(err) + ")";
    }
    try {
        lock_ = std::make_unique<TMboxLock>(Location(), file_, fd_, writable_, options_.lockWait, options_.say, options_.stopped);
        struct stat st;
        if (::fstat(fd_, &st) != 0) throw qv::EInOutError(qv::stores::Failure("cannot read the mbox", Location(), errno));
        // A journal is beside the mbox, or in the state directory when the mbox's directory
        // took no file when it was written.
        const std::string beside = file_ + ".qvjournal";
        const std::string stateDir = StateDirectory();
        const std::string inState = stateDir.empty() ? std::string() : stateDir + "/" + StateJournalName(st);
        Recover(beside);
        if (!inState.empty()) Recover(inState);
        if (!lock_->DotLockRefused()) {
            journal_ = beside;
        } else if (stateDir.empty()) {
            if (cannotSave_.empty()) cannotSave_ = "its directory is not writable and there is no home directory for the journal of its rewrite";
        } else {
            int err = MakeDirectories(stateDir);
            if (err == 0 && ::access(stateDir.c_str(), W_OK | X_OK) != 0) err = errno;
            if (err == 0) journal_ = inState;
            else if (cannotSave_.empty())
                cannotSave_ = "its directory is not writable, nor is " + stateDir + " for the journal of its rewrite (" + std::strerror(err) + ")";
        }
        Index();
    } catch (...) {
        lock_.reset();
        ::close(fd_);
        throw;
    }
    SetDisplayName(Location().substr(Location().find_last_of('/') + 1));
    // Said before the run does anything, not found out at its end.
    if (!cannotSave_.empty()) options_.say("warning: read marks cannot be saved in the mbox " + Location() + ": " + cannotSave_);
}

TMbox::~TMbox()
{
    try {
        Flush();
    } catch (const std::exception&) {
        // The caller that wants to know calls Flush itself.
    }
    lock_.reset();
    ::close(fd_);
}

void TMbox::Pause(const char* point) const
{
    if (options_.pause) options_.pause(point);
}

// A journal left by a rewrite that did not finish. Stopped while the mbox was being rewritten,
// the old content goes back, but only into the state the rewrite left: a journal that does not
// fit the mbox as it is now (another program changed it since) is set aside and named in an
// error, the mbox untouched. Otherwise the mbox was untouched, or its new content complete:
// the journal just goes.
void TMbox::Recover(const std::string& path)
{
    Fd journal{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (journal.fd < 0) {
        if (errno == ENOENT) return;
        throw qv::EInOutError(qv::stores::Failure("cannot read the journal of an interrupted rewrite of the mbox", path, errno));
    }
    Journal j;
    if (j.Load(journal.fd, path) && j.phase == '1') {
        std::string why;
        if (j.version < 2) why = "it was written by an earlier version of qvexport, which did not record what it was for";
        else if (!StoppedRewrite(fd_, Location(), journal.fd, path, j)) why = "the mbox was changed since that rewrite was stopped";
        if (!why.empty()) {
            const std::string aside = SetAside(path);
            throw qv::EInOutError("the journal " + path + " of an interrupted rewrite of the mbox " + Location() + " was not applied: " + why +
                                  "; the mbox is unchanged and the journal is kept as " + aside);
        }
        if (!writable_) throw qv::EInOutError("the mbox " + Location() + " has an interrupted rewrite to undo but is not writable: " + path);
        Restore(fd_, Location(), journal.fd, path, j);
        options_.say("warning: the mbox " + Location() + " was being rewritten when its run was stopped; its old content is "
                     "back from " + path + " (the read flags of that run were not saved)");
    }
    if (::unlink(path.c_str()) != 0) throw qv::EInOutError(qv::stores::Failure("cannot remove", path, errno));
    SyncDirectoryOf(path);
}

// One pass over the file in blocks, never holding a line whole (a line may be gigabytes of
// zero bytes): of each line its start, its length and its first kLineHead bytes, enough to tell
// a "From " line, an empty line and the header fields read here. The file is hashed on the way.
void TMbox::Index()
{
    constexpr std::uint64_t kNone = ~std::uint64_t(0);
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw qv::EInOutError(qv::stores::Failure("cannot read the mbox", Location(), errno));
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);

    // Where a body of `length` bytes from `bodyStart` ends, if that agrees with the file: at its
    // end, or at the start of a line that is a "From " line or an empty one before a "From " line.
    auto bodyEnd = [&](std::uint64_t bodyStart, std::uint64_t length) {
        if (length > size - bodyStart) return kNone;
        const std::uint64_t end = bodyStart + length;
        if (end == size) return end;
        std::string next(2 * kLineHead + 1, '\0');
        const std::size_t got = PreadSome(fd_, &next[0], next.size(), end - 1, Location());
        if (got < 2 || next[0] != '\n') return kNone;
        const std::string_view text(next.data() + 1, got - 1);
        const bool atEnd = end - 1 + got == size;
        const std::optional<std::string_view> line = WholeLine(text, atEnd);
        if (!line) return kNone;
        if (IsFromLine(Chomp(*line))) return end;
        if (!IsEmptyLine(*line)) return kNone;
        const std::optional<std::string_view> after = WholeLine(text.substr(line->size()), atEnd);
        return after && IsFromLine(Chomp(*after)) ? end : kNone;
    };

    // The line being read.
    std::uint64_t lineStart = 0, lineLength = 0;
    std::string head;  // its first kLineHead bytes
    head.reserve(kLineHead);
    bool onlyReturns = true, tailR = false, tailF = false;  // R and F past the head
    // The mail being indexed.
    std::uint64_t lastEmpty = 0, contentEnd = kNone;  // the end that its Content-Length gives
    std::optional<std::uint64_t> contentLength;
    bool previousEmpty = true, inHeader = false;
    std::uint8_t flags = 0;
    // The message before a "From " line (or the end) ends where its separating empty line starts.
    auto finish = [&](std::uint64_t at) {
        Message& m = messages_.back();
        m.end = std::max(m.header, contentEnd != kNone ? contentEnd : previousEmpty ? lastEmpty : at);
        if (inHeader || m.body > m.end) m.body = m.end;
        AddMail(std::to_string(messages_.size()), flags);
    };
    auto onLine = [&](bool broken) {
        const std::uint64_t offset = lineStart;
        const bool whole = lineLength == head.size();
        const bool inBody = contentEnd != kNone && offset < contentEnd;
        if (!inBody && (previousEmpty || offset == contentEnd) && whole && IsFromLine(Chomp(std::string_view(head)))) {
            if (!messages_.empty()) finish(offset);
            messages_.push_back({offset, offset + lineLength, 0, 0});
            inHeader = true;
            flags = 0;
            contentLength.reset();
            contentEnd = kNone;
            previousEmpty = false;
            return;
        }
        const bool empty = broken && onlyReturns;
        if (inHeader && !messages_.empty()) {
            if (empty) {
                inHeader = false;
                messages_.back().body = offset;
                if (contentLength) contentEnd = bodyEnd(offset + lineLength, *contentLength);
            } else if (StartsWithNoCase(head, "Status:") && (head.find('R', 7) != std::string::npos || tailR)) {
                flags |= kRead;
            } else if (StartsWithNoCase(head, "X-Status:") && (head.find('F', 9) != std::string::npos || tailF)) {
                flags |= kSelected;
            } else if (!contentLength && whole && StartsWithNoCase(head, "Content-Length:")) {
                contentLength = ContentLength(head);
            }
        }
        if (empty) lastEmpty = offset;
        previousEmpty = empty;
    };

    Hasher hash;
    std::vector<char> block(1 << 16);
    std::uint64_t pos = 0;
    while (pos < size) {
        const ssize_t n = ::pread(fd_, block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - pos)),
                                  static_cast<off_t>(pos));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw qv::EInOutError(qv::stores::Failure("cannot read the mbox", Location(), errno));
        if (n == 0) break;  // cut short meanwhile: indexed as far as it goes
        hash.Add(block.data(), static_cast<std::size_t>(n));
        for (const char *p = block.data(), *end = p + n; p < end;) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const std::size_t take = static_cast<std::size_t>((lf ? lf + 1 : end) - p);
            const std::size_t keep = std::min(take, kLineHead - head.size());
            head.append(p, keep);
            if (keep < take && inHeader) {
                tailR = tailR || std::memchr(p + keep, 'R', take - keep);
                tailF = tailF || std::memchr(p + keep, 'F', take - keep);
            }
            for (const char* c = p; onlyReturns && c < p + take - (lf ? 1 : 0); ++c) onlyReturns = *c == '\r';
            lineLength += take;
            p += take;
            if (lf) {
                onLine(true);
                lineStart += lineLength;
                lineLength = 0;
                head.clear();
                onlyReturns = true;
                tailR = tailF = false;
            }
        }
        pos += static_cast<std::uint64_t>(n);
    }
    if (lineLength > 0) onLine(false);
    size_ = static_cast<off_t>(pos);
    if (!messages_.empty()) finish(pos);
    if (::fstat(fd_, &st) != 0) throw qv::EInOutError(qv::stores::Failure("cannot read the mbox", Location(), errno));
    mtimeNs_ = MtimeNs(st);
    hash_ = hash.Value();
    hashValid_ = true;
    onDisk_.resize(messages_.size());
    for (std::size_t i = 0; i < messages_.size(); ++i) onDisk_[i] = IsRead(i);
    if (messages_.empty() && size_ > 0)
        throw qv::EInOutError("not an mbox file (no \"From \" line of the mbox form, such as \"From sender Mon Dec  7 10:00:00 2026\"): " +
                              Location());
}

std::string TMbox::Read(std::uint64_t offset, std::uint64_t size) const
{
    std::string bytes(static_cast<std::size_t>(size), '\0');
    PreadAll(fd_, &bytes[0], bytes.size(), offset, Location());
    return bytes;
}

int TMbox::Permissions(std::size_t) const
{
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

std::string TMbox::Source(std::size_t index) const
{
    const Message& m = messages_[index];
    lock_->Touch();
    const std::string raw = Read(m.header, m.end - m.header);
    // Undo the ">From " quoting: one '>' less on lines of '>'s followed by "From ".
    std::string source;
    source.reserve(raw.size());
    std::size_t pos = 0;
    while (pos < raw.size()) {
        std::size_t end = raw.find('\n', pos);
        end = end == std::string::npos ? raw.size() : end + 1;
        std::size_t quotes = pos;
        while (quotes < end && raw[quotes] == '>') ++quotes;
        const bool quoted = quotes > pos && raw.compare(quotes, 5, "From ") == 0;
        source.append(raw, quoted ? pos + 1 : pos, quoted ? end - pos - 1 : end - pos);
        pos = end;
    }
    return source;
}

void TMbox::PersistFlags(std::size_t index, std::uint8_t)
{
    pending_.push_back(static_cast<std::uint32_t>(index));
}

void TMbox::Flush()
{
    if (pending_.empty()) return;
    // Whatever happens, these changes are written once: a failure says they were not saved.
    struct Done {
        std::vector<std::uint32_t>& pending;
        ~Done() { pending.clear(); }
    } done{pending_};
    std::vector<std::uint32_t> changed;
    for (std::uint32_t index : pending_)
        if (IsRead(index) != onDisk_[index]) changed.push_back(index);
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    if (changed.empty()) return;
    if (!cannotSave_.empty()) throw qv::EInOutError("cannot save the read flags of the mbox " + Location() + ": " + cannotSave_);

    // The edits, the new size of each edited header, and what the file grows by.
    std::vector<Edit> edits;
    std::vector<std::uint64_t> headerSizes;
    std::int64_t growth = 0;
    for (std::uint32_t index : changed) {
        const Message& m = messages_[index];
        // A "From " line that ended the file gets its break.
        const bool lineBreak = IsRead(index) && m.header > m.from && Read(m.header - 1, 1) != "\n";
        const std::uint64_t header = WithReadFlag(Read(m.header, m.body - m.header), IsRead(index)).size();
        growth += static_cast<std::int64_t>(header + lineBreak) - static_cast<std::int64_t>(m.body - m.header);
        edits.push_back({m.header, m.body, IsRead(index), lineBreak});
        headerSizes.push_back(header);
    }
    const std::uint64_t first = messages_[changed.front()].from;

    // The old bytes to the journal, on the disk before the mbox is touched; again when a
    // program that takes no lock appended a mail meanwhile.
    const std::string& journalPath = journal_;
    struct stat st;
    std::uint64_t oldSize = 0, newSize = 0;
    Journal j;
    Fd journal{-1};
    auto fail = [&](const std::string& what) {
        ::unlink(journalPath.c_str());
        throw qv::EInOutError("cannot save the read flags of the mbox " + Location() + ": " + what + "; the mbox is unchanged");
    };
    for (int attempt = 0;; ++attempt) {
        // Nothing but appended mails may have changed the file since it was indexed.
        if (::fstat(fd_, &st) != 0) throw qv::EInOutError(qv::stores::Failure("cannot read the mbox", Location(), errno));
        oldSize = static_cast<std::uint64_t>(st.st_size);
        if ((st.st_size != size_ || MtimeNs(st) != mtimeNs_) &&
            (st.st_size < size_ || !hashValid_ || HashOf(fd_, static_cast<std::uint64_t>(size_), Location()) != hash_))
            throw qv::EInOutError("the mbox changed since it was read (not only by new mails appended); read flags not saved: " +
                                  Location());
        newSize = static_cast<std::uint64_t>(static_cast<std::int64_t>(oldSize) + growth);

        if (journal.fd >= 0) ::close(journal.fd);
        journal.fd = ::open(journalPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (journal.fd < 0)
            throw qv::EInOutError(qv::stores::Failure("cannot save the read flags: cannot create the journal", journalPath, errno));
        j = Journal();
        j.device = static_cast<std::uint64_t>(st.st_dev), j.inode = static_cast<std::uint64_t>(st.st_ino);
        j.first = first, j.oldSize = oldSize, j.extent = std::max(oldSize, newSize), j.newSize = newSize;
        j.edits = edits;
        const std::string head = j.Head(), meta = j.Meta();
        j.dataOffset = head.size() + meta.size();
        try {
            PwriteAll(journal.fd, (head + meta).data(), head.size() + meta.size(), 0, journalPath);
            Hasher hash;
            hash.Add(meta.data(), meta.size());
            Copy(fd_, first, journal.fd, j.dataOffset, oldSize - first, Location(), journalPath, &hash);
            const std::string tail = Journal::Tail(hash.Value());
            PwriteAll(journal.fd, tail.data(), tail.size(), j.dataOffset + (oldSize - first), journalPath);
            if (::fsync(journal.fd) != 0) throw qv::EInOutError(qv::stores::Failure("cannot write", journalPath, errno));
        } catch (const qv::EInOutError& error) {
            fail(error.what());
        }
        if (::fstat(fd_, &st) != 0) fail(qv::stores::Failure("cannot read", Location(), errno));
        if (static_cast<std::uint64_t>(st.st_size) == oldSize) break;
        if (attempt == 3) fail("it keeps growing while its journal is written");
        ::unlink(journalPath.c_str());
    }
    SyncDirectoryOf(journalPath);
    Pause("rewrite-journal");

    // The space first, so that a full disk fails before anything changes.
    if (newSize > oldSize) {
        const int err = ::posix_fallocate(fd_, static_cast<off_t>(oldSize), static_cast<off_t>(newSize - oldSize));
        if (err != 0) {
            if (::ftruncate(fd_, static_cast<off_t>(oldSize)) != 0) {
                // Nothing more to do: the journal stays and the next opening puts it right.
                throw qv::EInOutError(qv::stores::Failure("cannot save the read flags: cannot make room in the mbox", Location(), err));
            }
            fail(qv::stores::Failure("cannot make room", Location(), err));
        }
    }

    // The rewrite, from the journal's copy of the old bytes, as the journal describes it.
    try {
        SetPhase(journal.fd, '1', journalPath);
        std::uint64_t out = first;
        NewContent(
            journal.fd, journalPath, j,
            [&](const char* data, std::size_t size) {
                if (size > j.extent - out) throw qv::EInOutError("the new content does not fit the room made for it: " + Location());
                PwriteAll(fd_, data, size, out, Location());
                out += size;
                return true;
            },
            [&](std::size_t edited) {
                if (edited == (j.edits.size() + 1) / 2) Pause("rewrite-half");
            });
        if (out != newSize) throw qv::EInOutError("the new content is not of the size foreseen: " + Location());
        // Growing, the file has its size already: a mail that a program taking no lock appends
        // meanwhile stays after it.
        if ((newSize < oldSize && ::ftruncate(fd_, static_cast<off_t>(newSize)) != 0) || ::fsync(fd_) != 0)
            throw qv::EInOutError(qv::stores::Failure("cannot write", Location(), errno));
        SetPhase(journal.fd, '2', journalPath);
    } catch (const std::exception& error) {
        // Undone now if it can be; else the journal stays and the next opening undoes it.
        try {
            j.phase = '1';
            Restore(fd_, Location(), journal.fd, journalPath, j);
        } catch (const std::exception&) {
            throw qv::EInOutError("cannot save the read flags of the mbox " + Location() + ": " + error.what() +
                                  "; its old content is kept in " + journalPath + " and put back when it is next opened");
        }
        fail(error.what());
    }
    ::unlink(journalPath.c_str());
    SyncDirectoryOf(journalPath);

    // The offsets of the messages from the first changed one on.
    std::int64_t shift = 0;
    std::size_t next = 0;
    for (std::size_t i = changed.front(); i < messages_.size(); ++i) {
        Message& m = messages_[i];
        const auto move = [&shift](std::uint64_t offset) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + shift); };
        if (next < changed.size() && changed[next] == i) {
            const std::uint64_t from = move(m.from), header = move(m.header) + edits[next].lineBreak;
            const std::uint64_t body = header + headerSizes[next];
            shift += static_cast<std::int64_t>(edits[next].lineBreak + headerSizes[next]) - static_cast<std::int64_t>(m.body - m.header);
            m = {from, header, body, move(m.end)};
            ++next;
        } else {
            m = {move(m.from), move(m.header), move(m.body), move(m.end)};
        }
    }
    for (std::uint32_t index : changed) onDisk_[index] = IsRead(index);
    if (::fstat(fd_, &st) == 0) {
        size_ = st.st_size;
        mtimeNs_ = MtimeNs(st);
    }
    hashValid_ = false;  // a later change of the file is refused
}
