// qvexport writing into a directory that someone else can write to: whatever is done to an
// exported file (its mode, its time) is done before it has a name, so a name swapped for a
// symbolic link right after the file is named changes nothing elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>

#include "export/qvexport_process.h"
#include "ui/temp_dir.h"

TEST(ExportHostileTarget, ANameSwappedAfterPublishingLeavesTheLinkedFileAlone)
{
    TempDir tmp;
    for (const char* sub : {"md/cur", "md/new", "md/tmp", "out"}) std::filesystem::create_directories(tmp / sub);
    TempDir::WriteFile(tmp / "md/new/1.a", "Subject: s\nDate: Mon, 7 Dec 2026 09:07:00 +0900\n\nbody\n");
    ::chmod((tmp / "md/new/1.a").c_str(), 0644);
    const std::string victim = tmp / "victim";
    TempDir::WriteFile(victim, "private\n");
    ::chmod(victim.c_str(), 0600);
    const struct utimbuf old = {1000000000, 1000000000};
    ASSERT_EQ(::utime(victim.c_str(), &old), 0);

    const mode_t mask = ::umask(022);
    Qvexport run(tmp, {"-d", tmp / "out", "--mail-date", tmp / "md"}, "published");
    ::umask(mask);
    ASSERT_TRUE(run.Stopped());
    // The file already has its mode and time when its name appears.
    struct stat st;
    ASSERT_EQ(::stat((tmp / "out/1.eml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_mtime, 1796602020);
    // Another user swaps the name for a link to a file of the victim's.
    ASSERT_EQ(::unlink((tmp / "out/1.eml").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (tmp / "out/1.eml").c_str()), 0);
    run.Continue();
    EXPECT_EQ(run.Wait(), 0) << run.Err();

    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_mtime, 1000000000);
    EXPECT_EQ(TempDir::ReadFile(victim), "private\n");
}
