// The bytes a file's search prints, gathered and handed to a stream in large writes: a printed
// line costs appends to memory instead of several stream calls. The memory stays from file to
// file; the stream is the one of the file being searched. A write the stream refuses is kept as
// the errno it left (Error), and nothing more is written.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>

namespace qv::grep_command {

class OutBuffer {
public:
    static constexpr std::size_t kFlushAt = std::size_t{1} << 16;
    OutBuffer() = default;
    ~OutBuffer() { Flush(); }
    OutBuffer(const OutBuffer&) = delete;
    OutBuffer& operator=(const OutBuffer&) = delete;

    // Room for n more bytes at the end; Commit says how many of them were written.
    char* Room(std::size_t n)
    {
        if (cap_ - len_ < n) Grow(n);
        return data_.get() + len_;
    }
    void Commit(std::size_t k)
    {
        len_ += k;
        if (len_ >= kFlushAt) Flush();
    }
    void Put(char c) { *Room(1) = c, Commit(1); }
    void Put(std::string_view s)
    {
        if (s.size() >= kFlushAt && out_ != nullptr) {
            // A long line goes to the stream as it lies, never copied whole.
            Flush();
            Send(s.data(), s.size());
            return;
        }
        if (!s.empty()) std::memcpy(Room(s.size()), s.data(), s.size()), Commit(s.size());
    }
    // Decimal digits of a count or an offset, after spaces up to `width` characters.
    void PutNumber(unsigned long long v, int width = 0)
    {
        char digits[48];
        char* p = digits + sizeof digits;
        do *--p = static_cast<char>('0' + v % 10);
        while ((v /= 10) != 0);
        while (digits + sizeof digits - p < width && p > digits) *--p = ' ';
        Put(std::string_view(p, static_cast<std::size_t>(digits + sizeof digits - p)));
    }
    // Writes what is gathered to out and goes on with out (null: none yet).
    void Bind(std::ostream* out)
    {
        Flush();
        out_ = out;
        error_ = 0;
    }
    void Flush()
    {
        if (len_ > 0 && out_ != nullptr) Send(data_.get(), len_);
        len_ = 0;
    }
    // Flushes, then flushes the stream itself (--line-buffered).
    void FlushStream()
    {
        Flush();
        if (out_ == nullptr || error_ != 0) return;
        errno = 0;
        out_->flush();
        Check();
    }
    // The errno of the first write the stream refused since Bind (EIO when it left none); 0: none.
    int Error() const { return error_; }

private:
    void Send(const char* p, std::size_t n)
    {
        if (error_ != 0) return;
        errno = 0;
        out_->write(p, static_cast<std::streamsize>(n));
        Check();
    }
    // Read right after the stream's call, before anything else can change errno.
    void Check()
    {
        if (out_->bad()) error_ = errno != 0 ? errno : EIO;
    }
    void Grow(std::size_t n)
    {
        Flush();
        if (cap_ >= n) return;
        cap_ = std::max(n, kFlushAt + kFlushAt / 2);
        data_ = std::make_unique<char[]>(cap_);
    }

    std::ostream* out_ = nullptr;
    std::unique_ptr<char[]> data_;
    std::size_t cap_ = 0, len_ = 0;
    int error_ = 0;
};

}  // namespace qv::grep_command
