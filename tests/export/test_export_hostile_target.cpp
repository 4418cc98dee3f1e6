// qvexport writing into a directory that someone else can write to: whatever is done to an
// exported file (its mode, its time) is done before it has a name, so a name swapped for a
// symbolic link right after the file is named changes nothing elsewhere.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/temp_dir.h"

namespace {

// Starts qvexport with `args`, stopping at the test pause point `pause`.
pid_t StartQvexport(const std::vector<std::string>& args, const std::string& pause)
{
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setenv("QVEXPORT_TEST_PAUSE", pause.c_str(), 1);
    if (!std::freopen("/dev/null", "w", stdout)) ::_exit(126);
    std::string runner = QVEXPORT_RUNNER;
    std::vector<char*> argv;
    if (!runner.empty()) argv.push_back(runner.data());
    argv.push_back(const_cast<char*>(QVEXPORT_PATH));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

}  // namespace

TEST(ExportHostileTarget, ANameSwappedAfterPublishingLeavesTheLinkedFileAlone)
{
    TempDir tmp;
    for (const char* sub : {"md/cur", "md/new", "md/tmp", "out"}) std::filesystem::create_directories(tmp / sub);
    TempDir::WriteFile(tmp / "md/new/1.a", "Subject: s\nDate: Mon, 7 Dec 2026 09:07:00 +0900\n\nbody\n");
    ::chmod((tmp / "md/new/1.a").c_str(), 0644);
    const std::string victim = tmp / "victim";
    TempDir::WriteFile(victim, "private\n");
    ::chmod(victim.c_str(), 0600);
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, victim.c_str(), old, 0), 0);

    const mode_t mask = ::umask(022);
    const pid_t run = StartQvexport({"-d", tmp / "out", "--mail-date", tmp / "md"}, "published");
    ::umask(mask);
    int status = 0;
    ASSERT_EQ(::waitpid(run, &status, WUNTRACED), run);
    ASSERT_TRUE(WIFSTOPPED(status));
    // The file already has its mode and time when its name appears.
    struct stat st;
    ASSERT_EQ(::stat((tmp / "out/1.eml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_mtime, 1796602020);
    // Another user swaps the name for a link to a file of the victim's.
    ASSERT_EQ(::unlink((tmp / "out/1.eml").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (tmp / "out/1.eml").c_str()), 0);
    ::kill(run, SIGCONT);
    ASSERT_EQ(::waitpid(run, &status, 0), run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_mtime, 1000000000);
    EXPECT_EQ(TempDir::ReadFile(victim), "private\n");
}
