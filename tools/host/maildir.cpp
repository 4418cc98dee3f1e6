/*
 * Indexes a Maildir's cur/ and new/ files as a mail store keyed by unique name, and persists read
 * and selected flags by renaming a mail's file into cur/ with new info flags. PathOf rebuilds a
 * file's current name from its entry, so entries_ must follow every rename for Source and later
 * flag changes to find the file.
 */
#include "maildir.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "mail_stores.h"
#include "platform/platform.h"

namespace {

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Found {
    std::string unique, info;
    bool inNew;
};

void List(const std::string& dir, bool inNew, std::vector<Found>& found)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d) throw qv::EInOutError(qv::stores::Failure("cannot read the Maildir folder", dir, errno));
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        // Names starting with '.', including "." and "..", are skipped; DT_UNKNOWN and links are
        // kept since their type is not known here.
        if (name.empty() || name[0] == '.') continue;
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) continue;
        const std::size_t colon = name.find(':');
        // Example: "123.host:2,S" gives unique "123.host" and info ":2,S"; a name without a colon
        // has empty info.
        found.push_back({name.substr(0, colon), colon == std::string::npos ? std::string() : name.substr(colon), inNew});
    }
    ::closedir(d);
}

// The info part with `flag` added or removed, in the ":2,<sorted flags>" form.
std::string WithFlag(const std::string& info, char flag, bool on)
{
    // Info not in the ":2," form, such as the empty info of a new/ file, starts with no flags, and
    // its old text is dropped.
    std::string flags = info.compare(0, 3, ":2,") == 0 ? info.substr(3) : std::string();
    flags.erase(std::remove(flags.begin(), flags.end(), flag), flags.end());
    if (on) flags += flag;
    std::sort(flags.begin(), flags.end());
    return ":2," + flags;
}

// Renames without replacing a file already there (which would lose a mail).
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Other errors, such as EEXIST for a name already taken, fail here; only an unsupported flag
    // or a missing system call falls back to link.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link fails when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

bool TMaildir::IsMaildir(const std::string& path) { return IsDirectory(path + "/cur") && IsDirectory(path + "/new"); }

TMaildir::TMaildir(std::string path) : TMailStore(std::move(path))
{
    if (!IsMaildir(Location())) throw qv::EInOutError("Maildir " + Location() + " needs cur and new folders");
    std::vector<Found> found;
    List(Location() + "/cur", false, found);
    List(Location() + "/new", true, found);
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.unique != b.unique ? a.unique < b.unique : b.inNew; });
    entries_.reserve(found.size());
    for (Found& mail : found) {
        // Flags count only for cur/ files with ":2," info; a new/ file starts unread and
        // unselected whatever its name holds.
        const bool flagged = !mail.inNew && mail.info.compare(0, 3, ":2,") == 0;
        const std::uint8_t flags = (flagged && mail.info.find('S', 3) != std::string::npos ? kRead : 0) |
                                   (flagged && mail.info.find('F', 3) != std::string::npos ? kSelected : 0);
        const std::string& id = AddMail(mail.unique, flags);
        // unique is stored only when AddMail gave a different id, so UniqueName can still rebuild
        // the file name.
        entries_.push_back({mail.inNew, std::move(mail.info), id == mail.unique ? std::string() : mail.unique});
    }

    std::string name = Location();
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    name = name.substr(name.find_last_of('/') + 1);
    if (name.size() > 1 && name[0] == '.') name.erase(0, 1);
    SetDisplayName(name);
}

const std::string& TMaildir::UniqueName(std::size_t index) const
{
    return entries_[index].unique.empty() ? Id(index) : entries_[index].unique;
}

std::string TMaildir::PathOf(std::size_t index) const
{
    const Entry& entry = entries_[index];
    return Location() + (entry.inNew ? "/new/" : "/cur/") + UniqueName(index) + entry.info;
}

std::string TMaildir::Source(std::size_t index) const { return qv::stores::ReadFile(PathOf(index)); }

void TMaildir::PersistFlags(std::size_t index, std::uint8_t flags)
{
    Entry& entry = entries_[index];
    const std::string from = PathOf(index);
    // Both flags are set from `flags`: info ":2,FS" with only kRead set becomes ":2,S".
    const std::string info = WithFlag(WithFlag(entry.info, 'S', flags & kRead), 'F', flags & kSelected);
    const std::string to = Location() + "/cur/" + UniqueName(index) + info;
    if (to != from && !RenameNoReplace(from, to))
        throw qv::EInOutError(qv::stores::Failure("cannot change the mail's flags by renaming", from, errno));
    // The entry changes only after the rename succeeds, so after a throw PathOf still names the
    // file on disk.
    entry.inNew = false;
    entry.info = info;
}
