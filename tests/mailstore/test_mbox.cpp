// The mbox store's edges: which "From " lines separate mails and which Content-Length fields
// are honoured, a journal that no longer fits its mbox, an mbox reached through symbolic links,
// an mbox in a directory its user cannot write (as in /var/mail), and a line far longer than
// memory should hold.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mailstore/mbox.h"
#include "platform/platform.h"
#include "ui/temp_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> Sources(const TMbox& store)
{
    std::vector<std::string> sources;
    for (std::size_t i = 0; i < store.Count(); ++i) sources.push_back(store.Source(i));
    return sources;
}

std::string ReadFlags(const TMbox& store)
{
    std::string flags;
    for (std::size_t i = 0; i < store.Count(); ++i) flags += store.IsRead(i) ? 'R' : '-';
    return flags;
}

// The files of `dir` whose names start with `prefix`.
std::vector<std::string> Named(const std::string& dir, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().compare(0, prefix.size(), prefix) == 0) names.push_back(entry.path().filename().string());
    return names;
}

// Runs `work` in a child process that is killed (SIGKILL) when the store reaches the pause
// point `point` (no destructor, no flush).
void KilledAt(const char* point, const std::function<void(const TStoreOptions&)>& work)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TStoreOptions options;
        options.pause = [point](const char* at) {
            if (std::strcmp(at, point) == 0) ::raise(SIGKILL);
        };
        try {
            work(options);
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run did not reach " << point;
}

std::string Mail(const std::string& sender, const std::string& subject, const std::string& body)
{
    return "From " + sender + " Mon Dec  7 09:00:00 2026\nSubject: " + subject + "\n\n" + body;
}

// Runs `work` in a child process as a user whose rights the file modes decide: nobody when the
// tests run as root (whom no mode stops), else this user. Returns what `work` returned, or the
// error it threw; "" when the child died.
std::string AsMailUser(const std::function<std::string()>& work)
{
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::string result;
        if (::geteuid() == 0) {
            const struct passwd* nobody = ::getpwnam("nobody");
            const uid_t uid = nobody ? nobody->pw_uid : 65534;
            const gid_t gid = nobody ? nobody->pw_gid : 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) result = "cannot become nobody";
        }
        if (result.empty()) {
            try {
                result = work();
            } catch (const std::exception& error) {
                result = std::string("error: ") + error.what();
            }
        }
        const bool written = ::write(pipe[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string result;
    char block[4096];
    for (ssize_t n; (n = ::read(pipe[0], block, sizeof block)) > 0;) result.append(block, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

// Makes `path` the mail user's (see AsMailUser).
void GiveToMailUser(const std::string& path)
{
    const struct passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), nobody ? nobody->pw_uid : 65534, nobody ? nobody->pw_gid : 65534), 0);
    }
}

}  // namespace

