// The mail stores behind the stand-in host: Maildir and mbox indexing and round trips with
// marking, the folder format's lenient state file, flags that survive a run killed half-way,
// the mbox's locks and its rewrite under a journal, and zero bytes in every store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "mailstore/mail_folder.h"
#include "mailstore/mail_stores.h"
#include "mailstore/maildir.h"
#include "mailstore/mbox.h"
#include "platform/platform.h"
#include "ui/temp_dir.h"

namespace {

std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `work` in a child process that is killed (SIGKILL) right after it, as a run stopped
// half-way would be: no destructor, no flush.
void RunAndKill(const std::function<void()>& work)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        work();
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

std::string Flags(const TMailStore& store)
{
    std::string flags;
    for (std::size_t i = 0; i < store.Count(); ++i)
        flags += store.Id(i) + "=" + (store.IsRead(i) ? "R" : "") + (store.IsSelected(i) ? "S" : "") + " ";
    return flags;
}

class Maildir : public ::testing::Test {
protected:
    Maildir()
    {
        for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(tmp / ("md/" + std::string(sub)));
        TempDir::WriteFile(tmp / "md/new/300.x", "Subject: c\n\nC");
        TempDir::WriteFile(tmp / "md/cur/100.x:2,S", "Subject: a\n\nA");
        TempDir::WriteFile(tmp / "md/cur/200.x:2,F", "Subject: b\n\nB");
        TempDir::WriteFile(tmp / "md/cur/.hidden", "x");
        TempDir::WriteFile(tmp / "md/tmp/400.x", "being delivered");
    }
    TempDir tmp;
};

}  // namespace

TEST_F(Maildir, IndexesCurAndNewInUniqueNameOrder)
{
    const std::unique_ptr<TMailStore> store = OpenMailStore(tmp / "md");
    EXPECT_STREQ(store->Kind(), "maildir");
    EXPECT_EQ(store->DisplayName(), "md");
    EXPECT_EQ(Flags(*store), "100.x=R 200.x=S 300.x= ");
    EXPECT_EQ(store->Source(store->IndexOf("300.x")), "Subject: c\n\nC");
    EXPECT_EQ(store->IndexOf("400.x"), TMailStore::npos);

    std::filesystem::create_directories(tmp / ".Work/cur");
    std::filesystem::create_directories(tmp / ".Work/new");
    EXPECT_EQ(TMaildir(tmp / ".Work").DisplayName(), "Work");
}

TEST_F(Maildir, MarkingReadRenamesTheFileAndKeepsItsFlags)
{
    {
        TMaildir store(tmp / "md");
        store.SetRead(store.IndexOf("300.x"), true);
        store.SetRead(store.IndexOf("200.x"), true);
        EXPECT_EQ(store.Source(store.IndexOf("300.x")), "Subject: c\n\nC");  // found under its new name
    }
    EXPECT_EQ(Listing(tmp / "md/new"), std::vector<std::string>{});
    EXPECT_EQ(Listing(tmp / "md/cur"), (std::vector<std::string>{".hidden", "100.x:2,S", "200.x:2,FS", "300.x:2,S"}));

    // Flags of other mailers (lower-case, unordered) are kept when ours change.
    TempDir::WriteFile(tmp / "md/cur/250.x:2,aF", "D");
    {
        TMaildir store(tmp / "md");
        EXPECT_TRUE(store.IsSelected(store.IndexOf("250.x")));
        store.SetRead(store.IndexOf("250.x"), true);
        EXPECT_EQ(store.Source(store.IndexOf("250.x")), "D");
    }
    EXPECT_TRUE(std::filesystem::exists(tmp / "md/cur/250.x:2,FSa"));
    std::filesystem::remove(tmp / "md/cur/250.x:2,FSa");
    TMaildir again(tmp / "md");
    EXPECT_EQ(Flags(again), "100.x=R 200.x=RS 300.x=R ");
    again.SetRead(again.IndexOf("100.x"), false);
    EXPECT_TRUE(std::filesystem::exists(tmp / "md/cur/100.x:2,"));
}

