#include "mailstore/maildir.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "mailstore/store_files.h"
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
        const char* name = entry->d_name;
        if (name[0] == '\0' || name[0] == '.') continue;
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) continue;
        const char* colon = std::strchr(name, ':');
        found.push_back({colon ? std::string(name, static_cast<std::size_t>(colon - name)) : std::string(name),
                         colon ? std::string(colon) : std::string(), inNew});
    }
    ::closedir(d);
}

bool operator==(const Found& a, const Found& b) { return a.inNew == b.inNew && a.unique == b.unique && a.info == b.info; }
bool operator<(const Found& a, const Found& b)
{
    return a.inNew != b.inNew ? a.inNew : a.unique != b.unique ? a.unique < b.unique : a.info < b.info;
}

// new/ and then cur/: a mail that another program moves from new/ to cur/ meanwhile is seen in
// one of them at least.
std::vector<Found> ListOnce(const std::string& maildir)
{
    std::vector<Found> found;
    List(maildir + "/new", true, found);
    List(maildir + "/cur", false, found);
    std::sort(found.begin(), found.end());
    return found;
}

// Every mail of the Maildir once, while another program may rename its files (flags set, moved
// to cur/): a file renamed while its folder is read may be listed twice or not at all, so the
// folders are read until two listings agree. Should they keep changing, the mails of the last
// two listings are taken by unique name, each once (its place is found again when it is read).
std::vector<Found> ListMails(const std::string& maildir)
{
    std::vector<Found> last = ListOnce(maildir);
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::vector<Found> again = ListOnce(maildir);
        if (again == last) return again;
        last.swap(again);
        if (attempt < 7) continue;
        // `last` is the newest listing; `again` the one before.
        std::sort(last.begin(), last.end(), [](const Found& a, const Found& b) {
            return a.unique != b.unique ? a.unique < b.unique : !a.inNew && b.inNew;
        });
        last.erase(std::unique(last.begin(), last.end(), [](const Found& a, const Found& b) { return a.unique == b.unique; }),
                   last.end());
        for (Found& earlier : again) {
            const auto at = std::lower_bound(last.begin(), last.end(), earlier.unique,
                                             [](const Found& a, const std::string& unique) { return a.unique < unique; });
            if (at == last.end() || at->unique != earlier.unique) last.insert(at, std::move(earlier));
        }
    }
    return last;
}

// The info part with `flag` added or removed, in the ":2,<sorted flags>" form.
std::string WithFlag(const std::string& info, char flag, bool on)
{
    std::string flags = info.compare(0, 3, ":2,") == 0 ? info.substr(3) : std::string();
    flags.erase(std::remove(flags.begin(), flags.end(), flag), flags.end());
    if (on) flags += flag;
    std::sort(flags.begin(), flags.end());
    return ":2," + flags;
}

// Renames without replacing a file already there (which would lose a mail).
bool RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to)
{
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link fails when the name is taken.
    if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) return false;
    ::unlinkat(fromDir, from.c_str(), 0);
    return true;
}

}  // namespace

bool TMaildir::IsMaildir(const std::string& path) { return IsDirectory(path + "/cur") && IsDirectory(path + "/new"); }

TMaildir::Dir::~Dir()
{
    if (fd >= 0) ::close(fd);
}

TMaildir::TMaildir(std::string path) : TMailStore(std::move(path))
{
    if (!IsMaildir(Location())) throw qv::EInOutError("Maildir " + Location() + " needs cur and new folders");
    curDir_.fd = ::open((Location() + "/cur").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    newDir_.fd = ::open((Location() + "/new").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (curDir_.fd < 0 || newDir_.fd < 0)
        throw qv::EInOutError(qv::stores::Failure("cannot open the Maildir", Location(), errno));
    std::vector<Found> found = ListMails(Location());
    // By unique name; the same name in cur/ and new/: cur/ first.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        const int order = a.unique.compare(b.unique);
        return order != 0 ? order < 0 : !a.inNew && b.inNew;
    });
    state_.reserve(found.size());
    for (Found& mail : found) {
        const bool flagged = !mail.inNew && mail.info.compare(0, 3, ":2,") == 0;
        const std::uint8_t flags = (flagged && mail.info.find('S', 3) != std::string::npos ? kRead : 0) |
                                   (flagged && mail.info.find('F', 3) != std::string::npos ? kSelected : 0);
        const std::string& id = AddMail(mail.unique, flags);
        const std::uint32_t index = static_cast<std::uint32_t>(state_.size());
        if (id != mail.unique) uniqueNames_.emplace(index, std::move(mail.unique));
        std::uint32_t state;
        if (PackLocation(mail.inNew, mail.info, state)) {
            state_.push_back(state);
        } else {
            state_.push_back((mail.inNew ? kInNew : 0) | kHasInfo);
            oddInfo_.emplace(index, std::move(mail.info));
        }
    }

    std::string name = Location();
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    name = name.substr(name.find_last_of('/') + 1);
    if (name.size() > 1 && name[0] == '.') name.erase(0, 1);
    SetDisplayName(name);
}