// A mail starts only at a "From " line of the mbox form (sender and ctime date) after an empty
// line; any other line is body, and marking the mail read leaves it there.
TEST(MboxFromLine, OnlyTheMboxFormAfterAnEmptyLineSeparates)
{
    struct Case {
        const char* line;
        bool separates;
        const char* before = "\n";  // an empty line before it, or none
    } cases[] = {
        {"From alice@example.com Mon Dec  7 10:00:00 2026", true},
        {"From alice@example.com Mon Dec 07 10:00 2026", true},                // no seconds
        {"From MAILER-DAEMON Fri Jul  8 12:08:34 2011 -0700", true},           // a zone after the year
        {"From 1234@xxx Sat Jan 03 12:00:00 +0000 2026", true},                // a zone before it
        {"From bob Tue Feb 29 23:59:60 PST 2028", true},                       // a zone's name, a leap second
        {"From uucp Wed Mar  1 01:02:03 1995 remote from host", true},         // UUCP
        {"From \"john doe\"@example.com Thu Apr 10 08:00:00 2026", true},     // a sender with a space
        {"From - Sun Nov 30 10:00:00 2025", true},                             // as Thunderbird writes it
        {"From here on, we go on foot.", false},
        {"From alice Mon Dec  7 2026", false},                                 // no time
        {"From alice Mon Dec  7 10:00:00", false},                             // no year
        {"From alice Mon Dec  7 10:00:00 26", false},                          // a year of two digits
        {"From alice Mod Dec  7 10:00:00 2026", false},                        // not a weekday
        {"From alice Mon Dez  7 10:00:00 2026", false},                        // not a month
        {"From alice Mon Dec 32 10:00:00 2026", false},
        {"From alice Mon Dec  7 24:00:00 2026", false},
        {"From alice Mon Dec  7 10:60 2026", false},
        {"From alice Mon Dec  7 10:00:00 2026 and then some", false},          // words after the date
        {"From alice Mon Dec  7 10:00:00 2026 wrote:", false},
        {"From Mon Dec  7 10:00:00 2026", false},                              // no sender
        {"From alice Mon, 7 Dec 2026 10:00:00 +0000", false},                  // a header's date
        {"From: alice Mon Dec  7 10:00:00 2026", false},
        {"from alice Mon Dec  7 10:00:00 2026", false},
        {"From alice@example.com Mon Dec  7 10:00:00 2026", false, ""},  // not after an empty line
    };
    for (const Case& c : cases) {
        if (*c.before) {
            EXPECT_EQ(TMbox::IsFromLine(c.line), c.separates) << c.line;
        }
        TempDir tmp;
        const std::string rest = "body\n" + std::string(c.before) + c.line + "\nSubject: two\n\nsecond\n";
        TempDir::WriteFile(tmp / "inbox", Mail("a", "one", rest));
        const std::vector<std::string> expected = c.separates
                                                      ? std::vector<std::string>{"Subject: one\n\nbody\n", "Subject: two\n\nsecond\n"}
                                                      : std::vector<std::string>{"Subject: one\n\n" + rest};
        {
            TMbox store(tmp / "inbox");
            EXPECT_EQ(Sources(store), expected) << c.line;
            for (std::size_t i = 0; i < store.Count(); ++i) store.SetRead(i, true);
            store.Flush();
        }
        // The marks went into the headers, never into a body.
        TMbox again(tmp / "inbox");
        ASSERT_EQ(again.Count(), expected.size()) << c.line;
        EXPECT_EQ(ReadFlags(again), std::string(expected.size(), 'R')) << c.line;
        EXPECT_EQ(again.Body(0), c.separates ? "body\n" : rest) << c.line;
    }
}

// A Content-Length: field is honoured when its body ends at the end of the file or at a "From "
// line (after an empty line or not): a "From " line of the mbox form inside stays body. A length
// that does not agree with the file is ignored.
TEST(MboxContentLength, KeepsTheBodyWholeWhenItAgreesWithTheFile)
{
    const std::string inner = "text\n\nFrom x@example.com Mon Dec  7 10:00:00 2026\nmore\n";
    const auto header = [](std::size_t length) { return "Subject: one\nContent-Length: " + std::to_string(length) + "\n\n"; };
    const std::string from = "From a Mon Dec  7 09:00:00 2026\n", second = Mail("b", "two", "second\n"), two = "Subject: two\n\nsecond\n";
    const std::size_t n = inner.size();
    struct Case {
        const char* what;
        std::string mbox;
        std::vector<std::string> sources;
    } cases[] = {
        {"an empty line and a From line follow", from + header(n) + inner + "\n" + second, {header(n) + inner, two}},
        {"the end of the file follows", from + header(n) + inner, {header(n) + inner}},
        {"a From line follows at once", from + header(n) + inner + second, {header(n) + inner, two}},
        {"ending within a line", from + header(n - 3) + inner + "\n" + second, {header(n - 3) + "text\n", "more\n", two}},
        {"ending past the end", from + header(n + 100) + inner + "\n" + second, {header(n + 100) + "text\n", "more\n", two}},
        {"no From line after the empty line", from + header(n) + inner + "\nnot a separator\n\n" + second,
         {header(n) + "text\n", "more\n\nnot a separator\n", two}},
        {"not a number", from + "Subject: one\nContent-Length: 4x\n\n" + inner + "\n" + second,
         {"Subject: one\nContent-Length: 4x\n\ntext\n", "more\n", two}},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        TempDir::WriteFile(tmp / "inbox", c.mbox);
        std::vector<std::string> bodies;
        {
            TMbox store(tmp / "inbox");
            EXPECT_EQ(Sources(store), c.sources) << c.what;
            for (std::size_t i = 0; i < store.Count(); ++i) {
                bodies.push_back(store.Body(i));
                store.SetRead(i, true);
            }
            store.Flush();
        }
        // The Status: fields the marks added leave the lengths right.
        TMbox again(tmp / "inbox");
        ASSERT_EQ(again.Count(), c.sources.size()) << c.what;
        for (std::size_t i = 0; i < again.Count(); ++i) EXPECT_EQ(again.Body(i), bodies[i]) << c.what;
        EXPECT_EQ(ReadFlags(again), std::string(c.sources.size(), 'R')) << c.what;
    }
}

