/*
 * Serves an mbox file as a mail store. Index reads it once, recording each message's offsets (its
 * "From " line, header, body and end) and its Status:/X-Status: flags. Source reads a message's
 * bytes back and undoes ">From " quoting. PersistFlags only queues an index; Flush later takes the
 * locks, checks that the size and modification time still match Index's, writes a rewritten copy
 * and renames it over the mbox. Rewritten moves the offsets to the new layout, so later reads and
 * flushes match the file.
 */
#include "mbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "mail_stores.h"
#include "platform/platform.h"

namespace {

bool StartsWithNoCase(const std::string& line, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    return line.size() >= n && ::strncasecmp(line.c_str(), prefix, n) == 0;
}

// A line of "\r" alone counts as empty, so CRLF files split into messages as LF files do.
bool IsEmptyLine(const std::string& line) { return line.empty() || line == "\r"; }

// Lines of a file read in large blocks: each with its offset and its line break kept.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    // Gives the next line with its "\n" and sets `offset` to its first byte's place in the file; a
    // last line without a break is still returned, and false comes only when nothing is left.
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
            // A line longer than the block, or split across two reads, is built by appending until
            // a "\n" comes.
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

// Nanoseconds let Flush's change check see a write made within the same second as Index's read.
std::int64_t MtimeNs(const struct stat& st) { return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// The dot-lock and the fcntl write lock of an mbox, held for the object's life.
class MboxLock {
public:
    MboxLock(const std::string& path, int fd) : dotLock_(path + ".lock"), fd_(fd)
    {
        // Up to 21 tries of the O_EXCL create, 100 ms apart, about 2 s in all, while another
        // program holds the dot-lock.
        for (int attempt = 0;; ++attempt) {
            const int lock = ::open(dotLock_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (lock >= 0) {
                ::close(lock);
                break;
            }
            if (errno != EEXIST || attempt == 20)
                throw qv::EInOutError(qv::stores::Failure("cannot lock the mbox (read flags not saved)", dotLock_, errno));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        // F_SETLK does not wait: a lock held by another process fails at once, and the dot-lock
        // just made is removed before the throw.
        if (::fcntl(fd_, F_SETLK, &fl) != 0) {
            const int err = errno;
            ::unlink(dotLock_.c_str());
            throw qv::EInOutError(qv::stores::Failure("the mbox is locked by another program (read flags not saved)", dotLock_, err));
        }
    }
    // Releases in the reverse order of taking: the fcntl lock, then the dot-lock file.
    ~MboxLock()
    {
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        ::fcntl(fd_, F_SETLK, &fl);
        ::unlink(dotLock_.c_str());
    }
    MboxLock(const MboxLock&) = delete;
    MboxLock& operator=(const MboxLock&) = delete;

private:
    std::string dotLock_;
    int fd_;
};

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

void WriteAll(int fd, const std::string& data, const std::string& path)
{
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw qv::EInOutError(qv::stores::Failure("cannot write", path, errno));
        p += n;
        left -= static_cast<std::size_t>(n);
    }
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
            // lineEnd keeps the line's own break: "\r\n", "\n", or nothing at the end of the file.
            const std::string lineEnd = line.substr(Chomp(line).size());
            std::string flags = Chomp(line).substr(7);
            // Example: "Status: RO" with read false becomes "Status: O", and "Status:" with read
            // true becomes "Status: OR"; O is always added.
            flags.erase(std::remove_if(flags.begin(), flags.end(), [](char c) { return c == 'R' || c == ' ' || c == '\t'; }), flags.end());
            if (read) flags += 'R';
            if (flags.find('O') == std::string::npos) flags += 'O';
            std::sort(flags.begin(), flags.end());
            line = "Status: " + flags + lineEnd;
        }
        out += line;
        pos = end;
    }
    // A header without a Status: field gains one only when marking read; clearing read leaves such
    // a header as it was.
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

TMbox::TMbox(std::string path) : TMailStore(std::move(path))
{
    // Index runs first; the display name is the text after the last '/', or the whole path when
    // there is none.
    Index();
    SetDisplayName(Location().substr(Location().find_last_of('/') + 1));
}

TMbox::~TMbox()
{
    try {
        Flush();
    } catch (const std::exception&) {
        // The caller that wants to know calls Flush itself.
    }
}

void TMbox::Index()
{
    Fd file{::open(Location().c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) throw qv::EInOutError(qv::stores::Failure("cannot read the mbox", Location(), errno));
    struct stat st;
    if (::fstat(file.fd, &st) != 0) throw qv::EInOutError(qv::stores::Failure("cannot read the mbox", Location(), errno));
    // Size and time are taken before reading; Flush refuses to write when either differs later.
    size_ = st.st_size;
    mtimeNs_ = MtimeNs(st);

    LineReader reader(file.fd);
    std::string line;
    std::uint64_t offset = 0, lastEmpty = 0;
    // previousEmpty starts true so that a "From " first line opens a message; a "From " line after
    // a non-empty line stays message text.
    bool previousEmpty = true, inHeader = false;
    std::uint8_t flags = 0;
    // The message before a "From " line (or the end) ends where its separating empty line starts.
    auto finish = [&](std::uint64_t at) {
        Message& m = messages_.back();
        // Example: lines "text\n" at 470, "\n" at 480 and "From " at 481 end the message at 480,
        // leaving the separating line out; max keeps end no earlier than the header.
        m.end = std::max(m.header, previousEmpty ? lastEmpty : at);
        if (inHeader || m.body > m.end) m.body = m.end;
        // The id is the message's 1-based number as text ("1", "2", ...), with the flags gathered
        // from its header.
        AddMail(std::to_string(messages_.size()), flags);
    };
    while (reader.Next(line, offset)) {
        if (previousEmpty && line.compare(0, 5, "From ") == 0) {
            if (!messages_.empty()) finish(offset);
            // Fields are {from, header, body, end}: the "From " line's start, the header right
            // after it, and body and end set later.
            messages_.push_back({offset, offset + line.size(), 0, 0});
            inHeader = true;
            flags = 0;
            previousEmpty = false;
            continue;
        }
        // Next never returns an empty string, so line.back() exists; a last line without "\n"
        // never counts as empty.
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
    if (!messages_.empty()) finish(static_cast<std::uint64_t>(size_));
    // An empty file is an mbox without mails; a non-empty one where no message opened is refused.
    if (messages_.empty() && size_ > 0)
        throw qv::EInOutError("not an mbox file (no line starts with \"From \"): " + Location());
}

std::string TMbox::Source(std::size_t index) const
{
    const Message& m = messages_[index];
    Fd file{::open(Location().c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) throw qv::EInOutError(qv::stores::Failure("cannot read the mbox", Location(), errno));
    // The bytes from header to end, so the "From " line is not part of the source.
    std::string raw(static_cast<std::size_t>(m.end - m.header), '\0');
    std::size_t done = 0;
    while (done < raw.size()) {
        const ssize_t n = ::pread(file.fd, &raw[done], raw.size() - done, static_cast<off_t>(m.header + done));
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 before the range is filled means the file got shorter, reported as EIO.
        if (n <= 0) throw qv::EInOutError(qv::stores::Failure("cannot read the mbox", Location(), n < 0 ? errno : EIO));
        done += static_cast<std::size_t>(n);
    }
    // Undo the ">From " quoting: one '>' less on lines of '>'s followed by "From ".
    std::string source;
    source.reserve(raw.size());
    std::size_t pos = 0;
    while (pos < raw.size()) {
        std::size_t end = raw.find('\n', pos);
        end = end == std::string::npos ? raw.size() : end + 1;
        std::size_t quotes = pos;
        while (quotes < end && raw[quotes] == '>') ++quotes;
        // Example: ">From x" gives "From x" and ">>From x" gives ">From x"; ">>text" is kept as it
        // is.
        const bool quoted = quotes > pos && raw.compare(quotes, 5, "From ") == 0;
        source.append(raw, quoted ? pos + 1 : pos, quoted ? end - pos - 1 : end - pos);
        pos = end;
    }
    return source;
}

void TMbox::PersistFlags(std::size_t index, std::uint8_t)
{
    // Only the index is queued; Rewritten reads IsRead at Flush time, so several changes to one
    // mail end in the last.
    pending_.push_back(static_cast<std::uint32_t>(index));
}

std::string TMbox::Rewritten(const std::string& file)
{
    std::vector<bool> changed(messages_.size(), false);
    for (std::uint32_t index : pending_) changed[index] = true;
    std::string out;
    // 12 bytes per queued change covers one added "Status: RO\r\n" field.
    out.reserve(file.size() + pending_.size() * 12);
    std::uint64_t copied = 0;
    for (std::size_t i = 0; i < messages_.size(); ++i) {
        Message& m = messages_[i];
        // The header ends where reading found it ending, so the Status: field written here is
        // the one the next reading sees.
        const std::uint64_t bodyStart = m.body;
        out.append(file, copied, m.from - copied);
        const std::uint64_t from = out.size();
        out.append(file, m.from, m.header - m.from);
        // A "From " line that ends the file without a break: the header written after it
        // must start on a line of its own.
        if (changed[i] && IsRead(i) && out.back() != '\n') out += '\n';
        const std::uint64_t header = out.size();
        const std::string head = file.substr(m.header, bodyStart - m.header);
        out += changed[i] ? WithReadFlag(head, IsRead(i)) : head;
        const std::uint64_t body = out.size();
        out.append(file, bodyStart, m.end - bodyStart);
        const std::uint64_t end = out.size();
        copied = m.end;
        // The new offsets replace the old ones, so Source and the next Flush read the rewritten
        // file right.
        m = {from, header, body, end};
    }
    out.append(file, copied, std::string::npos);
    return out;
}

void TMbox::Flush()
{
    if (pending_.empty()) return;
    Fd file{::open(Location().c_str(), O_RDWR | O_CLOEXEC)};
    if (file.fd < 0) throw qv::EInOutError(qv::stores::Failure("cannot open the mbox to save read flags", Location(), errno));
    MboxLock lock(Location(), file.fd);
    struct stat st;
    if (::fstat(file.fd, &st) != 0) throw qv::EInOutError(qv::stores::Failure("cannot read the mbox", Location(), errno));
    // A change by another writer since Index would make the recorded offsets wrong, so nothing is
    // written and pending_ stays queued.
    if (st.st_size != size_ || MtimeNs(st) != mtimeNs_)
        throw qv::EInOutError("the mbox changed since it was read; read flags not saved: " + Location());

    const std::string contents = Rewritten(qv::stores::ReadFile(Location()));
    std::string temp = Location() + ".qvtmp.XXXXXX";
    // mkstemp replaces XXXXXX in place, so temp holds the real name for the rename and the unlink.
    Fd out{::mkstemp(&temp[0])};
    if (out.fd < 0) throw qv::EInOutError(qv::stores::Failure("cannot create a temporary copy of the mbox", temp, errno));
    try {
        WriteAll(out.fd, contents, temp);
        // The copy takes the mbox's permission bits and reaches the disk before the rename
        // replaces the mbox.
        if (::fchmod(out.fd, st.st_mode & 07777) != 0 || ::fsync(out.fd) != 0)
            throw qv::EInOutError(qv::stores::Failure("cannot write", temp, errno));
        if (::rename(temp.c_str(), Location().c_str()) != 0)
            throw qv::EInOutError(qv::stores::Failure("cannot replace the mbox", Location(), errno));
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    const std::size_t slash = Location().find_last_of('/');
    Fd dir{::open(slash == std::string::npos ? "." : Location().substr(0, slash + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
    struct stat now;
    if (::stat(Location().c_str(), &now) == 0) {
        size_ = now.st_size;
        mtimeNs_ = MtimeNs(now);
    }
    // pending_ is cleared only after success; a throw above leaves the changes queued for a later
    // Flush.
    pending_.clear();
}