TEST_F(Maildir, TheSameUniqueNameTwiceGetsAnIdOfItsOwn)
{
    TempDir::WriteFile(tmp / "md/new/100.x", "Subject: again\n\nA2");
    TMaildir store(tmp / "md");
    ASSERT_EQ(store.Count(), 4u);
    EXPECT_EQ(store.Id(0), "100.x");
    EXPECT_EQ(store.Id(1), "#2");
    EXPECT_EQ(store.Source(0) + store.Source(1), "Subject: a\n\nASubject: again\n\nA2");
    EXPECT_THROW(store.SetRead(1, true), qv::EInOutError);  // its read name is taken: nothing replaced
    EXPECT_EQ(TempDir::ReadFile(tmp / "md/cur/100.x:2,S"), "Subject: a\n\nA");
    EXPECT_EQ(TempDir::ReadFile(tmp / "md/new/100.x"), "Subject: again\n\nA2");
}

TEST_F(Maildir, AMailGoneMeanwhileIsAnErrorNamingIt)
{
    TMaildir store(tmp / "md");
    std::filesystem::remove(tmp / "md/new/300.x");
    try {
        store.Source(store.IndexOf("300.x"));
        FAIL() << "no error";
    } catch (const qv::EInOutError& error) {
        EXPECT_NE(std::string(error.what()).find("300.x"), std::string::npos) << error.what();
    }
    EXPECT_THROW(store.SetRead(store.IndexOf("300.x"), true), qv::EInOutError);
    EXPECT_FALSE(store.IsRead(store.IndexOf("300.x")));
}

// A FIFO (reached through a link, which the listing cannot tell from a mail) is an error naming
// it, not a read that waits for a writer for ever.
TEST_F(Maildir, AFifoAmongTheMailsIsAnErrorNotAHang)
{
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(tmp / "fifo", tmp / "md/cur/150.x:2,");
    TMaildir store(tmp / "md");
    try {
        store.Source(store.IndexOf("150.x"));
        FAIL() << "no error";
    } catch (const qv::EInOutError& error) {
        EXPECT_NE(std::string(error.what()).find("150.x"), std::string::npos) << error.what();
    }
    EXPECT_EQ(store.Source(store.IndexOf("100.x")), "Subject: a\n\nA");
}

TEST_F(Maildir, RunKilledHalfWayKeepsEveryFlagItSet)
{
    RunAndKill([&] {
        TMaildir store(tmp / "md");
        store.SetRead(store.IndexOf("200.x"), true);
        store.SetRead(store.IndexOf("300.x"), true);
    });
    EXPECT_EQ(Flags(TMaildir(tmp / "md")), "100.x=R 200.x=RS 300.x=R ");
}

TEST(Mbox, SplitsAtFromLinesAndUndoesTheQuoting)
{
    TempDir tmp;
    const std::string mbox =
        "From a@example.jp Mon Dec  7 09:00:00 2026\n"
        "Subject: one\nStatus: RO\n\n"
        "body\n>From here\n>>From there\nFrom inside a line? no: not after an empty line\n\n"
        "From b@example.jp Mon Dec  7 10:00:00 2026\n"
        "Subject: two\nX-Status: F\n\nsecond\n\n"
        "From c@example.jp Mon Dec  7 11:00:00 2026\r\n"
        "Subject: three\r\n\r\nthird\r\n";
    TempDir::WriteFile(tmp / "inbox", mbox);
    const std::unique_ptr<TMailStore> store = OpenMailStore(tmp / "inbox");
    EXPECT_STREQ(store->Kind(), "mbox");
    EXPECT_EQ(store->DisplayName(), "inbox");
    EXPECT_EQ(Flags(*store), "1=R 2=S 3= ");
    EXPECT_EQ(store->Source(0), "Subject: one\nStatus: RO\n\nbody\nFrom here\n>From there\nFrom inside a line? no: not after an empty line\n");
    EXPECT_EQ(store->Source(1), "Subject: two\nX-Status: F\n\nsecond\n");
    EXPECT_EQ(store->Source(2), "Subject: three\r\n\r\nthird\r\n");

    TempDir::WriteFile(tmp / "notes", "just text\n");
    EXPECT_THROW(OpenMailStore(tmp / "notes"), qv::EInOutError);
    TempDir::WriteFile(tmp / "empty", "");
    EXPECT_EQ(OpenMailStore(tmp / "empty")->Count(), 0u);
}

