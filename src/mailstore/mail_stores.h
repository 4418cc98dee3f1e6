// Opening the mail store a path names (POSIX systems): a directory with cur/ and new/ is a
// Maildir, any other directory our own folder format, a regular file an mbox.
#pragma once

#include <memory>
#include <string>

#include "mailstore/mail_store.h"
#include "mailstore/store_files.h"

// Throws qv::EInOutError when the path names nothing readable.
std::unique_ptr<TMailStore> OpenMailStore(const std::string& path, const TStoreOptions& options = TStoreOptions());
