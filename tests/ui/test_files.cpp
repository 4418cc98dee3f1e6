// The platform layer's file services: exclusive creation, removal of uncommitted files,
// whole-file replacement and the directory test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/platform.h"
#include "ui/temp_dir.h"

using qv::platform::NewFile;

// Create returns null rather than replace a file whose name is taken, and the old contents stay; a
// committed file keeps the bytes written to it.
TEST(NewFile, CreatesExclusivelyAndNeverReplaces)
{
    TempDir dir;
    TempDir::WriteFile(dir / "taken", "old");
    EXPECT_EQ(NewFile::Create(dir / "taken"), nullptr);
    EXPECT_EQ(TempDir::ReadFile(dir / "taken"), "old");

    auto file = NewFile::Create(dir / "new");
    ASSERT_NE(file, nullptr);
    file->Write("abc");
    file->Commit();
    // Releasing the object before reading makes the check cover what is left once it is destroyed
    // after Commit, not only while it is open.
    file.reset();
    EXPECT_EQ(TempDir::ReadFile(dir / "new"), "abc");
}

TEST(NewFile, UncommittedFileIsRemoved)
{
    TempDir dir;
    {
        auto file = NewFile::Create(dir / "half");
        ASSERT_NE(file, nullptr);
        file->Write("partial");
    }
    // With no Commit, destroying the object at the closing brace removes the file, so nothing
    // named "half" is left.
    EXPECT_FALSE(std::filesystem::exists(dir / "half"));
}

// A temporary file is named only when whole, never over a taken name; temporaries of runs
// that are gone are removed, those of running ones kept.
TEST(NewFile, TemporaryFileIsPublishedUnderAFreeNameOnly)
{
    TempDir dir;
    TempDir::WriteFile(dir / "1.eml", "old");
    std::filesystem::create_directory(dir / "2.eml");
    auto file = NewFile::CreateTemporary(dir.Path() + "/");
    file->Write("whole");
    const std::string temporary = file->Path();
    // The temporary lies in the directory given by the path ending in "/", under a name starting
    // with ".qvexport-".
    EXPECT_EQ(temporary.find(dir.Path() + "/.qvexport-"), 0u) << temporary;
    // PublishAs returns false when a file holds the name and leaves that file as it was; a
    // directory of that name raises EFCreateError instead; only a free name succeeds.
    EXPECT_FALSE(file->PublishAs(dir / "1.eml"));
    EXPECT_EQ(TempDir::ReadFile(dir / "1.eml"), "old");
    EXPECT_THROW(file->PublishAs(dir / "2.eml"), qv::EFCreateError);
    EXPECT_TRUE(file->PublishAs(dir / "3.eml"));
    file.reset();
    EXPECT_EQ(TempDir::ReadFile(dir / "3.eml"), "whole");
    // After a successful publish and release, the temporary's own name no longer exists.
    EXPECT_FALSE(std::filesystem::exists(temporary));

    { NewFile::CreateTemporary(dir.Path() + "/")->Write("dropped"); }
    auto running = NewFile::CreateTemporary(dir.Path() + "/");
    // A child that exits at once and is reaped gives a process id that no longer runs, for naming
    // the leftover temporary of a finished run.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    TempDir::WriteFile(dir / (".qvexport-" + std::to_string(gone) + "-1.tmp"), "half");
    // A name with the prefix but no process id in it does not count as a temporary and stays.
    TempDir::WriteFile(dir / ".qvexport-notes.tmp", "not ours");
    qv::platform::RemoveStaleTemporaries(dir.Path() + "/");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The running temporary's name is taken relative to the directory, so the size is one more to
    // skip the slash; the gone run's temporary must not appear.
    std::vector<std::string> kept = {".qvexport-notes.tmp", running->Path().substr(dir.Path().size() + 1), "1.eml", "2.eml", "3.eml"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names, kept);
}

TEST(NewFile, FailuresRaiseCreateError)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    EXPECT_THROW(NewFile::Create(dir / "sub"), qv::EFCreateError);  // a directory of that name
    // A missing parent directory raises as well; null stands only for a taken name.
    EXPECT_THROW(NewFile::Create(dir / "missing/x"), qv::EFCreateError);
}

TEST(NewFile, BackslashIsTheDelimiter)
{
    TempDir dir;
    // The file appears as x.eml inside dir, so the backslash is read as the directory delimiter.
    auto file = NewFile::Create(dir.Path() + "\\x.eml");
    ASSERT_NE(file, nullptr);
    file->Commit();
    EXPECT_TRUE(std::filesystem::exists(dir / "x.eml"));
    EXPECT_TRUE(qv::platform::DirectoryExists(dir.Path() + "\\"));
}

TEST(FileTests, FilesAndDirectories)
{
    TempDir dir;
    TempDir::WriteFile(dir / "f", "x");
    EXPECT_TRUE(qv::platform::FileExists(dir / "f"));
    EXPECT_FALSE(qv::platform::FileExists(dir.Path()));
    EXPECT_TRUE(qv::platform::DirectoryExists(dir.Path()));
    EXPECT_FALSE(qv::platform::DirectoryExists(dir / "f"));
    EXPECT_FALSE(qv::platform::DirectoryExists(dir / "none"));
    EXPECT_FALSE(qv::platform::DirectoryExists(""));
}

TEST(ReplaceWholeFile, ReplacesAndLeavesNoTemporary)
{
    TempDir dir;
    TempDir::WriteFile(dir / "s.ini", "old");
    // A file already named like a temporary is neither used nor touched: it keeps its text, and
    // the two entries show that no other file is left beside it.
    TempDir::WriteFile(dir / "s.ini.tmp", "stale temporary from a crash");
    qv::platform::ReplaceWholeFile(dir / "s.ini", "new");
    EXPECT_EQ(TempDir::ReadFile(dir / "s.ini"), "new");
    EXPECT_EQ(TempDir::ReadFile(dir / "s.ini.tmp"), "stale temporary from a crash");
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) (void)entry, ++entries;
    EXPECT_EQ(entries, 2);
}

TEST(ReplaceWholeFile, FailureLeavesTheOldFile)
{
    TempDir dir;
    EXPECT_THROW(qv::platform::ReplaceWholeFile(dir / "missing/s.ini", "x"), qv::EFCreateError);
    // The target is a directory: the rename fails, the temporary goes away.
    std::filesystem::create_directory(dir / "d.ini");
    TempDir::WriteFile(dir / "d.ini/inside", "x");
    // A directory as the target raises EInOutError, while a missing parent above raises
    // EFCreateError.
    EXPECT_THROW(qv::platform::ReplaceWholeFile(dir / "d.ini", "x"), qv::EInOutError);
    EXPECT_FALSE(std::filesystem::exists(dir / "d.ini.tmp"));
}

TEST(ReadWholeFile, MissingUnreadableAndPresent)
{
    TempDir dir;
    std::string text = "junk";
    // A missing file returns false and empties the output string, whereas reading a directory
    // raises.
    EXPECT_FALSE(qv::platform::ReadWholeFile(dir / "none", text));
    EXPECT_EQ(text, "");
    EXPECT_THROW(qv::platform::ReadWholeFile(dir.Path(), text), qv::EInOutError);
    TempDir::WriteFile(dir / "f", std::string("a\0b", 3));
    EXPECT_TRUE(qv::platform::ReadWholeFile(dir / "f", text));
    // The NUL in the middle is kept: all three bytes are compared.
    EXPECT_EQ(text, std::string("a\0b", 3));
}
