// The locks a program takes on an mbox before reading or rewriting it, as Linux mail programs
// do: the dot-lock NAME.lock beside the file itself (created exclusively, holding our process
// id), an fcntl write lock and an flock lock on the mbox. A stale dot-lock (its process gone, or
// older than kStaleAge) is removed with a warning; a live one is waited for, up to a bounded
// time. Where the directory refuses the dot-lock (a /var/mail that only group mail may write),
// the mbox is locked with the kernel locks alone, as mail programs without that group do.
#pragma once

#include <chrono>
#include <functional>
#include <string>

class TMboxLock {
public:
    // A dot-lock this old is stale whatever it holds (procmail's default lock timeout); ours is
    // touched while it is held, so a long run never looks stale.
    static constexpr std::chrono::seconds kStaleAge{1024};

    // Takes every lock on the mbox named `path` (in messages), the file `file` (its links
    // resolved: the dot-lock goes beside it) open as `fd` (read-write for a write lock, else
    // read-only for a shared one), trying all of them together and starting again while any is
    // held elsewhere, until `wait` has passed. `say` receives the warnings and the message that
    // the run is waiting; `stopped` (may be empty) returning true ends the wait. Throws
    // qv::EInOutError naming the mbox.
    TMboxLock(const std::string& path, const std::string& file, int fd, bool writable, std::chrono::milliseconds wait,
              const std::function<void(const std::string&)>& say, const std::function<bool()>& stopped = nullptr);
    ~TMboxLock();
    TMboxLock(const TMboxLock&) = delete;
    TMboxLock& operator=(const TMboxLock&) = delete;

    // Refreshes the dot-lock's time when it was last touched a while ago.
    void Touch();

    const std::string& DotLockPath() const { return dotLock_; }
    // Whether the directory refused the dot-lock (EACCES, EPERM, EROFS): nothing can be created
    // beside the mbox.
    bool DotLockRefused() const { return !dotLockWanted_; }

private:
    std::string path_, dotLock_;
    int fd_;
    bool haveDotLock_ = false, dotLockWanted_ = true;
    std::chrono::steady_clock::time_point touched_;
};
