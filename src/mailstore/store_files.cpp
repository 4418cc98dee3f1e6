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

// Reads the file open as `fd` (closed here): the size fstat gives, and then on to its end when
// `untilEnd` (a file that may grow meanwhile) or only that much (a delivered mail never changes).
std::string ReadOpenFile(int fd, const std::string& path, bool untilEnd)
{
    struct stat st;
    int err = 0;
    if (::fstat(fd, &st) != 0) err = errno;
    else if (!S_ISREG(st.st_mode)) err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    std::string contents(err ? 0 : static_cast<std::size_t>(st.st_size), '\0');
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
    if (err) throw qv::EInOutError(qv::stores::Failure("cannot read", path, err));
    contents.resize(done);
    return contents;
}

}  // namespace

std::string qv::stores::ReadFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw qv::EInOutError(Failure("cannot read", path, errno));
    return ReadOpenFile(fd, path, true);
}

std::string qv::stores::ReadFileAt(int dirFd, const std::string& name, const std::string& path)
{
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw qv::EInOutError(Failure("cannot read", path, errno));
    return ReadOpenFile(fd, path, false);
}