// A rewrite killed half-way whose mbox another program changed afterwards: the journal would
// bring back old bytes over the other program's work, so it is not applied. It is set aside
// under a name that says so, the error names it, and the mbox is left as the other program left
// it; the next opening goes on without it.
TEST(MboxJournal, AJournalThatNoLongerFitsItsMboxIsSetAsideNotApplied)
{
    std::string mbox;
    for (int i = 1; i <= 6; ++i) mbox += Mail("m" + std::to_string(i), "mail " + std::to_string(i), "body " + std::to_string(i) + "\n\n");
    struct Case {
        const char* what;
        std::function<void(const std::string& path, const std::string& half)> change;
    } cases[] = {
        {"the first mail deleted in place",
         [](const std::string& path, const std::string& half) { TempDir::WriteFile(path, half.substr(half.find("From m2"))); }},
        {"replaced by a copy of itself (another file)",
         [](const std::string& path, const std::string& half) {
             TempDir::WriteFile(path + ".new", half);
             std::filesystem::rename(path + ".new", path);
         }},
        {"a body changed in place", [](const std::string& path, const std::string& half) {
             std::string changed = half;
             changed.replace(changed.rfind("body 6"), 6, "BODY 6");
             TempDir::WriteFile(path, changed);
         }},
        {"cut short", [](const std::string& path, const std::string&) { std::filesystem::resize_file(path, 10); }},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        const std::string inbox = tmp / "inbox", journal = TMbox::JournalPath(inbox);
        TempDir::WriteFile(inbox, mbox);
        KilledAt("rewrite-half", [&](const TStoreOptions& options) {
            TMbox store(inbox, options);
            for (std::size_t i = 1; i < store.Count(); ++i) store.SetRead(i, true);
            store.Flush();
        });
        ASSERT_TRUE(std::filesystem::exists(journal)) << c.what;
        c.change(inbox, TempDir::ReadFile(inbox));
        const std::string changed = TempDir::ReadFile(inbox);
        try {
            TMbox store(inbox);
            ADD_FAILURE() << c.what << ": the journal was applied";
        } catch (const qv::EInOutError& error) {
            const std::vector<std::string> aside = Named(tmp.Path(), "inbox.qvjournal.stale-");
            ASSERT_EQ(aside.size(), 1u) << c.what;
            EXPECT_TRUE(Has(error.what(), "the journal " + journal + " ")) << error.what();
            EXPECT_TRUE(Has(error.what(), tmp / aside[0])) << error.what();
        }
        EXPECT_EQ(TempDir::ReadFile(inbox), changed) << c.what;
        EXPECT_FALSE(std::filesystem::exists(journal)) << c.what;
        if (changed.size() > 10) {
            EXPECT_NO_THROW(TMbox{inbox}) << c.what;
        }
    }
}

