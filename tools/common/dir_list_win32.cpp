/*
 * Lists a directory with std::filesystem::directory_iterator, using error codes instead of
 * exceptions throughout. An entry whose kind cannot be read becomes an Error entry and the listing
 * goes on. A failed increment stops the listing, keeping what was read. Identity is never known
 * here.
 */
#include "dir_list.h"

#include <filesystem>
#include <system_error>

namespace qv::tools {

bool ListDirectory(const std::string& dir, bool follow, std::vector<DirEntry>& entries, DirIdentity& identity,
                   std::string& error)
{
    namespace fs = std::filesystem;
    entries.clear();
    error.clear();
    identity = DirIdentity();  // not known: a loop of links runs into the system's limit on path length
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // A failed increment leaves ec set, so leaving here lets the check after the loop report
        // it.
        if (ec) break;
        const bool link = it->is_symlink(ec);
        bool isDir = false, isFile = false;
        // A link's target kind is asked only when following. An unfollowed link stays neither
        // directory nor file and is left out.
        if (!ec && (!link || follow)) {
            isDir = it->is_directory(ec);
            if (!ec && !isDir) isFile = it->is_regular_file(ec);
        }
        const std::string name = it->path().filename().string();
        if (ec) {
            entries.push_back({name, DirEntry::Kind::Error, ec.message()});
            // Cleared so this entry's error is not taken for an increment failure that ends the
            // loop.
            ec.clear();
            continue;
        }
        if (isDir) entries.push_back({name, DirEntry::Kind::Directory, {}});
        else if (isFile) entries.push_back({name, DirEntry::Kind::File, {}});
    }
    if (ec) error = ec.message();
    return true;
}

std::string EntryPath(const std::string& dir, const std::string& name)
{
    // operator/ joins with the platform's preferred separator.
    return (std::filesystem::path(dir) / name).string();
}

}  // namespace qv::tools
