// POSIX implementation of the platform layer: the native build, its tests and command-line tools.
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "platform/strutil.h"
#include "platform/platform_messages.h"

namespace qv::platform {
namespace {

std::string Reason(int err) { return std::strerror(err); }

// Paths use the backslash as their delimiter on every platform (the dialog appends one to the
// target directory); here a single-byte backslash becomes '/'. Trail bytes 0x5C stay.
std::string NativePath(const std::string& path)
{
    std::string native = path;
    for (std::size_t i = 0; i < native.size(); ++i) {
        if (cp932::CharLength(native.data(), i, native.size()) == 2) ++i;
        else if (native[i] == '\\') native[i] = '/';
    }
    return native;
}

}  // namespace

bool FileExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(NativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {
unsigned g_newFileBits = 0666;
}  // namespace

int PermissionBits(const std::string& path)
{
    struct stat st;
    if (path.empty() || ::stat(NativePath(path).c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

void SetNewFilePermissions(unsigned bits) noexcept { g_newFileBits = bits & 0777; }

bool DirectoryExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadWholeFile(const std::string& path, std::string& contents)
{
    contents.clear();
    // Opened without waiting: a FIFO or a device is refused, not read (a FIFO with no writer
    // would block the open for ever).
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        throw EInOutError(MsgCannotRead(path, Reason(errno)));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw EInOutError(MsgCannotRead(path, Reason(err)));
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw EInOutError(MsgCannotRead(path, Reason(EISDIR)));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EInOutError(MsgNotRegularFileToRead(path));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            contents.clear();
            throw EInOutError(MsgCannotRead(path, Reason(err)));
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

bool RemoveFile(const std::string& path) noexcept { return ::unlink(NativePath(path).c_str()) == 0; }

void RenameReplace(const std::string& from, const std::string& to)
{
    if (::rename(NativePath(from).c_str(), NativePath(to).c_str()) != 0) throw EInOutError(MsgCannotReplace(from, to, Reason(errno)));
}

std::unique_ptr<NewFile> NewFile::Create(const std::string& path)
{
    const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, g_newFileBits);
    if (fd < 0) {
        if (errno == EEXIST) {
            // A directory of that name is not a free name either, but it can never be created:
            // report it rather than have the caller step over it.
            if (DirectoryExists(path)) throw EFCreateError(MsgCannotCreate(path, Reason(EISDIR)));
            return nullptr;
        }
        throw EFCreateError(MsgCannotCreate(path, Reason(errno)));
    }
    return std::unique_ptr<NewFile>(new NewFile(path, fd));
}

NewFile::~NewFile()
{
    if (!committed_) {
        CloseHandle();
        RemoveFile(path_);
    }
}

void NewFile::CloseHandle() noexcept
{
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

void NewFile::Write(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(handle_), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EInOutError(MsgCannotWrite(path_, Reason(errno)));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void NewFile::Sync()
{
    while (::fsync(static_cast<int>(handle_)) != 0) {
        if (errno != EINTR) throw EInOutError(MsgCannotWrite(path_, Reason(errno)));
    }
}

void NewFile::KeepPermissionsOf(const std::string& path) noexcept
{
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) != 0) return;
    const int fd = static_cast<int>(handle_);
    // The owner first: changing it may clear the set-id bits that the mode then restores.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Not ours to give away: the file keeps our ownership, with the old permission bits.
    }
    ::fchmod(fd, st.st_mode & 07777);
}

bool NewFile::SetPermissionBits(unsigned bits) noexcept
{
    return handle_ >= 0 && ::fchmod(static_cast<int>(handle_), static_cast<mode_t>(bits & 07777)) == 0;
}

bool NewFile::SetModificationTime(std::int64_t unixSeconds) noexcept
{
    // Access time left as it is; the type is the one struct stat keeps its times in.
    decltype(stat::st_mtim) times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(unixSeconds);
    return handle_ >= 0 && ::futimens(static_cast<int>(handle_), times) == 0;
}

std::string ResolveReplaceTarget(const std::string& path)
{
    std::string target = NativePath(path);
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) return target;  // a new file (or a dangling link's target)
            throw EInOutError(MsgCannotWrite(path, Reason(errno)));
        }
        if (S_ISREG(st.st_mode)) return target;
        if (!S_ISLNK(st.st_mode)) throw EInOutError(MsgNotRegularFile(path, std::string()));
        if (hops >= 40) throw EInOutError(MsgCannotWrite(path, Reason(ELOOP)));
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) throw EInOutError(MsgCannotWrite(path, Reason(errno)));
        link.resize(static_cast<std::size_t>(n));
        if (link.empty() || link[0] != '/') {
            const std::size_t slash = target.find_last_of('/');
            link = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
        target = link;
    }
}

void RefuseReadOnly(const std::string& path)
{
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
        throw EInOutError(MsgCannotWrite(path, Reason(EACCES)));
}

void SyncDirectoryOf(const std::string& path) noexcept
{
    const std::string native = NativePath(path);
    const std::size_t slash = native.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void AppendToFile(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw EInOutError(MsgCannotWrite(path, Reason(errno)));
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            throw EInOutError(MsgCannotWrite(path, Reason(err)));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) throw EInOutError(MsgCannotWrite(path, Reason(errno)));
}

namespace {
const char kTemporaryPrefix[] = ".qvexport-";
const char kTemporarySuffix[] = ".tmp";
}  // namespace

std::unique_ptr<NewFile> NewFile::CreateTemporary(const std::string& dir)
{
    static unsigned sequence = 0;
    for (;;) {
        const std::string path = dir + kTemporaryPrefix + std::to_string(::getpid()) + "-" + std::to_string(++sequence) + kTemporarySuffix;
        const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, g_newFileBits);
        if (fd >= 0) return std::unique_ptr<NewFile>(new NewFile(path, fd));
        if (errno != EEXIST) throw EFCreateError(MsgCannotCreate(path, Reason(errno)));
    }
}