// Given through links (two hops, from another directory), the mbox is locked, journaled and
// rewritten where the file is; the links stay links.
TEST(MboxLinks, LocksAndJournalGoBesideTheFileTheLinksName)
{
    TempDir tmp;
    std::filesystem::create_directories(tmp / "spool");
    std::filesystem::create_directories(tmp / "home/mail");
    const std::string mbox = Mail("a", "one", "first\n\n") + Mail("b", "two", "second\n");
    const std::string real = tmp / "spool/alice", link = tmp / "home/inbox";
    TempDir::WriteFile(real, mbox);
    std::filesystem::create_symlink("../../spool/alice", tmp / "home/mail/alice");
    std::filesystem::create_symlink(tmp / "home/mail/alice", link);
    EXPECT_EQ(TMbox::JournalPath(link), real + ".qvjournal");

    KilledAt("rewrite-half", [&](const TStoreOptions& options) {
        TMbox store(link, options);
        store.SetRead(1, true);
        store.Flush();
    });
    EXPECT_TRUE(std::filesystem::exists(real + ".qvjournal"));
    EXPECT_TRUE(std::filesystem::exists(real + ".lock"));  // the killed run's
    EXPECT_EQ(Named(tmp / "home", "inbox."), std::vector<std::string>{});
    EXPECT_EQ(Named(tmp / "home/mail", "alice."), std::vector<std::string>{});

    std::vector<std::string> said;
    TStoreOptions options;
    options.say = [&said](const std::string& message) { said.push_back(message); };
    {
        TMbox store(link, options);
        EXPECT_EQ(store.DisplayName(), "inbox");
        EXPECT_TRUE(std::filesystem::exists(real + ".lock"));
        EXPECT_EQ(Named(tmp / "home", "inbox."), std::vector<std::string>{});
        store.SetRead(1, true);
        store.Flush();
    }
    ASSERT_EQ(said.size(), 2u);
    EXPECT_TRUE(Has(said[0], "removed the stale lock file " + real + ".lock")) << said[0];
    EXPECT_TRUE(Has(said[1], "old content is back from " + real + ".qvjournal")) << said[1];
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / "home/mail/alice"));
    EXPECT_EQ(TempDir::ReadFile(real), Mail("a", "one", "first\n\n") + "From b Mon Dec  7 09:00:00 2026\nSubject: two\nStatus: RO\n\nsecond\n");
    EXPECT_EQ(Named(tmp / "spool", "alice."), std::vector<std::string>{});
}

