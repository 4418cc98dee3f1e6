// qvexport as a process among others: deliverers in every locking mode while it writes the
// marks of an mbox, two runs at once on an mbox and on a Maildir, runs killed while exporting,
// zero bytes in every store, and memory running out. The runs stop at the command's test pause
// points (QVEXPORT_TEST_PAUSE), so each race happens at the same moment every time.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "mailstore/mail_stores.h"
#include "mailstore/mbox.h"
#include "export/qvexport_process.h"
#include "ui/temp_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string CrLf(const std::string& source)
{
    std::string out;
    for (char c : source) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

enum class Locking { None, Fcntl, DotLockFcntl, Flock };

// A mail transfer agent appending one mail to an mbox in a child process, taking the locks of
// `locking` first (waiting for them as long as it takes).
pid_t Deliver(const std::string& mbox, const std::string& mail, Locking locking)
{
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const std::string dotLock = mbox + ".lock";
    if (locking == Locking::DotLockFcntl)
        while (::open(dotLock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644) < 0) ::usleep(10000);
    const int fd = ::open(mbox.c_str(), O_WRONLY | O_APPEND);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    if ((locking == Locking::Fcntl || locking == Locking::DotLockFcntl) && ::fcntl(fd, F_SETLKW, &fl) != 0) ::_exit(3);
    if (locking == Locking::Flock && ::flock(fd, LOCK_EX) != 0) ::_exit(3);
    const std::string bytes = "\n" + mail;
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ::_exit(4);
    ::close(fd);
    if (locking == Locking::DotLockFcntl) ::unlink(dotLock.c_str());
    ::_exit(0);
}

int Exited(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MboxMail(int n)
{
    return "From m" + std::to_string(n) + " Mon Dec  7 09:00:00 2026\nSubject: mail " + std::to_string(n) + "\n\nbody of mail " +
           std::to_string(n) + "\n";
}

// Each mail's source and read flag as a fresh opening of the store sees them.
std::vector<std::pair<std::string, bool>> Mails(const std::string& path)
{
    TMbox store(path);
    std::vector<std::pair<std::string, bool>> mails;
    for (std::size_t i = 0; i < store.Count(); ++i) mails.emplace_back(store.Source(i), store.IsRead(i));
    return mails;
}

class ExportRaces : public ::testing::Test {
protected:
    ExportRaces()
    {
        std::string mbox;
        for (int n = 1; n <= 5; ++n) mbox += (n > 1 ? "\n" : "") + MboxMail(n);
        TempDir::WriteFile(tmp / "inbox", mbox);
        std::filesystem::create_directory(tmp / "out");
        std::filesystem::create_directory(tmp / "out2");
    }
    static std::string Source(int n) { const std::string m = MboxMail(n); return m.substr(m.find('\n') + 1); }
    TempDir tmp;
};

}  // namespace

TEST_F(ExportRaces, ADeliveryWhileTheMarksAreWrittenIsKeptInEveryLockingMode)
{
    const std::string late = "From late Mon Dec  7 12:00:00 2026\nSubject: late\n\nlate mail\n";
    for (const Locking locking : {Locking::None, Locking::Fcntl, Locking::DotLockFcntl, Locking::Flock}) {
        const int mode = static_cast<int>(locking);
        TempDir::WriteFile(tmp / "inbox", TempDir::ReadFile(tmp / "inbox").substr(0, TempDir::ReadFile(tmp / "inbox").find("\nFrom late")));
        std::filesystem::remove_all(tmp / "out");
        std::filesystem::create_directory(tmp / "out");
        {
            std::string mbox = TempDir::ReadFile(tmp / "inbox");
            // Unread again for each mode.
            for (std::size_t at; (at = mbox.find("Status: RO\n")) != std::string::npos;) mbox.erase(at, 11);
            TempDir::WriteFile(tmp / "inbox", mbox);
        }
        Qvexport run(tmp, {"-q", "-um", "-d", tmp / "out", tmp / "inbox"}, "before-marks");
        ASSERT_TRUE(run.Stopped()) << mode;
        const pid_t deliverer = Deliver(tmp / "inbox", late, locking);
        if (locking == Locking::None) {
            EXPECT_EQ(Exited(deliverer), 0);
        } else {
            ::usleep(100000);
            EXPECT_EQ(::waitpid(deliverer, nullptr, WNOHANG), 0) << "the deliverer did not wait for the lock, mode " << mode;
        }
        run.Continue();
        EXPECT_EQ(run.Wait(), 0) << run.Err();
        if (locking != Locking::None) {
            EXPECT_EQ(Exited(deliverer), 0);
        }
        const auto mails = Mails(tmp / "inbox");
        ASSERT_EQ(mails.size(), 6u) << mode << "\n" << TempDir::ReadFile(tmp / "inbox");
        for (int n = 1; n <= 5; ++n) {
            EXPECT_TRUE(mails[n - 1].second) << mode << " " << n;
            EXPECT_EQ(mails[n - 1].first, "Subject: mail " + std::to_string(n) + "\nStatus: RO\n\nbody of mail " + std::to_string(n) + "\n");
        }
        EXPECT_EQ(mails[5], std::make_pair(late.substr(late.find('\n') + 1), false)) << mode;
        EXPECT_EQ(Listing(tmp / "out").size(), 5u);
    }
}

TEST_F(ExportRaces, TwoRunsAtOnceOnAnMboxBothExportTheRightMails)
{
    Qvexport first(tmp, {"-q", "-m", "-d", tmp / "out", tmp / "inbox"}, "after-reading");
    ASSERT_TRUE(first.Stopped());
    Qvexport second(tmp, {"-q", "-m", "--lock-wait", "60", "-d", tmp / "out2", tmp / "inbox"});
    // The second run waits for the first's lock before the first goes on (however slow the
    // machine is to start it).
    for (int i = 0; i < 3000 && !Has(second.Err(), "waiting for the lock"); ++i) ::usleep(10000);
    first.Continue();
    EXPECT_EQ(first.Wait(), 0) << first.Err();
    EXPECT_EQ(second.Wait(), 0) << second.Err();
    EXPECT_TRUE(Has(second.Err(), "waiting for the lock of the mbox " + tmp / "inbox")) << second.Err();
    for (const char* out : {"out", "out2"}) {
        ASSERT_EQ(Listing(tmp / out).size(), 5u) << out;
        for (int n = 1; n <= 5; ++n) {
            const std::string exported = TempDir::ReadFile(tmp / out + "/" + std::to_string(n) + ".eml");
            // The second run sees the marks of the first.
            EXPECT_EQ(exported, CrLf(std::string(out) == "out" ? Source(n) : "Subject: mail " + std::to_string(n) + "\nStatus: RO\n\nbody of mail " + std::to_string(n) + "\n"));
        }
    }
    for (const auto& mail : Mails(tmp / "inbox")) EXPECT_TRUE(mail.second);
    EXPECT_EQ(Mails(tmp / "inbox").size(), 5u);
}

TEST_F(ExportRaces, TwoRunsAtOnceOnAMaildirBothSucceed)
{
    for (const char* sub : {"md/cur", "md/new", "md/tmp"}) std::filesystem::create_directories(tmp / sub);
    for (int n = 1; n <= 5; ++n) TempDir::WriteFile(tmp / ("md/new/" + std::to_string(n) + ".x"), Source(n));
    Qvexport first(tmp, {"-q", "-um", "-d", tmp / "out", tmp / "md"}, "after-reading");
    ASSERT_TRUE(first.Stopped());
    Qvexport second(tmp, {"-q", "-um", "-d", tmp / "out2", tmp / "md"});
    EXPECT_EQ(second.Wait(), 0) << second.Err();
    first.Continue();
    EXPECT_EQ(first.Wait(), 0) << first.Err();
    for (const char* out : {"out", "out2"})
        for (int n = 1; n <= 5; ++n) EXPECT_EQ(TempDir::ReadFile(tmp / out + "/" + std::to_string(n) + ".eml"), CrLf(Source(n)));
    EXPECT_EQ(Listing(tmp / "md/new"), std::vector<std::string>{});
    EXPECT_EQ(Listing(tmp / "md/cur"), (std::vector<std::string>{"1.x:2,S", "2.x:2,S", "3.x:2,S", "4.x:2,S", "5.x:2,S"}));
}

// Killed at any point, a run leaves whole numbered files (and at most a temporary file, which the
// next run removes), a stale lock the next run removes with one warning naming it, and no mark
// lost or half-written.
TEST_F(ExportRaces, ARunKilledLeavesOnlyWholeFilesAndTheNextRunCarriesOn)
{
    // Killed with a numbered file half-written: only a temporary name holds it.
    const pid_t writer = ::fork();
    if (writer == 0) {
        const int fd = ::open((tmp / "out/.qvexport-99999999-1.tmp").c_str(), O_WRONLY | O_CREAT, 0644);
        (void)!::write(fd, "Subject: half", 13);
        ::_exit(0);
    }
    Exited(writer);
    TempDir::WriteFile(tmp / "out/.qvexport-" + std::to_string(writer) + "-7.tmp", "Subject: half");
    for (const char* point : {"before-marks", "rewrite-journal", "rewrite-half"}) {
        Qvexport killed(tmp, {"-q", "-m", "-d", tmp / "out2", tmp / "inbox"}, point);
        ASSERT_TRUE(killed.Stopped()) << point;
        killed.Kill();
        EXPECT_TRUE(std::filesystem::exists(tmp / "inbox.lock"));
        for (const auto& mail : Mails(tmp / "inbox")) EXPECT_FALSE(mail.second) << point;
    }
    Qvexport next(tmp, {"-q", "-um", "-d", tmp / "out", tmp / "inbox"});
    EXPECT_EQ(next.Wait(), 0) << next.Err();
    EXPECT_EQ(Listing(tmp / "out"), (std::vector<std::string>{"1.eml", "2.eml", "3.eml", "4.eml", "5.eml"}));
    EXPECT_FALSE(std::filesystem::exists(tmp / "inbox.lock"));
    for (const auto& mail : Mails(tmp / "inbox")) EXPECT_TRUE(mail.second);
}

TEST_F(ExportRaces, AStaleLockIsRemovedOnceWithAWarningNamingIt)
{
    Qvexport killed(tmp, {"-q", "-m", "-d", tmp / "out2", tmp / "inbox"}, "rewrite-half");
    ASSERT_TRUE(killed.Stopped());
    killed.Kill();
    Qvexport next(tmp, {"-q", "-m", "-d", tmp / "out", tmp / "inbox"});
    EXPECT_EQ(next.Wait(), 0) << next.Err();
    const std::string err = next.Err();
    const std::string warning = "removed the stale lock file " + tmp / "inbox.lock";
    EXPECT_TRUE(Has(err, warning)) << err;
    EXPECT_EQ(err.find(warning), err.rfind(warning)) << err;
    EXPECT_TRUE(Has(err, "the mbox " + tmp / "inbox" + " was being rewritten")) << err;
    EXPECT_EQ(Listing(tmp / "out").size(), 5u);
    for (const auto& mail : Mails(tmp / "inbox")) EXPECT_TRUE(mail.second);
}

// An mbox in a directory the user cannot write (as /var/mail is outside group mail), the run
// made by nobody when the tests run as root: the marks are saved with the journal in the user's
// state directory; where no journal can be kept, the run says so before it exports a mail.
TEST_F(ExportRaces, AnMboxInADirectoryTheUserCannotWrite)
{
    const struct passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    const bool root = ::geteuid() == 0;
    // Open to the run for its standard output and error files.
    std::filesystem::permissions(tmp.Path(), std::filesystem::perms(0777));
    for (const char* dir : {"spool", "home", "locked"}) std::filesystem::create_directory(tmp / dir);
    const std::string inbox = tmp / "spool/inbox";
    std::filesystem::copy_file(tmp / "inbox", inbox);
    for (const std::string& path : {inbox, tmp / "home", tmp / "out", tmp / "out2"}) {
        if (root) {
            ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
        }
    }
    for (const char* dir : {"spool", "locked"}) ASSERT_EQ(::chmod((tmp / dir).c_str(), 0555), 0);
    const auto asUser = [root, uid, gid](const std::string& state) {
        return [root, uid, gid, state] {
            ::setenv("XDG_STATE_HOME", state.c_str(), 1);
            if (root && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
        };
    };
    const std::string mbox = TempDir::ReadFile(inbox);

    // No place for the journal: said once the mbox is read, before any mail is exported.
    Qvexport refused(tmp, {"-m", "-d", tmp / "out2", inbox}, "after-reading", asUser(tmp / "locked/state"));
    ASSERT_TRUE(refused.Stopped());
    EXPECT_TRUE(Has(refused.Err(), "qvexport: warning: read marks cannot be saved in the mbox " + inbox)) << refused.Err();
    EXPECT_EQ(Listing(tmp / "out2"), std::vector<std::string>{});
    refused.Continue();
    EXPECT_EQ(refused.Wait(), 1) << refused.Err();
    // Marking was asked for and cannot be done: nothing is exported that a later run would
    // export again.
    EXPECT_TRUE(Has(refused.Err(), "nothing exported")) << refused.Err();
    EXPECT_EQ(Listing(tmp / "out2"), std::vector<std::string>{});
    EXPECT_EQ(TempDir::ReadFile(inbox), mbox);

    Qvexport run(tmp, {"-q", "-m", "-d", tmp / "out", inbox}, "", asUser(tmp / "home/state"));
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(run.Err(), "qvexport: warning: cannot create the lock file " + inbox +
                             ".lock (Permission denied): the mbox is locked with fcntl and flock only\n");
    EXPECT_EQ(Listing(tmp / "out").size(), 5u);
    for (const auto& mail : Mails(inbox)) EXPECT_TRUE(mail.second);
    EXPECT_EQ(Listing(tmp / "home/state/qvexport"), std::vector<std::string>{});
    EXPECT_EQ(Listing(tmp / "spool"), std::vector<std::string>{"inbox"});
}

TEST_F(ExportRaces, ZeroBytesAreExportedAndSearchedPastInEveryStore)
{
    const std::string mail = std::string("Subject: a\0b\nX-Tag: one\0two\n\nhead\0tail of the body\n", 51);
    TempDir::WriteFile(tmp / "mbox", "From a Mon Dec  7 09:00:00 2026\n" + mail);
    for (const char* sub : {"md/cur", "md/new", "md/tmp"}) std::filesystem::create_directories(tmp / sub);
    TempDir::WriteFile(tmp / "md/new/1.x", mail);
    std::filesystem::create_directory(tmp / "folder");
    TempDir::WriteFile(tmp / "folder/1.eml", mail);
    for (const char* store : {"mbox", "md", "folder"}) {
        for (const std::vector<std::string>& find : {std::vector<std::string>{"-f", "tail", "-p", "body"},
                                                     std::vector<std::string>{"-f", "two", "-p", "header"}}) {
            std::filesystem::remove_all(tmp / "out");
            std::filesystem::create_directory(tmp / "out");
            std::vector<std::string> args = {"-q", "-d", tmp / "out"};
            args.insert(args.end(), find.begin(), find.end());
            args.push_back(tmp / store);
            Qvexport run(tmp, args);
            EXPECT_EQ(run.Wait(), 0) << store << " " << run.Err();
            ASSERT_EQ(Listing(tmp / "out"), std::vector<std::string>{"1.eml"}) << store << " " << find[1];
            EXPECT_EQ(TempDir::ReadFile(tmp / "out/1.eml"), CrLf(mail)) << store;
        }
    }
}

// Memory that runs out is an error that says what did not fit, exit 2, never an abort. Under
// AddressSanitizer the address-space limit cannot be used: allocations past a size fail instead.
TEST_F(ExportRaces, OutOfMemoryIsAClearErrorWithExitTwo)
{
    std::string big = "Subject: big\n\n";
    for (int i = 0; i < 400000; ++i) big += "a line of the body of a big mail\n";  // 13 MB
    for (const char* sub : {"md/cur", "md/new", "md/tmp"}) std::filesystem::create_directories(tmp / sub);
    TempDir::WriteFile(tmp / "md/new/1.small", "Subject: small\n\nsmall\n");
    TempDir::WriteFile(tmp / "md/new/2.big", big);
    Qvexport run(tmp, {"-q", "-f", "zzz", "-p", "body", "-d", tmp / "out", tmp / "md"}, "", [] {
#if defined(__SANITIZE_ADDRESS__)
        const char* given = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(given && *given ? given + std::string(":") : "") +
                                    "allocator_may_return_null=1:max_allocation_size_mb=40";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
#else
        const struct rlimit limit = {160 << 20, 160 << 20};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
    });
    EXPECT_EQ(run.Wait(), 2) << run.Err();
    EXPECT_TRUE(Has(run.Err(), "out of memory while handling the mail 2.big of " + tmp / "md")) << run.Err();
}

// SIGINT or SIGTERM ends a run after the mail in hand: whole files only, the marks set so far
// kept (an mbox rewritten whole), the summary printed, exit 128 + the signal.
TEST_F(ExportRaces, ASignalEndsTheRunAfterTheMailInHand)
{
    for (const char* sub : {"md/cur", "md/new", "md/tmp"}) std::filesystem::create_directories(tmp / sub);
    std::filesystem::create_directory(tmp / "folder");
    for (int n = 1; n <= 5; ++n) {
        TempDir::WriteFile(tmp / ("md/new/" + std::to_string(n) + ".x"), Source(n));
        TempDir::WriteFile(tmp / ("folder/" + std::to_string(n) + ".eml"), Source(n));
    }
    const std::string mbox = TempDir::ReadFile(tmp / "inbox");
    const std::string maildir = tmp / "md", folder = tmp / "folder";
    struct Case {
        const char* point;
        int signal;
        std::size_t written;  // files written and mails marked read
        std::size_t examined;
    } cases[] = {
        {"after-reading", SIGTERM, 0, 0}, {"examined", SIGINT, 0, 1}, {"exported", SIGTERM, 1, 5},
        {"before-marks", SIGINT, 5, 5},   {"rewrite-half", SIGTERM, 5, 5},
    };
    for (const Case& c : cases) {
        for (const std::string& store : {tmp / "inbox", maildir, folder}) {
            const bool isMbox = store == tmp / "inbox";
            if (std::string(c.point) == "rewrite-half" && !isMbox) continue;
            const std::string what = std::string(c.point) + " " + store;
            // The stores back to unread, the target empty.
            TempDir::WriteFile(tmp / "inbox", mbox);
            for (const auto& entry : std::filesystem::directory_iterator(tmp / "md/cur"))
                std::filesystem::rename(entry.path(), tmp / ("md/new/" + entry.path().filename().string().substr(0, 3)));
            std::filesystem::remove(tmp / "folder/folder.state");
            std::filesystem::remove_all(tmp / "out");
            std::filesystem::create_directory(tmp / "out");

            Qvexport run(tmp, {"-m", "-d", tmp / "out", store}, c.point);
            ASSERT_TRUE(run.Stopped()) << what;
            run.Signal(c.signal);
            run.Continue();
            EXPECT_EQ(run.Wait(), 128 + c.signal) << what << "\n" << run.Err();
            std::vector<std::string> files;
            for (std::size_t n = 1; n <= c.written; ++n) {
                files.push_back(std::to_string(n) + ".eml");
                EXPECT_EQ(TempDir::ReadFile(tmp / ("out/" + files.back())), CrLf(Source(static_cast<int>(n)))) << what;
            }
            EXPECT_EQ(Listing(tmp / "out"), files) << what;
            {
                const std::unique_ptr<TMailStore> reopened = OpenMailStore(store);
                ASSERT_EQ(reopened->Count(), 5u) << what;
                for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(reopened->IsRead(i), i < c.written) << what << " mail " << i + 1;
            }
            const std::string name = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
            EXPECT_TRUE(Has(run.Err(), "interrupted by " + name + " after " + std::to_string(c.examined) + " of 5 mails examined and " +
                                           std::to_string(c.written) + (c.written == 1 ? " file" : " files") + " written"))
                << what << "\n" << run.Err();
            EXPECT_TRUE(Has(run.Out(), std::to_string(c.written) + " of 5 mails exported to " + tmp / "out/ (interrupted)"))
                << what << "\n" << run.Out();
            EXPECT_FALSE(std::filesystem::exists(tmp / "inbox.lock")) << what;
            EXPECT_FALSE(std::filesystem::exists(TMbox::JournalPath(tmp / "inbox"))) << what;
        }
    }
}

TEST_F(ExportRaces, AnErrorStillPrintsTheSummaryAndEachWarningOnce)
{
    for (const char* sub : {"md/cur", "md/new", "md/tmp"}) std::filesystem::create_directories(tmp / sub);
    for (int n = 1; n <= 3; ++n) TempDir::WriteFile(tmp / ("md/new/" + std::to_string(n) + ".x"), Source(n));
    // A mail whose file is gone by the time it is read.
    std::filesystem::remove(tmp / "md/new/2.x");
    std::filesystem::create_symlink(tmp / "gone", tmp / "md/new/2.x");
    Qvexport run(tmp, {"-f", "body", "-d", tmp / "out", tmp / "md"});
    EXPECT_EQ(run.Wait(), 1) << run.Err();
    const std::string err = run.Err();
    const std::string warning = "cannot read: " + tmp / "md/new/2.x";
    EXPECT_TRUE(Has(err, warning)) << err;
    EXPECT_EQ(err.find(warning), err.rfind(warning)) << err;
    EXPECT_TRUE(Has(run.Out(), "2 of 3 mails exported to " + tmp / "out/ (the run ended with an error)")) << run.Out();
}