TEST(Mbox, MarkingReadRewritesTheFileOnceKeepingEveryByteElse)
{
    TempDir tmp;
    const std::string mbox = "From a Mon Dec  7 09:00:00 2026\nSubject: one\n\n>From x\n\n"
                             "From b Mon Dec  7 10:00:00 2026\nSubject: two\nStatus: O\n\nsecond\n\n"
                             "From c Mon Dec  7 11:00:00 2026\nSubject: three\n\nthird\n";
    TempDir::WriteFile(tmp / "inbox", mbox);
    ::chmod((tmp / "inbox").c_str(), 0600);
    {
        TMbox store(tmp / "inbox");
        store.SetRead(0, true);
        store.SetRead(1, true);
        EXPECT_EQ(TempDir::ReadFile(tmp / "inbox"), mbox);  // kept until Flush
        store.Flush();
        EXPECT_EQ(store.Source(1), "Subject: two\nStatus: OR\n\nsecond\n");  // offsets follow the rewrite
    }
    EXPECT_EQ(TempDir::ReadFile(tmp / "inbox"),
              "From a Mon Dec  7 09:00:00 2026\nSubject: one\nStatus: RO\n\n>From x\n\n"
              "From b Mon Dec  7 10:00:00 2026\nSubject: two\nStatus: OR\n\nsecond\n\n"
              "From c Mon Dec  7 11:00:00 2026\nSubject: three\n\nthird\n");
    struct stat st;
    ASSERT_EQ(::stat((tmp / "inbox").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(tmp / "inbox.lock"));
    EXPECT_EQ(Flags(TMbox(tmp / "inbox")), "1=R 2=R 3= ");
}

// Found by fuzzing: a mail whose last header line, or whose "From " line, ends the file
// without a line break lost its read mark, the Status field being glued to that line; and a
// header ended by a line of carriage returns got its Status field written after that line,
// in the body, where reading does not look; and a last line of carriage returns alone,
// completed by a break, became that empty line.
TEST(Mbox, AReadMarkAfterALastLineWithoutBreakIsKept)
{
    struct Case {
        std::string mbox, written;
    } cases[] = {
        {"From a Mon Dec  7 09:00:00 2026\nSubject: one", "From a Mon Dec  7 09:00:00 2026\nSubject: one\nStatus: RO\n"},
        {"From a Mon Dec  7 09:00:00 2026", "From a Mon Dec  7 09:00:00 2026\nStatus: RO\n"},
        {"From a Mon Dec  7 09:00:00 2026\r\nSubject: one", ""},  // the mark alone is checked
        {"From a Mon Dec  7 09:00:00 2026\nSubject: one\n\r\r\nbody\n",
         "From a Mon Dec  7 09:00:00 2026\nSubject: one\nStatus: RO\n\r\r\nbody\n"},
        {"From a Mon Dec  7 09:00:00 2026\nSubject: one\n\r", "From a Mon Dec  7 09:00:00 2026\nSubject: one\nStatus: RO\n\r"},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        TempDir::WriteFile(tmp / "inbox", c.mbox);
        {
            TMbox store(tmp / "inbox");
            store.SetRead(0, true);
            store.Flush();
        }
        if (!c.written.empty()) {
            EXPECT_EQ(TempDir::ReadFile(tmp / "inbox"), c.written);
        }
        EXPECT_EQ(Flags(TMbox(tmp / "inbox")), "1=R ") << c.mbox;
    }
}

// The store holds the mbox's locks while it is open: mails appended by a program that ignores
// them are kept after the rewritten part; any other change is refused without writing.
TEST(Mbox, KeepsMailsAppendedMeanwhileAndRefusesAnyOtherChange)
{
    TempDir tmp;
    const std::string mbox = "From a Mon Dec  7 09:00:00 2026\nSubject: one\n\nbody\n";
    const std::string appended = "\nFrom b Mon Dec  7 10:00:00 2026\nSubject: new mail\n\nnew\n";
    TempDir::WriteFile(tmp / "inbox", mbox);
    {
        TMbox store(tmp / "inbox");
        EXPECT_TRUE(std::filesystem::exists(tmp / "inbox.lock"));
        store.SetRead(0, true);
        TempDir::WriteFile(tmp / "inbox", mbox + appended);
        store.Flush();
        EXPECT_EQ(store.Source(0), "Subject: one\nStatus: RO\n\nbody\n");
    }
    EXPECT_FALSE(std::filesystem::exists(tmp / "inbox.lock"));
    EXPECT_EQ(TempDir::ReadFile(tmp / "inbox"), "From a Mon Dec  7 09:00:00 2026\nSubject: one\nStatus: RO\n\nbody\n" + appended);

    const std::string before = TempDir::ReadFile(tmp / "inbox");
    for (const std::string& changed : {std::string("From a Mon Dec  7 09:00:00 2026\nSubject: 0ne\n"), std::string("From x\n")}) {
        TempDir::WriteFile(tmp / "inbox", before);
        TMbox store(tmp / "inbox");
        store.SetRead(1, true);
        TempDir::WriteFile(tmp / "inbox", changed + before.substr(changed.size()));
        try {
            store.Flush();
            FAIL() << "no error";
        } catch (const qv::EInOutError& error) {
            EXPECT_NE(std::string(error.what()).find("changed since it was read"), std::string::npos) << error.what();
        }
        EXPECT_EQ(TempDir::ReadFile(tmp / "inbox"), changed + before.substr(changed.size()));
        EXPECT_FALSE(std::filesystem::exists(TMbox::JournalPath(tmp / "inbox")));
    }
}

TEST(Mbox, ALiveLockIsWaitedForAndAStaleOneRemovedWithAWarning)
{
    TempDir tmp;
    TempDir::WriteFile(tmp / "inbox", "From a Mon Dec  7 09:00:00 2026\nSubject: one\n\nbody\n");
    std::vector<std::string> said;
    TStoreOptions options;
    options.lockWait = std::chrono::milliseconds(300);
    options.say = [&said](const std::string& message) { said.push_back(message); };

    // Held by a live process (this one): waited for, then refused, naming the mbox.
    TempDir::WriteFile(tmp / "inbox.lock", std::to_string(::getpid()) + "\n");
    try {
        TMbox store(tmp / "inbox", options);
        FAIL() << "no error";
    } catch (const qv::EInOutError& error) {
        EXPECT_NE(std::string(error.what()).find("the mbox " + tmp / "inbox" + " is locked by process"), std::string::npos) << error.what();
    }
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("waiting for the lock of the mbox " + tmp / "inbox"), std::string::npos) << said[0];
    EXPECT_TRUE(std::filesystem::exists(tmp / "inbox.lock"));  // someone else's lock stays

    // A lock whose process is gone, or too old: removed with a warning naming it.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    for (const bool old : {false, true}) {
        said.clear();
        TempDir::WriteFile(tmp / "inbox.lock", old ? "" : std::to_string(gone) + "\n");
        if (old) {
            std::filesystem::last_write_time(
                tmp / "inbox.lock", std::filesystem::file_time_type::clock::now() - std::chrono::seconds(2000));
        }
        {
            TMbox store(tmp / "inbox", options);
            store.SetRead(0, !old);
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("removed the stale lock file " + tmp / "inbox.lock"), std::string::npos) << said[0];
        EXPECT_FALSE(std::filesystem::exists(tmp / "inbox.lock"));
    }
    EXPECT_EQ(Flags(TMbox(tmp / "inbox")), "1= ");

    // A kernel lock of another process (an MTA's fcntl lock) is waited for as well.
    const int fd = ::open((tmp / "inbox").c_str(), O_RDWR);
    const pid_t holder = ::fork();
    if (holder == 0) {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        ::fcntl(fd, F_SETLKW, &fl);
        ::pause();
        ::_exit(0);
    }
    ::usleep(100000);
    said.clear();
    EXPECT_THROW(TMbox(tmp / "inbox", options), qv::EInOutError);
    EXPECT_FALSE(std::filesystem::exists(tmp / "inbox.lock"));  // ours, given back
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(fd);
    EXPECT_EQ(TMbox(tmp / "inbox", options).Count(), 1u);
}

