#include "mailstore/mbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mailstore/store_files.h"
#include "mailstore/mbox_lock.h"
#include "platform/platform.h"

namespace {

bool StartsWithNoCase(const std::string& line, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    return line.size() >= n && ::strncasecmp(line.c_str(), prefix, n) == 0;
}

bool IsEmptyLine(const std::string& line) { return line.empty() || line == "\r"; }

// Lines of a file read in large blocks: each with its offset and its line break kept.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    bool Next(std::string& line, std::uint64_t& offset)
    {
        line.clear();
        offset = offset_;
        for (;;) {
            if (pos_ == size_) {
                const ssize_t n = ::read(fd_, block_, sizeof block_);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throw qv::EInOutError(std::string("cannot read the mbox: ") + std::strerror(errno));
                if (n == 0) return !line.empty();
                size_ = static_cast<std::size_t>(n);
                pos_ = 0;
            }
            const char* start = block_ + pos_;
            const void* lf = std::memchr(start, '\n', size_ - pos_);
            const std::size_t take = lf ? static_cast<const char*>(lf) - start + 1 : size_ - pos_;
            line.append(start, take);
            pos_ += take;
            offset_ += take;
            if (lf) return true;
        }
    }

private:
    int fd_;
    char block_[1 << 16];
    std::size_t pos_ = 0, size_ = 0;
    std::uint64_t offset_ = 0;
};

std::string Chomp(const std::string& line)
{
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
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
        for (std::size_t i = 0; i < size; ++i) {
            word_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * fill_);
            if (++fill_ == 8) Mix();
        }
    }
    std::uint64_t Value()
    {
        Hasher copy = *this;
        copy.word_ ^= 0x80ULL << (8 * (copy.fill_ % 8));
        copy.Mix();
        return copy.hash_ ^ (copy.hash_ >> 29);
    }

private:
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

