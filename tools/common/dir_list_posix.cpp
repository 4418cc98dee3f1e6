/*
 * Lists a directory with opendir and readdir. Each entry's kind is taken from d_type, and fstatat
 * is called only when that kind is unknown or a followed link's target decides it. The directory's
 * device and inode, from fstat on its descriptor, identify it for loop detection. Entries that are
 * neither directories nor regular files are dropped.
 */
#include "dir_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "message_language.h"

namespace qv::tools {

bool ListDirectory(const std::string& dir, bool follow, std::vector<DirEntry>& entries, DirIdentity& identity,
                   std::string& error)
{
    entries.clear();
    error.clear();
    identity = DirIdentity();
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        error = ErrorText(errno);
        return false;
    }
    // Closes the directory on every return after opendir succeeds.
    struct Closer {
        DIR* d;
        ~Closer() { ::closedir(d); }
    } closer{d};
    const int fd = ::dirfd(d);
    struct stat st;
    // If fstat fails, identity stays unknown, and DirIdentity's == then never reports a match.
    if (::fstat(fd, &st) == 0) identity = {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    for (;;) {
        // readdir returns null both at the end and on error, so errno is cleared first to tell the
        // two apart.
        errno = 0;
        const dirent* e = ::readdir(d);
        if (e == nullptr) {
            if (errno != 0) error = ErrorText(errno);
            break;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN || (type == DT_LNK && follow)) {
            // The kind is not recorded, or it is the link's target that counts.
            struct stat s;
            if (::fstatat(fd, name, &s, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
                entries.push_back({name, DirEntry::Kind::Error, ErrorText(errno)});
                continue;
            }
            // Any kind other than directory or regular file becomes DT_UNKNOWN, which neither
            // branch below lists.
            type = S_ISDIR(s.st_mode) ? DT_DIR : S_ISREG(s.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) entries.push_back({name, DirEntry::Kind::Directory, {}});
        else if (type == DT_REG) entries.push_back({name, DirEntry::Kind::File, {}});
    }
    return true;
}

std::string EntryPath(const std::string& dir, const std::string& name)
{
    // Adds '/' only when dir is non-empty and lacks one: ("a","b") and ("a/","b") give "a/b",
    // ("","b") gives "b".
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace qv::tools