bool NewFile::PublishAs(const std::string& path)
{
    if (handle_ >= 0) {
        const int fd = static_cast<int>(handle_);
        handle_ = -1;
        if (::close(fd) != 0) throw EInOutError(MsgCannotWrite(path_, Reason(errno)));
    }
    // A hard link never replaces a file: the name is taken whole or not at all.
    if (::link(NativePath(path_).c_str(), NativePath(path).c_str()) != 0) {
        const int err = errno;
        if (err == EEXIST) {
            if (DirectoryExists(path)) throw EFCreateError(MsgCannotCreate(path, Reason(EISDIR)));
            return false;
        }
        throw EFCreateError(MsgCannotCreate(path, Reason(err)));
    }
    RemoveFile(path_);
    path_ = path;
    committed_ = true;
    return true;
}

void RemoveStaleTemporaries(const std::string& dir) noexcept
{
    const std::string native = NativePath(dir);
    DIR* d = ::opendir(native.empty() ? "." : native.c_str());
    if (!d) return;
    const std::size_t prefix = sizeof kTemporaryPrefix - 1, suffix = sizeof kTemporarySuffix - 1;
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix + suffix || name.compare(0, prefix, kTemporaryPrefix) != 0 ||
            name.compare(name.size() - suffix, suffix, kTemporarySuffix) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix, &end, 10);
        if (pid <= 0 || *end != '-') continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // its run goes on
        ::unlinkat(::dirfd(d), name.c_str(), 0);
    }
    ::closedir(d);
}

void NewFile::Commit()
{
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    if (::close(fd) != 0) throw EInOutError(MsgCannotWrite(path_, Reason(errno)));
    committed_ = true;
}