// A rewrite stopped at any point (the process killed) leaves a journal from which the next
// opening puts the old content back, keeping mails appended after the stop.
TEST(Mbox, ARewriteKilledHalfWayIsUndoneWhenTheMboxIsNextOpened)
{
    std::string mbox;
    for (int i = 1; i <= 6; ++i)
        mbox += "From m" + std::to_string(i) + " Mon Dec  7 09:00:00 2026\nSubject: mail " + std::to_string(i) + "\n\nbody " +
                std::to_string(i) + "\n\n";
    const std::string appended = "From late Mon Dec  7 12:00:00 2026\nSubject: late\n\nlate\n";
    for (const char* point : {"rewrite-journal", "rewrite-half"}) {
        for (const bool deliveredAfter : {false, true}) {
            TempDir tmp;
            TempDir::WriteFile(tmp / "inbox", mbox);
            RunAndKill([&] {
                TStoreOptions options;
                options.pause = [point](const char* at) {
                    if (std::string(at) == point) ::raise(SIGKILL);
                };
                TMbox store(tmp / "inbox", options);
                for (std::size_t i = 1; i < store.Count(); ++i) store.SetRead(i, true);
                store.Flush();
            });
            EXPECT_TRUE(std::filesystem::exists(TMbox::JournalPath(tmp / "inbox")));
            if (deliveredAfter) {
                std::ofstream(tmp / "inbox", std::ios::app) << appended;
            }
            std::vector<std::string> said;
            TStoreOptions options;
            options.say = [&said](const std::string& message) { said.push_back(message); };
            {
                TMbox store(tmp / "inbox", options);
                EXPECT_EQ(store.Count(), deliveredAfter ? 7u : 6u) << point;
            }
            EXPECT_EQ(TempDir::ReadFile(tmp / "inbox"), mbox + (deliveredAfter ? appended : "")) << point;
            EXPECT_FALSE(std::filesystem::exists(TMbox::JournalPath(tmp / "inbox")));
            // Stopped after the journal only, the mbox was untouched: nothing to put back.
            const bool touched = std::string(point) == "rewrite-half";
            ASSERT_EQ(said.size(), touched ? 2u : 1u) << point;
            EXPECT_NE(said[0].find("removed the stale lock file " + tmp / "inbox.lock"), std::string::npos) << said[0];
            if (touched) {
                EXPECT_NE(said[1].find("old content is back"), std::string::npos) << said[1];
            }
        }
    }
}