// Copies `size` bytes from `from` at `fromOffset` to `to` at `toOffset`, a block at a time;
// with `hash`, the bytes are hashed on the way.
void Copy(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset, std::uint64_t size, const std::string& fromPath,
          const std::string& toPath, Hasher* hash = nullptr)
{
    std::vector<char> block(std::min<std::uint64_t>(size, 1 << 20));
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
    std::vector<char> block(std::min<std::uint64_t>(size, 1 << 20));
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

// The journal of a rewrite: a first line "QVJ1 <phase>", a line "<first> <old size> <extent>
// <new size>", the old bytes from <first> to <old size>, and a last line "END <hash>" that
// makes it complete. Phase 0: the mbox is untouched; 1: it is being rewritten (its size is at
// least <extent>, so whatever follows <extent> was appended after a crash); 2: the new content
// is complete.
struct Journal {
    static constexpr std::size_t kPhaseOffset = 5;
    std::uint64_t first = 0, oldSize = 0, extent = 0, newSize = 0, dataOffset = 0;
    char phase = '0';

    std::string Head() const
    {
        return std::string("QVJ1 ") + phase + "\n" + std::to_string(first) + " " + std::to_string(oldSize) + " " +
               std::to_string(extent) + " " + std::to_string(newSize) + "\n";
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
        char head[128] = {};
        if (::fstat(fd, &st) != 0) return false;
        const ssize_t n = ::pread(fd, head, sizeof head - 1, 0);
        unsigned long long f, o, e, s;
        int used = 0;
        if (n < 8 || std::sscanf(head, "QVJ1 %c\n%llu %llu %llu %llu\n%n", &phase, &f, &o, &e, &s, &used) != 5 || used == 0 ||
            f > o)
            return false;
        first = f, oldSize = o, extent = e, newSize = s, dataOffset = static_cast<std::uint64_t>(used);
        const std::uint64_t tailAt = dataOffset + (oldSize - first);
        if (static_cast<std::uint64_t>(st.st_size) != tailAt + Tail(0).size()) return false;
        Hasher hash;
        std::vector<char> block(1 << 20);
        for (std::uint64_t at = dataOffset; at < tailAt;) {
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

TMbox::TMbox(std::string path, const TStoreOptions& options) : TMailStore(std::move(path)), options_(options)
{
    fd_ = ::open(Location().c_str(), O_RDWR | O_CLOEXEC);
    writable_ = fd_ >= 0;
    if (fd_ < 0 && (errno == EACCES || errno == EROFS)) fd_ = ::open(Location().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw qv::EInOutError(qv::stores::Failure("cannot read the mbox", Location(), errno));
    try {
        lock_ = std::make_unique<TMboxLock>(Location(), fd_, writable_, options_.lockWait, options_.say, options_.stopped);
        Recover();
        Index();
    } catch (...) {
        lock_.reset();
        ::close(fd_);
        throw;
    }
    SetDisplayName(Location().substr(Location().find_last_of('/') + 1));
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

// A journal left by a rewrite that did not finish: the old content goes back (or, when the new
// content was complete, the journal just goes).
void TMbox::Recover()
{
    const std::string path = JournalPath(Location());
    Fd journal{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (journal.fd < 0) {
        if (errno == ENOENT) return;
        throw qv::EInOutError(qv::stores::Failure("cannot read the journal of an interrupted rewrite of the mbox", path, errno));
    }
    Journal j;
    if (j.Load(journal.fd, path) && j.phase == '1') {
        if (!writable_) throw qv::EInOutError("the mbox " + Location() + " has an interrupted rewrite to undo but is not writable: " + path);
        Restore(fd_, Location(), journal.fd, path, j);
        options_.say("warning: the mbox " + Location() + " was being rewritten when its run was stopped; its old content is "
                     "back from " + path + " (the read flags of that run were not saved)");
    }
    // An incomplete journal was cut short before the mbox was touched; in phase 2 the new
    // content was complete.
    if (::unlink(path.c_str()) != 0) throw qv::EInOutError(qv::stores::Failure("cannot remove", path, errno));
    SyncDirectoryOf(path);
}

void TMbox::Index()
{
    if (::lseek(fd_, 0, SEEK_SET) != 0) throw qv::EInOutError(qv::stores::Failure("cannot read the mbox", Location(), errno));
    LineReader reader(fd_);
    std::string line;
    std::uint64_t offset = 0, lastEmpty = 0;
    bool previousEmpty = true, inHeader = false;
    std::uint8_t flags = 0;
    // The message before a "From " line (or the end) ends where its separating empty line starts.
    auto finish = [&](std::uint64_t at) {
        Message& m = messages_.back();
        m.end = std::max(m.header, previousEmpty ? lastEmpty : at);
        if (inHeader || m.body > m.end) m.body = m.end;
        AddMail(std::to_string(messages_.size()), flags);
    };
    while (reader.Next(line, offset)) {
        if (previousEmpty && line.compare(0, 5, "From ") == 0) {
            if (!messages_.empty()) finish(offset);
            messages_.push_back({offset, offset + line.size(), 0, 0});
            inHeader = true;
            flags = 0;
            previousEmpty = false;
            continue;
        }
        const bool empty = line.back() == '\n' && IsEmptyLine(Chomp(line));
        if (inHeader && !messages_.empty()) {
            if (empty) {
                inHeader = false;
                messages_.back().body = offset;
            } else if (StartsWithNoCase(line, "Status:") && Chomp(line).find('R', 7) != std::string::npos) flags |= kRead;
            else if (StartsWithNoCase(line, "X-Status:") && Chomp(line).find('F', 9) != std::string::npos) flags |= kSelected;
        }
        if (empty) lastEmpty = offset;
        previousEmpty = empty;
    }
    size_ = static_cast<off_t>(offset + line.size());
    if (!messages_.empty()) finish(static_cast<std::uint64_t>(size_));
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw qv::EInOutError(qv::stores::Failure("cannot read the mbox", Location(), errno));
    mtimeNs_ = MtimeNs(st);
    hash_ = HashOf(fd_, static_cast<std::uint64_t>(size_), Location());
    hashValid_ = true;
    onDisk_.resize(messages_.size());
    for (std::size_t i = 0; i < messages_.size(); ++i) onDisk_[i] = IsRead(i);
    if (messages_.empty() && size_ > 0)
        throw qv::EInOutError("not an mbox file (no line starts with \"From \"): " + Location());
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
    if (changed.empty()) {
        pending_.clear();
        return;
    }
    if (!writable_) throw qv::EInOutError("cannot save the read flags: the mbox is not writable: " + Location());

    // The new header of each changed message, and what the file grows by.
    struct Change {
        std::uint32_t index;
        bool lineBreak;  // a "From " line that ended the file gets its break
        std::string header;
    };
    std::vector<Change> changes;
    std::int64_t growth = 0;
    for (std::uint32_t index : changed) {
        const Message& m = messages_[index];
        const bool lineBreak = IsRead(index) && m.header > m.from && Read(m.header - 1, 1) != "\n";
        std::string header = WithReadFlag(Read(m.header, m.body - m.header), IsRead(index));
        growth += static_cast<std::int64_t>(header.size() + lineBreak) - static_cast<std::int64_t>(m.body - m.header);
        changes.push_back({index, lineBreak, std::move(header)});
    }
    const std::uint64_t first = messages_[changes.front().index].from;

    // The old bytes to the journal, on the disk before the mbox is touched; again when a
    // program that takes no lock appended a mail meanwhile.
    const std::string journalPath = JournalPath(Location());
    struct stat st;
    std::uint64_t oldSize = 0, newSize = 0, extent = 0;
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
        extent = std::max(oldSize, newSize);

        if (journal.fd >= 0) ::close(journal.fd);
        journal.fd = ::open(journalPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (journal.fd < 0)
            throw qv::EInOutError(qv::stores::Failure("cannot save the read flags: cannot create the journal", journalPath, errno));
        j = Journal();
        j.first = first, j.oldSize = oldSize, j.extent = extent, j.newSize = newSize;
        const std::string head = j.Head();
        j.dataOffset = head.size();
        try {
            PwriteAll(journal.fd, head.data(), head.size(), 0, journalPath);
            Hasher hash;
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

    // The rewrite, from the journal's copy of the old bytes.
    try {
        SetPhase(journal.fd, '1', journalPath);
        std::uint64_t in = first, out = first;  // positions in the old file and in the new one
        auto copyOld = [&](std::uint64_t until) {
            Copy(journal.fd, j.dataOffset + (in - first), fd_, out, until - in, journalPath, Location());
            out += until - in;
            in = until;
        };
        std::size_t done = 0;
        for (const Change& change : changes) {
            const Message& m = messages_[change.index];
            copyOld(m.header);
            if (change.lineBreak) PwriteAll(fd_, "\n", 1, out++, Location());
            PwriteAll(fd_, change.header.data(), change.header.size(), out, Location());
            out += change.header.size();
            in = m.body;
            if (++done == (changes.size() + 1) / 2) Pause("rewrite-half");
        }
        copyOld(oldSize);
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
    auto next = changes.begin();
    for (std::size_t i = changes.front().index; i < messages_.size(); ++i) {
        Message& m = messages_[i];
        const auto move = [&shift](std::uint64_t offset) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + shift); };
        if (next != changes.end() && next->index == i) {
            const std::uint64_t from = move(m.from), header = move(m.header) + next->lineBreak;
            const std::uint64_t body = header + next->header.size();
            shift += static_cast<std::int64_t>(next->lineBreak + next->header.size()) - static_cast<std::int64_t>(m.body - m.header);
            m = {from, header, body, move(m.end)};
            ++next;
        } else {
            m = {move(m.from), move(m.header), move(m.body), move(m.end)};
        }
    }
    for (const Change& change : changes) onDisk_[change.index] = IsRead(change.index);
    if (::fstat(fd_, &st) == 0) {
        size_ = st.st_size;
        mtimeNs_ = MtimeNs(st);
    }
    hashValid_ = false;  // a later change of the file is refused
    pending_.clear();
}