namespace {

class PosixModules final : public ModuleServices {
public:
    void* MainModule() override { return ::dlopen(nullptr, RTLD_NOW); }
    void* Symbol(void* module, const char* name) override { return ::dlsym(module, name); }
    void Release(void* module) override { ::dlclose(module); }
};

// The upper-case form of a double-byte character, or the code itself. These are all the
// characters of code page 932 that have one: full-width Latin, Greek, Cyrillic (lower case
// skips the trail byte 0x7F) and the small Roman numerals of the two extension blocks, which
// the system's mapping gives the capital numerals of row 13.
unsigned UpperOfDoubleByte(unsigned code)
{
    if (code >= 0x8281 && code <= 0x829A) return code - 0x8281 + 0x8260;  // full-width a-z
    if (code >= 0x83BF && code <= 0x83D6) return code - 0x83BF + 0x839F;  // Greek
    if (code >= 0x8470 && code <= 0x847E) return code - 0x8470 + 0x8440;  // Cyrillic a..n
    if (code >= 0x8480 && code <= 0x8491) return code - 0x8480 + 0x844F;  // Cyrillic o..ya
    if (code >= 0xEEEF && code <= 0xEEF8) return code - 0xEEEF + 0x8754;  // small i..x
    if (code >= 0xFA40 && code <= 0xFA49) return code - 0xFA40 + 0x8754;  // small i..x
    return code;
}

}  // namespace

ModuleServices& SystemModules()
{
    // Never destroyed: a host binding with static storage hands its module back from its
    // destructor, which may run after function-local statics have been torn down.
    alignas(PosixModules) static unsigned char storage[sizeof(PosixModules)];
    static PosixModules* const modules = ::new (storage) PosixModules;
    return *modules;
}

std::string AnsiUpperCase(const std::string& text)
{
    std::string result = text;
    char* const p = &result[0];
    const std::size_t size = result.size();
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x80) {
            if (c >= 'a' && c <= 'z') p[i] = static_cast<char>(c - 'a' + 'A');
        } else if (cp932::CharLength(p, i, size) == 2) {
            // Only these lead bytes start characters that have a capital.
            if (c == 0x82 || c == 0x83 || c == 0x84 || c == 0xEE || c == 0xFA) {
                const unsigned upper = UpperOfDoubleByte(c * 256u + static_cast<unsigned char>(p[i + 1]));
                p[i] = static_cast<char>(upper >> 8);
                p[i + 1] = static_cast<char>(upper & 0xFF);
            }
            ++i;
        }
    }
    return result;
}

namespace {

// Whether the character is a capital that folding gives (A-Z, full-width A-Z, Greek and
// Cyrillic capitals, the capital Roman numerals of row 13).
bool IsCapitalImage(unsigned code)
{
    return (code >= 'A' && code <= 'Z') || (code >= 0x8260 && code <= 0x8279) || (code >= 0x839F && code <= 0x83B6) ||
           (code >= 0x8440 && code <= 0x8460) || (code >= 0x8754 && code <= 0x875D);
}

// True when folding can change no match of `sub`: none of its characters folds or is a capital.
bool Caseless(const std::string& sub)
{
    for (std::size_t i = 0; i < sub.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(sub[i]);
        unsigned code = c;
        if (cp932::CharLength(sub.data(), i, sub.size()) == 2) code = c * 256u + static_cast<unsigned char>(sub[++i]);
        else if (c >= 'a' && c <= 'z') return false;
        if (code >= 0x100 && UpperOfDoubleByte(code) != code) return false;
        if (IsCapitalImage(code)) return false;
    }
    return true;
}

}  // namespace

std::size_t AnsiPosIgnoreCase(const std::string& sub, std::string_view text)
{
    if (Caseless(sub)) return qv::AnsiPos(sub, text);
    return qv::AnsiPos(AnsiUpperCase(sub), AnsiUpperCase(std::string(text)));
}

int CompareTextIgnoreCase(const std::string& a, const std::string& b)
{
    return AnsiUpperCase(a).compare(AnsiUpperCase(b));
}

int CompareString(const std::string& a, const std::string& b) { return a.compare(b); }

void ProcessMessages() {}

}  // namespace qv::platform
