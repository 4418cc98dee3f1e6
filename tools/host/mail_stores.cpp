/*
 * Opens a mail store by the kind of path given and reads whole files for the stores. Each failed
 * system call becomes a qv::EInOutError whose message names the path and the system's error text.
 */
#include "mail_stores.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mail_folder.h"
#include "maildir.h"
#include "mbox.h"
#include "platform/platform.h"

std::string qv::stores::Failure(const std::string& what, const std::string& path, int err)
{
    return what + ": " + path + ": " + std::strerror(err);
}

std::string qv::stores::ReadFile(const std::string& path) { return ReadFileAt(AT_FDCWD, path, path); }

std::string qv::stores::ReadFileAt(int dirFd, const std::string& name, const std::string& path)
{
    // With AT_FDCWD as dirFd, a relative name is taken from the working directory, which is how
    // ReadFile opens a plain path.
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw qv::EInOutError(Failure("cannot read", path, errno));
    std::string contents;
    struct stat st;
    // The size only reserves space; the loop reads until read returns 0, so the size seen here
    // does not limit what is read.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) contents.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw qv::EInOutError(Failure("cannot read", path, err));
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return contents;
}

std::unique_ptr<TMailStore> OpenMailStore(const std::string& path)
{
    struct stat st;
    // An empty path reports ENOENT, since stat was never called to set errno.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        throw qv::EInOutError(qv::stores::Failure("mail folder not found", path, path.empty() ? ENOENT : errno));
    if (S_ISDIR(st.st_mode)) {
        if (TMaildir::IsMaildir(path)) return std::make_unique<TMaildir>(path);
        return std::make_unique<TMailFolder>(path);
    }
    if (S_ISREG(st.st_mode)) return std::make_unique<TMbox>(path);
    throw qv::EInOutError("not a mail folder, Maildir or mbox file: " + path);
}
