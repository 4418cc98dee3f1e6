/*
 * Takes and releases the locks on an mbox: a dot-lock file beside the resolved file holding this
 * process's id, then an fcntl lock and an flock lock on the given descriptor. The constructor
 * loops, trying the dot-lock first and the kernel locks after it. When any lock is held elsewhere,
 * it gives back the dot-lock, sleeps 50 ms and tries again until the deadline passes or `stopped`
 * returns true. Stale dot-locks are removed along the way. The destructor releases everything, and
 * Touch refreshes the dot-lock's time so that a long hold never looks stale.
 */
#include "mailstore/mbox_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "mailstore/store_files.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// The process id a dot-lock holds (ASCII, as liblockfile and procmail write it), or 0.
long LockPid(const std::string& dotLock)
{
    // A symbolic link, a missing file or an unreadable file all give 0.
    const int fd = ::open(dotLock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    // The number must end at a newline or at the end of the text: "1234\n" gives 1234, while
    // "12ab" or an empty file gives 0.
    return pid > 0 && (*end == '\n' || *end == '\0') ? pid : 0;
}

// EPERM means the process exists but belongs to another user, so it still counts as alive.
bool ProcessAlive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

int SetKernelLock(int fd, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    // An open-file-description lock conflicts with the classic fcntl locks of mail transfer
    // agents, and is not dropped when this process closes another descriptor of the file.
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    // EINVAL means the kernel has no open-file-description locks, so the classic per-process lock
    // is used instead; any other error, such as EAGAIN when the lock is held, is returned.
    if (errno != EINVAL) return errno;
    return ::fcntl(fd, F_SETLK, &fl) == 0 ? 0 : errno;
}

}  // namespace

TMboxLock::TMboxLock(const std::string& path, const std::string& file, int fd, bool writable, std::chrono::milliseconds wait,
                     const std::function<void(const std::string&)>& say, const std::function<bool()>& stopped)
    : path_(path), dotLock_(file + ".lock"), fd_(fd)
{
    // The deadline is fixed once, so the time spent in every retry counts against `wait`.
    const Clock::time_point deadline = Clock::now() + wait;
    bool told = false;
    for (;;) {
        std::string holder;
        // The dot-lock first, then the kernel locks; whatever is held elsewhere makes us give
        // back what we took and try again, so that two programs never wait on each other.
        if (dotLockWanted_ && !haveDotLock_) {
            // O_EXCL makes the creation atomic: of several programs racing, only one creates the
            // file.
            const int lock = ::open(dotLock_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (lock >= 0) {
                const std::string pid = std::to_string(::getpid()) + "\n";
                const bool written = ::write(lock, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
                // errno is saved before close can overwrite it.
                const int err = errno;
                ::close(lock);
                // A dot-lock without a readable pid could only be removed by age, so the partly
                // written file is unlinked before throwing.
                if (!written) {
                    ::unlink(dotLock_.c_str());
                    throw qv::EInOutError(qv::stores::Failure("cannot lock the mbox " + path_ + ": cannot write", dotLock_, err));
                }
                haveDotLock_ = true;
            } else if (errno == EACCES || errno == EROFS || errno == EPERM) {
                say("warning: cannot create the lock file " + dotLock_ + " (" + std::strerror(errno) +
                    "): the mbox is locked with fcntl and flock only");
                dotLockWanted_ = false;
            } else if (errno != EEXIST) {
                throw qv::EInOutError(qv::stores::Failure("cannot lock the mbox " + path_, dotLock_, errno));
            } else {
                struct stat st;
                const long pid = LockPid(dotLock_);
                if (::lstat(dotLock_.c_str(), &st) == 0) {
                    // A lock whose pid cannot be read is judged stale only by its age.
                    const bool gone = pid > 0 && !ProcessAlive(pid);
                    const bool old = std::time(nullptr) - st.st_mtime > kStaleAge.count();
                    struct stat again;
                    // Removed only if it is still the file just examined (not one made meanwhile).
                    if ((gone || old) && ::lstat(dotLock_.c_str(), &again) == 0 && again.st_ino == st.st_ino &&
                        again.st_mtime == st.st_mtime && ::unlink(dotLock_.c_str()) == 0) {
                        say("warning: removed the stale lock file " + dotLock_ + " (" +
                            (gone ? "its process " + std::to_string(pid) + " is gone" : std::string("older than 1024 s")) + ")");
                        // Retries the exclusive creation at once, without waiting.
                        continue;
                    }
                }
                // A live dot-lock leaves `holder` set, so the kernel locks are not tried this
                // round.
                holder = pid > 0 ? "process " + std::to_string(pid) + " (lock file " + dotLock_ + ")" : "the lock file " + dotLock_;
            }
        }
        if (holder.empty()) {
            const int err = SetKernelLock(fd_, writable ? F_WRLCK : F_RDLCK);
            if (err == 0) {
                // ENOLCK or EINVAL from flock means the file system lacks flock, so the fcntl lock
                // alone is accepted.
                if (::flock(fd_, (writable ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 || errno == ENOLCK || errno == EINVAL) {
                    touched_ = Clock::now();
                    return;
                }
                // The fcntl lock is dropped so that this process does not block other programs
                // while it waits.
                SetKernelLock(fd_, F_UNLCK);
                holder = "another program (flock)";
            } else if (err == EAGAIN || err == EACCES) {
                holder = "another program (fcntl)";
            } else {
                // The destructor does not run when the constructor throws, so the dot-lock is
                // removed here.
                if (haveDotLock_) ::unlink(dotLock_.c_str());
                throw qv::EInOutError(qv::stores::Failure("cannot lock the mbox", path_, err));
            }
            if (haveDotLock_) {
                ::unlink(dotLock_.c_str());
                haveDotLock_ = false;
            }
        }
        if (stopped && stopped()) throw qv::EInOutError("interrupted while waiting for the lock of the mbox " + path_);
        if (Clock::now() >= deadline)
            throw qv::EInOutError("the mbox " + path_ + " is locked by " + holder + "; gave up waiting after " +
                                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s");
        // `told` makes the waiting message appear only once per lock attempt.
        if (!told) say("waiting for the lock of the mbox " + path_ + ", held by " + holder);
        told = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TMboxLock::~TMboxLock()
{
    ::flock(fd_, LOCK_UN);
    SetKernelLock(fd_, F_UNLCK);
    if (haveDotLock_) ::unlink(dotLock_.c_str());
}

void TMboxLock::Touch()
{
    const Clock::time_point now = Clock::now();
    // touched_ is first set when the locks are taken, so the file is refreshed at most once every
    // 60 s, well inside kStaleAge.
    if (!haveDotLock_ || now - touched_ < std::chrono::seconds(60)) return;
    touched_ = now;
    ::utimensat(AT_FDCWD, dotLock_.c_str(), nullptr, 0);
}
