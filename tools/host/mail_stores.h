// Opening the mail store a path names (native tools): a directory with cur/ and new/ is a
// Maildir, any other directory our own folder format, a regular file an mbox.
#pragma once

#include <memory>
#include <string>

#include "mail_store.h"

// Throws qv::EInOutError when the path names nothing readable.
std::unique_ptr<TMailStore> OpenMailStore(const std::string& path);

namespace qv::stores {
// The whole file at a native path. Throws qv::EInOutError naming the file.
std::string ReadFile(const std::string& path);
// The file `name` in the directory open as `dirFd`, as long as it was when opened (a delivered
// mail does not change); errors name it as `shown`.
std::string ReadFileAt(int dirFd, const std::string& name, const std::string& shown);
// The error message for a failed system call on `path`.
std::string Failure(const std::string& what, const std::string& path, int err);
}  // namespace qv::stores
