// What the POSIX stores share: how a run opens a store (TStoreOptions), reading a mail's file
// whole, and the wording of a failed system call.
#pragma once

#include <chrono>
#include <functional>
#include <string>

// How a run opens a store.
struct TStoreOptions {
    // How long to wait for an mbox locked by another program.
    std::chrono::milliseconds lockWait{30000};
    // Receives warnings (a stale lock removed, a rewrite undone) and waiting notices.
    std::function<void(const std::string&)> say = [](const std::string&) {};
    // Called at the named points of an mbox rewrite ("rewrite-journal", "rewrite-half"), for
    // tests that stop or kill a run there.
    std::function<void(const char*)> pause;
    // Asked while waiting for a lock: true ends the wait with an error (the run was interrupted).
    std::function<bool()> stopped;
};

namespace qv::stores {
// The whole file at a native path. Throws qv::EInOutError naming the file.
std::string ReadFile(const std::string& path);
// Reads the file `name` in the directory open as `dirFd` into `contents`, as long as it was when
// opened (a delivered mail does not change). Returns 0, or the errno of the failure (a file that
// is not a regular one: EINVAL, a directory: EISDIR).
int ReadFileAt(int dirFd, const char* name, std::string& contents);
// The error message for a failed system call on `path`.
std::string Failure(const std::string& what, const std::string& path, int err);
}  // namespace qv::stores