const std::string& TMaildir::UniqueName(std::size_t index) const
{
    const auto it = uniqueNames_.find(static_cast<std::uint32_t>(index));
    return it == uniqueNames_.end() ? Id(index) : it->second;
}

std::string TMaildir::Info(std::size_t index) const
{
    const auto odd = oddInfo_.find(static_cast<std::uint32_t>(index));
    if (odd != oddInfo_.end()) return odd->second;
    if (!(state_[index] & kHasInfo)) return std::string();
    std::string info = ":2,";
    for (int letter = 0; letter < 26; ++letter)
        if (state_[index] & (1u << letter)) info += static_cast<char>('A' + letter);
    return info;
}

// Stores where a mail's file is: an info part ":2," with flag letters A-Z in order packs into
// bits; any other form is kept as written.
bool TMaildir::PackLocation(bool inNew, const std::string& info, std::uint32_t& state)
{
    state = inNew ? kInNew : 0;
    bool packed = info.empty();
    if (info.compare(0, 3, ":2,") == 0) {
        packed = true;
        state |= kHasInfo;
        char last = 0;
        for (std::size_t i = 3; i < info.size() && packed; ++i) {
            packed = info[i] >= 'A' && info[i] <= 'Z' && info[i] > last;
            last = info[i];
            if (packed) state |= 1u << (info[i] - 'A');
        }
    }
    return packed;
}

void TMaildir::SetLocation(std::size_t index, bool inNew, const std::string& info) const
{
    std::uint32_t state;
    const bool packed = PackLocation(inNew, info, state);
    const std::uint32_t key = static_cast<std::uint32_t>(index);
    std::unique_lock<std::shared_mutex> lock(locationMutex_);
    if (packed) {
        oddInfo_.erase(key);
    } else {
        state = (inNew ? kInNew : 0) | kHasInfo;
        oddInfo_[key] = info;
    }
    state_[index] = state;
}

std::string TMaildir::PathOf(std::size_t index) const
{
    return Location() + ((state_[index] & kInNew) ? "/new/" : "/cur/") + UniqueName(index) + Info(index);
}

bool TMaildir::Relocate(std::size_t index) const
{
    // A listing may miss a file renamed while it is read, or see it twice: a few listings are
    // tried. Two files of that unique name in every listing: which one is ours is unknown.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<Found> found;
        try {
            found = ListOnce(Location());
        } catch (const qv::EInOutError&) {
            return false;
        }
        const Found* match = nullptr;
        int matches = 0;
        for (const Found& mail : found)
            if (mail.unique == UniqueName(index) && ++matches == 1) match = &mail;
        if (matches == 1) {
            SetLocation(index, match->inNew, match->info);
            return true;
        }
    }
    return false;
}

std::string TMaildir::Source(std::size_t index) const
{
    // The file's name, without the shared lock's cost of building its path (needed only to
    // name it in an error).
    std::string name;
    int dirFd;
    {
        std::shared_lock<std::shared_mutex> lock(locationMutex_);
        dirFd = DirFd(index);
        name = UniqueName(index);
        if (state_[index] & kHasInfo) name += Info(index);
    }
    // Renamed by another program (its flags changed, or moved from new/ to cur/), perhaps more
    // than once: found again by its unique name.
    const auto failure = [this, index](int error) {
        std::shared_lock<std::shared_mutex> lock(locationMutex_);
        return qv::EInOutError(qv::stores::Failure("cannot read", PathOf(index), error));
    };
    std::string contents;
    for (int attempt = 0;; ++attempt) {
        const int err = qv::stores::ReadFileAt(dirFd, name.c_str(), contents);
        if (err == 0) return contents;
        if (err != ENOENT || attempt == 4 || !Relocate(index)) throw failure(err);
        std::shared_lock<std::shared_mutex> lock(locationMutex_);
        dirFd = DirFd(index);
        name = UniqueName(index) + Info(index);
    }
}

int TMaildir::Permissions(std::size_t index) const
{
    struct stat st;
    if (::fstatat(DirFd(index), (UniqueName(index) + Info(index)).c_str(), &st, 0) != 0 &&
        (!Relocate(index) || ::fstatat(DirFd(index), (UniqueName(index) + Info(index)).c_str(), &st, 0) != 0))
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

void TMaildir::PersistFlags(std::size_t index, std::uint8_t flags)
{
    for (int attempt = 0;; ++attempt) {
        const std::string from = UniqueName(index) + Info(index);
        const std::string info = WithFlag(WithFlag(Info(index), 'S', flags & kRead), 'F', flags & kSelected);
        const std::string to = UniqueName(index) + info;
        // Renamed meanwhile by another program: found again by its unique name, and a flag that
        // program already set counts as set.
        if (to == from && !(state_[index] & kInNew)) break;
        if (RenameNoReplace(DirFd(index), from, curDir_.fd, to)) {
            SetLocation(index, false, info);
            break;
        }
        const int err = errno;
        if (err != ENOENT || attempt == 3 || !Relocate(index)) {
            errno = err;
            throw qv::EInOutError(qv::stores::Failure("cannot change the mail's flags by renaming", PathOf(index), err));
        }
    }
}
