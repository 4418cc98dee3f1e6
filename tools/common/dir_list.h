// One directory's entries as a recursive search lists them: each name with its kind as the
// directory records it (no call per entry where the system records kinds), and the directory's
// identity, by which a loop of symbolic links is told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

struct DirEntry {
    enum class Kind { File, Directory, Error };
    std::string name;
    Kind kind = Kind::File;
    std::string error;  // Kind::Error: why the entry could not be told
};

// Device and file number of a directory; not known where the system does not say.
struct DirIdentity {
    bool known = false;
    std::uint64_t device = 0, inode = 0;
    bool operator==(const DirIdentity& o) const { return known && o.known && device == o.device && inode == o.inode; }
};

// Lists the regular files and directories of `dir` in no particular order (symbolic links are
// followed when `follow`, else left out, as are devices and pipes; "." and ".." are left out).
// Returns false, with `error`, when the directory cannot be opened; `error` is also set when
// the listing stopped early, the entries read until then kept.
bool ListDirectory(const std::string& dir, bool follow, std::vector<DirEntry>& entries, DirIdentity& identity,
                   std::string& error);

// The path of entry `name` of directory `dir`, with the system's separator.
std::string EntryPath(const std::string& dir, const std::string& name);

}  // namespace qv::tools
