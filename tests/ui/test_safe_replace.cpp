// Replacing a whole file (the settings file, the stand-in host's state): symbolic links are
// followed, special files refused untouched, permission bits kept, and a failure or a crash at
// any moment leaves the old file whole with no temporary beside it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qv::platform::ReplaceWholeFile;

// The names in a directory, sorted.
std::vector<std::string> Names(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SafeReplace, SymbolicLinksAreFollowedToTheirTarget)
{
    TempDir dir;
    fs::create_directory(dir / "real");
    TempDir::WriteFile(dir / "real/s.ini", "old");
    fs::create_symlink("real/s.ini", dir / "relative.ini");
    fs::create_symlink(dir / "relative.ini", dir / "chain.ini");

    ReplaceWholeFile(dir / "chain.ini", "new");
    EXPECT_TRUE(fs::is_symlink(dir / "chain.ini"));
    EXPECT_TRUE(fs::is_symlink(dir / "relative.ini"));
    EXPECT_EQ(TempDir::ReadFile(dir / "real/s.ini"), "new");
    EXPECT_EQ(Names(dir / "real"), std::vector<std::string>{"s.ini"});  // the temporary lay beside the target

    // A dangling link: its target is created, the link stays.
    fs::create_symlink("real/later.ini", dir / "dangling.ini");
    ReplaceWholeFile(dir / "dangling.ini", "created");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.ini"));
    EXPECT_EQ(TempDir::ReadFile(dir / "real/later.ini"), "created");

    // A loop of links is an error, not a hang.
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    EXPECT_THROW(ReplaceWholeFile(dir / "loop1", "x"), qv::EInOutError);
}

TEST(SafeReplace, AnythingButARegularFileIsRefusedAndLeftAlone)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "d.ini");
    fs::create_symlink("fifo", dir / "to-fifo");
    for (const std::string name : {"fifo", "d.ini", "to-fifo"}) {
        try {
            ReplaceWholeFile(dir / name, "x");
            ADD_FAILURE() << name << ": replaced";
        } catch (const qv::EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_directory(dir / "d.ini"));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"d.ini", "fifo", "to-fifo"}));
}

TEST(SafeReplace, PermissionBitsAreKept)
{
    TempDir dir;
    for (const auto mode : {fs::perms::owner_read | fs::perms::owner_write,
                            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
        TempDir::WriteFile(dir / "s.ini", "old");
        fs::permissions(dir / "s.ini", mode);
        ReplaceWholeFile(dir / "s.ini", "new");
        EXPECT_EQ(fs::status(dir / "s.ini").permissions(), mode);
        EXPECT_EQ(TempDir::ReadFile(dir / "s.ini"), "new");
    }
}

TEST(SafeReplace, ReadOnlyDirectoryFailsWithTheOldFileWhole)
{
    TempDir dir;
    fs::create_directory(dir / "ro");
    TempDir::WriteFile(dir / "ro/s.ini", "old");
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    // Permissions do not bind root: then the attempt runs as an unprivileged user.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        try {
            ReplaceWholeFile(dir / "ro/s.ini", "new");
        } catch (const qv::EFCreateError&) {
            ::_exit(0);
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    fs::permissions(dir / "ro", fs::perms::owner_all);
    EXPECT_EQ(TempDir::ReadFile(dir / "ro/s.ini"), "old");
    EXPECT_EQ(Names(dir / "ro"), std::vector<std::string>{"s.ini"});
}

TEST(SafeReplace, FullDiskFailsWithTheOldFileWhole)
{
    TempDir dir;
    TempDir::WriteFile(dir / "s.ini", "old");
    // A file-size limit stands in for a full disk: writes past it fail with EFBIG.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit saved = {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool failed = false;
    try {
        ReplaceWholeFile(dir / "s.ini", std::string(100000, 'x'));
    } catch (const qv::EInOutError&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_TRUE(failed);
    EXPECT_EQ(TempDir::ReadFile(dir / "s.ini"), "old");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"s.ini"});
}

TEST(SafeReplace, AKilledWriterLeavesTheOldOrTheNewFileWhole)
{
    TempDir dir;
    const std::string oldText(1 << 20, 'o');
    const std::string newText(2 << 20, 'n');
    TempDir::WriteFile(dir / "s.ini", oldText);
    for (int delay = 0; delay < 12000; delay += 1000) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ReplaceWholeFile(dir / "s.ini", newText);
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(delay));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string now = TempDir::ReadFile(dir / "s.ini");
        EXPECT_TRUE(now == oldText || now == newText) << "after " << delay << " us: " << now.size() << " bytes";
        TempDir::WriteFile(dir / "s.ini", oldText);
    }
    // Temporaries of killed writers never stand in the way of the next replacement.
    ReplaceWholeFile(dir / "s.ini", "done");
    EXPECT_EQ(TempDir::ReadFile(dir / "s.ini"), "done");
}

}  // namespace