// An mbox in a directory its user cannot write, as /var/mail is for users outside group mail:
// the run locks it with fcntl and flock, says once that no dot-lock could be made, and keeps
// the journal of its rewrite in the user's state directory, named after the mbox's device and
// inode, where a killed rewrite is undone from. A run that could not save its marks says so
// when it opens the mbox.
TEST(MboxUnwritableDirectory, TheJournalGoesToTheStateDirectory)
{
    TempDir tmp;
    std::filesystem::permissions(tmp.Path(), std::filesystem::perms(0755));
    for (const char* dir : {"spool", "home", "locked"}) std::filesystem::create_directory(tmp / dir);
    const std::string inbox = tmp / "spool/inbox";
    const std::string mbox = Mail("a", "one", "first\n\n") + Mail("b", "two", "second\n");
    TempDir::WriteFile(inbox, mbox);
    GiveToMailUser(inbox);
    GiveToMailUser(tmp / "home");
    for (const char* dir : {"spool", "locked"}) ASSERT_EQ(::chmod((tmp / dir).c_str(), 0555), 0);
    struct stat st;
    ASSERT_EQ(::stat(inbox.c_str(), &st), 0);
    const std::string stateDir = tmp / "home/state/qvexport";
    const std::string journal = stateDir + "/mbox-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".qvjournal";

    // Opens the mbox with the state directory `state`, sets every read flag to `read` and
    // flushes; returns what was said, a line each, and the store's journal.
    auto mark = [&](const std::string& state, bool read, const char* killAt) {
        return AsMailUser([&, state, read, killAt] {
            ::setenv("XDG_STATE_HOME", state.c_str(), 1);
            std::string said;
            TStoreOptions options;
            options.say = [&said](const std::string& message) { said += message + "\n"; };
            options.pause = [killAt](const char* at) {
                if (killAt && std::strcmp(at, killAt) == 0) ::raise(SIGKILL);
            };
            TMbox store(inbox, options);
            said += "journal: " + store.JournalFile() + "\n";
            for (std::size_t i = 0; i < store.Count(); ++i) store.SetRead(i, read);
            try {
                store.Flush();
            } catch (const qv::EInOutError& error) {
                said += std::string("error: ") + error.what() + "\n";
            }
            return said;
        });
    };

    EXPECT_EQ(mark(tmp / "home/state", true, nullptr),
              "warning: cannot create the lock file " + inbox + ".lock (Permission denied): the mbox is locked with fcntl and flock only\n"
              "journal: " + journal + "\n");
    EXPECT_EQ(TempDir::ReadFile(inbox), "From a Mon Dec  7 09:00:00 2026\nSubject: one\nStatus: RO\n\nfirst\n\n"
                                        "From b Mon Dec  7 09:00:00 2026\nSubject: two\nStatus: RO\n\nsecond\n");
    for (const std::string& dir : {tmp / "home/state", stateDir}) {
        ASSERT_EQ(::stat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_EQ(Named(tmp / "spool", ""), std::vector<std::string>{"inbox"});

    // A rewrite killed half-way is undone from the state directory.
    const std::string marked = TempDir::ReadFile(inbox);
    EXPECT_EQ(mark(tmp / "home/state", false, "rewrite-half"), "");
    EXPECT_TRUE(std::filesystem::exists(journal));
    const std::string undone = AsMailUser([&] {
        ::setenv("XDG_STATE_HOME", (tmp / "home/state").c_str(), 1);
        std::string said;
        TStoreOptions options;
        options.say = [&said](const std::string& message) { said += message + "\n"; };
        TMbox store(inbox, options);
        return said;
    });
    EXPECT_TRUE(Has(undone, "its old content is back from " + journal)) << undone;
    EXPECT_EQ(TempDir::ReadFile(inbox), marked);
    EXPECT_FALSE(std::filesystem::exists(journal));

    // No state directory to be made, or an mbox that is not writable: said at the opening, and
    // the marks are refused without a byte written.
    const std::string noPlace = mark(tmp / "locked/state", false, nullptr);
    EXPECT_TRUE(Has(noPlace, "\nwarning: read marks cannot be saved in the mbox " + inbox + ": its directory is not writable, nor is " +
                                 tmp / "locked/state/qvexport"))
        << noPlace;
    EXPECT_TRUE(Has(noPlace, "journal: \nerror: cannot save the read flags of the mbox " + inbox)) << noPlace;
    ASSERT_EQ(::chmod(inbox.c_str(), 0444), 0);
    const std::string readOnly = mark(tmp / "home/state", false, nullptr);
    EXPECT_TRUE(Has(readOnly, "\nwarning: read marks cannot be saved in the mbox " + inbox + ": it is not writable (Permission denied)\njournal: "))
        << readOnly;
    EXPECT_TRUE(Has(readOnly, "error: cannot save the read flags of the mbox " + inbox)) << readOnly;
    EXPECT_EQ(TempDir::ReadFile(inbox), marked);
}

// Indexing reads the file in blocks and keeps only the start of each line: a line of 64 MB of
// zero bytes (a hole in a sparse file) is body like any other.
TEST(MboxIndex, ALineOfManyMegabytesIsIndexedInBlocks)
{
    TempDir tmp;
    const std::string inbox = tmp / "inbox";
    const std::string first = "From a Mon Dec  7 09:00:00 2026\nSubject: zeros\n\n";
    const std::string rest = "\n\nFrom b Mon Dec  7 10:00:00 2026\nSubject: two\n\nsecond\n";
    const std::uint64_t zeros = std::uint64_t(64) << 20;
    {
        const int fd = ::open(inbox.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(first.size() + zeros)), 0);
        ASSERT_EQ(::pwrite(fd, rest.data(), rest.size(), static_cast<off_t>(first.size() + zeros)), static_cast<ssize_t>(rest.size()));
        ::close(fd);
    }
    {
        TMbox store(inbox);
        ASSERT_EQ(store.Count(), 2u);
        EXPECT_EQ(store.Source(1), "Subject: two\n\nsecond\n");
        const std::string big = store.Source(0);
        ASSERT_EQ(big.size(), std::string("Subject: zeros\n\n").size() + zeros + 1);
        EXPECT_EQ(big.compare(0, 16, "Subject: zeros\n\n"), 0);
        EXPECT_EQ(big.find_first_not_of('\0', 16), big.size() - 1);
        store.SetRead(1, true);
        store.Flush();
    }
    TMbox again(inbox);
    ASSERT_EQ(again.Count(), 2u);
    EXPECT_EQ(ReadFlags(again), "-R");
    EXPECT_EQ(again.Source(1), "Subject: two\nStatus: RO\n\nsecond\n");
}
