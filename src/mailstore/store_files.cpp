#include "mailstore/store_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

std::string qv::stores::Failure(const std::string& what, const std::string& path, int err)
{
    return what + ": " + path + ": " + std::strerror(err);
}

namespace {

// Reads the file open as `fd` (closed here) into `contents`: the size fstat gives, and then on to
// its end when `untilEnd` (a file that may grow meanwhile) or only that much (a delivered mail
// never changes). Returns 0, or the errno of the failure.
int ReadOpenFile(int fd, bool untilEnd, std::string& contents)
{
    struct stat st;
    int err = 0;
    if (::fstat(fd, &st) != 0) err = errno;
    else if (!S_ISREG(st.st_mode)) err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    contents.assign(err ? 0 : static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (!err) {
        if (done == contents.size()) {
            if (!untilEnd && done > 0) break;
            contents.resize(done + 65536);
        }
        const ssize_t n = ::read(fd, &contents[done], contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    contents.resize(err ? 0 : done);
    return err;
}

}  // namespace

std::string qv::stores::ReadFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw qv::EInOutError(Failure("cannot read", path, errno));
    std::string contents;
    if (const int err = ReadOpenFile(fd, true, contents)) throw qv::EInOutError(Failure("cannot read", path, err));
    return contents;
}

int qv::stores::ReadFileAt(int dirFd, const char* name, std::string& contents)
{
    // Not blocking: a FIFO put among the mails is refused by fstat instead of waiting for a writer.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        contents.clear();
        return errno;
    }
    return ReadOpenFile(fd, false, contents);
}