// A full disk (here the file size limit) fails before the mbox changes; the changes are not
// tried again on positions the failed attempt may have moved.
TEST(Mbox, NoRoomForTheMarksLeavesTheMboxAsItWas)
{
    const std::string mbox = "From a Mon Dec  7 09:00:00 2026\nSubject: one\nStatus: RO\n\nbody\n\n"
                             "From b Mon Dec  7 10:00:00 2026\nSubject: two\n\nsecond\n\n"
                             "From c Mon Dec  7 11:00:00 2026\nSubject: three\n\nthird\n";
    // The limit stops the journal (the first mail changed: it holds the whole file), or the
    // growth of the mbox (the journal, from the second mail on, fits).
    for (const bool firstChanged : {true, false}) {
        TempDir tmp;
        TempDir::WriteFile(tmp / "inbox", mbox);
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {mbox.size() + 5, mbox.size() + 5};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                TMbox store(tmp / "inbox");
                if (firstChanged) store.SetRead(0, false);
                store.SetRead(1, true);
                store.SetRead(2, true);
                store.Flush();
            } catch (const qv::EInOutError& error) {
                const std::string what = error.what();
                ::_exit(what.find("the mbox is unchanged") != std::string::npos && what.find("basic_string") == std::string::npos ? 7 : 3);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
        EXPECT_EQ(TempDir::ReadFile(tmp / "inbox"), mbox);
        EXPECT_FALSE(std::filesystem::exists(TMbox::JournalPath(tmp / "inbox")));
        EXPECT_FALSE(std::filesystem::exists(tmp / "inbox.lock"));
    }
}

// Zero bytes are bytes like any other, in every store.
TEST(MailStores, ZeroBytesInHeaderAndBodyAreKept)
{
    TempDir tmp;
    const std::string mail = std::string("Subject: a\0b\n\nbody\0tail\n", 23);
    TempDir::WriteFile(tmp / "inbox", "From a Mon Dec  7 09:00:00 2026\n" + mail);
    std::filesystem::create_directories(tmp / "md/cur");
    std::filesystem::create_directories(tmp / "md/new");
    TempDir::WriteFile(tmp / "md/new/1.x", mail);
    std::filesystem::create_directory(tmp / "folder");
    TempDir::WriteFile(tmp / "folder/1.eml", mail);
    for (const char* store : {"inbox", "md", "folder"}) {
        {
            const std::unique_ptr<TMailStore> opened = OpenMailStore(tmp / store);
            ASSERT_EQ(opened->Count(), 1u) << store;
            EXPECT_EQ(opened->Source(0), mail) << store;
            opened->SetRead(0, true);
        }
        EXPECT_EQ(OpenMailStore(tmp / store)->Source(0).find(std::string("body\0tail", 9)) != std::string::npos, true) << store;
    }
}

