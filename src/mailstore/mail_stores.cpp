/*
 * Makes one stat of the path and builds the matching store; any exception that store's constructor
 * throws reaches the caller unchanged.
 */
#include "mailstore/mail_stores.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mailstore/mail_folder.h"
#include "mailstore/maildir.h"
#include "mailstore/mbox.h"
#include "mailstore/store_files.h"
#include "platform/platform.h"

std::unique_ptr<TMailStore> OpenMailStore(const std::string& path, const TStoreOptions& options)
{
    struct stat st;
    // stat is skipped for an empty path, so its errno would be stale: ENOENT is reported instead.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        throw qv::EInOutError(qv::stores::Failure("mail folder not found", path, path.empty() ? ENOENT : errno));
    if (S_ISDIR(st.st_mode)) {
        if (TMaildir::IsMaildir(path)) return std::make_unique<TMaildir>(path);
        return std::make_unique<TMailFolder>(path);
    }
    if (S_ISREG(st.st_mode)) return std::make_unique<TMbox>(path, options);
    // Reached for any other kind, such as a FIFO, socket or device.
    throw qv::EInOutError("not a mail folder, Maildir or mbox file: " + path);
}