// Two runs marking one Maildir: the second finds the mails the first renamed, and a flag the
// first set counts as set.
TEST_F(Maildir, AMailRenamedByAnotherRunIsFoundByItsUniqueName)
{
    TMaildir late(tmp / "md");
    {
        TMaildir early(tmp / "md");
        early.SetRead(early.IndexOf("200.x"), true);
    }
    std::filesystem::rename(tmp / "md/new/300.x", tmp / "md/cur/300.x:2,T");  // another mail reader
    EXPECT_EQ(late.Source(late.IndexOf("200.x")), "Subject: b\n\nB");
    EXPECT_NO_THROW(late.SetRead(late.IndexOf("200.x"), true));
    EXPECT_NO_THROW(late.SetRead(late.IndexOf("300.x"), true));
    EXPECT_EQ(late.Source(late.IndexOf("300.x")), "Subject: c\n\nC");
    EXPECT_EQ(Listing(tmp / "md/cur"), (std::vector<std::string>{".hidden", "100.x:2,S", "200.x:2,FS", "300.x:2,ST"}));
}

TEST(FolderState, LenientLinesAreUnderstoodAndWhatIsNotIsKept)
{
    TempDir tmp;
    TempDir::WriteFile(tmp / "a.eml", "A");
    TempDir::WriteFile(tmp / "b.eml", "B");
    TempDir::WriteFile(tmp / "c.eml", "C");
    const std::string state = "; my notes\r\nname=Box\r\n  a.eml R \r\nb.eml\tS\t\r\n# another comment\r\ngone.eml R\r\n"
                              "version 2 of this file\r\n";
    TempDir::WriteFile(tmp / "folder.state", state);
    {
        TMailFolder folder(tmp.Path());
        EXPECT_EQ(Flags(folder), "a.eml=R b.eml=S c.eml= ");
        folder.SetRead(folder.IndexOf("c.eml"), true);
    }
    EXPECT_EQ(TempDir::ReadFile(tmp / "folder.state"),
              "; my notes\r\nname=Box\r\na.eml R\r\nb.eml S\r\n# another comment\r\ngone.eml R\r\n"
              "version 2 of this file\r\nc.eml R\r\n");
}

TEST(FolderState, MarkingAppendsOneLineEachAndFlushRewritesOnce)
{
    TempDir tmp;
    for (int i = 0; i < 50; ++i) TempDir::WriteFile(tmp / ("m" + std::to_string(100 + i)), "x");
    TempDir::WriteFile(tmp / "folder.state", "name=Box\nm100 S");  // no final line break
    struct stat before;
    ASSERT_EQ(::stat((tmp / "folder.state").c_str(), &before), 0);
    TMailFolder folder(tmp.Path());
    for (std::size_t i = 0; i < folder.Count(); ++i) folder.SetRead(i, true);
    struct stat during;
    ASSERT_EQ(::stat((tmp / "folder.state").c_str(), &during), 0);
    EXPECT_EQ(during.st_ino, before.st_ino);  // appended to, not replaced
    EXPECT_EQ(static_cast<std::size_t>(during.st_size), std::string("name=Box\nm100 S\r\nm100 RS\r\n").size() + 49 * std::string("m101 R\r\n").size());
    folder.Flush();
    const std::string compacted = TempDir::ReadFile(tmp / "folder.state");
    EXPECT_EQ(compacted.find("m100 RS\r\n"), compacted.rfind("m100 RS\r\n"));
    EXPECT_EQ(compacted.find("m100 S\r\n"), std::string::npos);
    EXPECT_EQ(Flags(TMailFolder(tmp.Path())), Flags(folder));
}

TEST(FolderState, RunKilledHalfWayKeepsEveryFlagItSet)
{
    TempDir tmp;
    for (const char* name : {"a", "b", "c"}) TempDir::WriteFile(tmp / name, "x");
    TempDir::WriteFile(tmp / "folder.state", "name=Box\nc S\n");
    RunAndKill([&] {
        TMailFolder folder(tmp.Path());
        folder.SetRead(0, true);
        folder.SetRead(2, true);
    });
    EXPECT_EQ(Flags(TMailFolder(tmp.Path())), "a=R b= c=RS ");
}

TEST(MailStores, WhatAPathNames)
{
    TempDir tmp;
    std::filesystem::create_directory(tmp / "plain");
    EXPECT_STREQ(OpenMailStore(tmp / "plain")->Kind(), "folder");
    EXPECT_THROW(OpenMailStore(tmp / "none"), qv::EInOutError);
    EXPECT_THROW(OpenMailStore(""), qv::EInOutError);
    EXPECT_THROW(OpenMailStore("/dev/null"), qv::EInOutError);
}
