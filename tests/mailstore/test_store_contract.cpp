// The contract of the store interface, passed by every store from one table: the walk order,
// the source bytes (zero bytes included), the header/body split, flags read, set and kept, a
// marking interrupted half-way, and a store that another program changes during the run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mailstore/mail_stores.h"
#include "mailstore/mbox.h"
#include "ui/temp_dir.h"

namespace {

struct Mail {
    std::string header, body;  // body empty and `blank` false: a mail without an empty line
    bool blank;
    bool read, selected;
    std::string Source() const { return header + (blank ? "\n" + body : std::string()); }
};

// Mail 1: unread, a zero byte in header and body; mail 2: read; mail 3: selected, no body.
const std::vector<Mail> kMails = {
    {std::string("Subject: one\nX-Tag: a\0b\n", 24), std::string("first\0body\n>not quoted\n", 23), true, false, false},
    {"Subject: two\nStatus: RO\n", "second body\n", true, true, false},
    {"Subject: three\nX-Status: F\n", "", false, false, true},
};

struct StoreKind {
    const char* name;
    // Creates the store holding kMails under `dir`; returns the path to open.
    std::function<std::string(const std::string& dir)> create;
    // What another program does while the store is open: adds a mail with `source`.
    std::function<void(const std::string& path, const std::string& source)> deliver;
    std::vector<std::string> ids;
    // Whether a mark is on disk as soon as SetRead returns (else: once Flush returns).
    bool marksKeptAtOnce;
};

const std::vector<StoreKind>& Kinds()
{
    static const std::vector<StoreKind> kinds = {
        {"folder",
         [](const std::string& dir) {
             const std::string path = dir + "/folder";
             std::filesystem::create_directory(path);
             std::string state;
             for (std::size_t i = 0; i < kMails.size(); ++i) {
                 const std::string id = std::to_string(i + 1) + ".eml";
                 TempDir::WriteFile(path + "/" + id, kMails[i].Source());
                 state += id + " " + (kMails[i].read ? "R" : "") + (kMails[i].selected ? "S" : "") +
                          (kMails[i].read || kMails[i].selected ? "" : "-") + "\n";
             }
             TempDir::WriteFile(path + "/folder.state", state);
             return path;
         },
         [](const std::string& path, const std::string& source) { TempDir::WriteFile(path + "/9.eml", source); },
         {"1.eml", "2.eml", "3.eml"}, true},
        {"maildir",
         [](const std::string& dir) {
             const std::string path = dir + "/md";
             for (const char* sub : {"/cur", "/new", "/tmp"}) std::filesystem::create_directories(path + sub);
             for (std::size_t i = 0; i < kMails.size(); ++i) {
                 const std::string flags = std::string(kMails[i].selected ? "F" : "") + (kMails[i].read ? "S" : "");
                 const std::string name = std::to_string(i + 1) + ".x";
                 TempDir::WriteFile(path + (flags.empty() ? "/new/" + name : "/cur/" + name + ":2," + flags), kMails[i].Source());
             }
             return path;
         },
         [](const std::string& path, const std::string& source) { TempDir::WriteFile(path + "/new/9.x", source); },
         {"1.x", "2.x", "3.x"}, true},
        {"mbox",
         [](const std::string& dir) {
             const std::string path = dir + "/inbox";
             std::string mbox;
             for (std::size_t i = 0; i < kMails.size(); ++i)
                 mbox += (i ? "\n" : "") + std::string("From sender Mon Dec  7 09:00:00 2026\n") + kMails[i].Source();
             TempDir::WriteFile(path, mbox);
             return path;
         },
         [](const std::string& path, const std::string& source) {
             const std::string old = TempDir::ReadFile(path);
             TempDir::WriteFile(path, old + "\nFrom late Mon Dec  7 12:00:00 2026\n" + source);
         },
         {"1", "2", "3"}, false},
    };
    return kinds;
}

}  // namespace

TEST(StoreContract, WalkSourceHeaderBodyAndFlags)
{
    for (const StoreKind& kind : Kinds()) {
        TempDir dir;
        const std::string path = kind.create(dir.Path());
        const std::unique_ptr<TMailStore> store = OpenMailStore(path);
        EXPECT_STREQ(store->Kind(), kind.name);
        ASSERT_EQ(store->Count(), kMails.size()) << kind.name;
        for (std::size_t i = 0; i < kMails.size(); ++i) {
            const std::string what = std::string(kind.name) + " mail " + std::to_string(i + 1);
            EXPECT_EQ(store->Id(i), kind.ids[i]) << what;
            EXPECT_EQ(store->IndexOf(kind.ids[i]), i) << what;
            EXPECT_EQ(store->Source(i), kMails[i].Source()) << what;
            EXPECT_EQ(store->Header(i), kMails[i].header) << what;
            EXPECT_EQ(store->Body(i), kMails[i].body) << what;
            EXPECT_EQ(store->IsRead(i), kMails[i].read) << what;
            EXPECT_EQ(store->IsSelected(i), kMails[i].selected) << what;
        }
        EXPECT_EQ(store->IndexOf("none"), TMailStore::npos);
    }
}

TEST(StoreContract, FlagsSetAreKeptAndNothingElseChanges)
{
    for (const StoreKind& kind : Kinds()) {
        TempDir dir;
        const std::string path = kind.create(dir.Path());
        {
            const std::unique_ptr<TMailStore> store = OpenMailStore(path);
            store->SetRead(0, true);
            store->SetRead(1, false);
            store->SetRead(2, true);
            store->Flush();
        }
        const std::unique_ptr<TMailStore> store = OpenMailStore(path);
        ASSERT_EQ(store->Count(), kMails.size()) << kind.name;
        const bool read[] = {true, false, true};
        for (std::size_t i = 0; i < kMails.size(); ++i) {
            const std::string what = std::string(kind.name) + " mail " + std::to_string(i + 1);
            EXPECT_EQ(store->Id(i), kind.ids[i]) << what;
            EXPECT_EQ(store->IsRead(i), read[i]) << what;
            EXPECT_EQ(store->IsSelected(i), kMails[i].selected) << what;
            EXPECT_EQ(store->Body(i), kMails[i].body) << what;
        }
    }
}

// A process killed while it marks mails: every mail is still whole, and its marks are all kept
// (stores that record a mark at once) or all undone (an mbox rewrite killed half-way).
TEST(StoreContract, AMarkingInterruptedHalfWay)
{
    for (const StoreKind& kind : Kinds()) {
        TempDir dir;
        const std::string path = kind.create(dir.Path());
        const pid_t child = ::fork();
        if (child == 0) {
            TStoreOptions options;
            options.pause = [](const char* point) {
                if (std::strcmp(point, "rewrite-half") == 0) ::_exit(0);
            };
            std::unique_ptr<TMailStore> store = OpenMailStore(path, options);
            store->SetRead(0, true);
            store->SetRead(2, true);
            if (!kind.marksKeptAtOnce) store->Flush();
            ::_exit(0);  // no destructor, no Flush: as if killed
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << kind.name;
        std::vector<std::string> said;
        TStoreOptions options;
        options.say = [&said](const std::string& message) { said.push_back(message); };
        const std::unique_ptr<TMailStore> store = OpenMailStore(path, options);
        ASSERT_EQ(store->Count(), kMails.size()) << kind.name;
        for (std::size_t i = 0; i < kMails.size(); ++i) {
            const std::string what = std::string(kind.name) + " mail " + std::to_string(i + 1);
            EXPECT_EQ(store->Source(i), kMails[i].Source()) << what;  // an mbox's old bytes come back
            EXPECT_EQ(store->IsRead(i), kind.marksKeptAtOnce && i != 1 ? true : kMails[i].read) << what;
        }
        if (!kind.marksKeptAtOnce) {
            EXPECT_FALSE(said.empty()) << kind.name << ": the undone rewrite is reported";
        }
    }
}

// Another program delivers a mail while the store is open: the run goes on with the mails it
// indexed, its marks are written, and the new mail is there, unread, at the next opening.
TEST(StoreContract, AStoreChangedByAnotherProgramDuringTheRun)
{
    const std::string late = "Subject: late\n\nlate mail\n";
    for (const StoreKind& kind : Kinds()) {
        TempDir dir;
        const std::string path = kind.create(dir.Path());
        {
            const std::unique_ptr<TMailStore> store = OpenMailStore(path);
            kind.deliver(path, late);
            ASSERT_EQ(store->Count(), kMails.size()) << kind.name;
            for (std::size_t i = 0; i < kMails.size(); ++i) EXPECT_EQ(store->Source(i), kMails[i].Source()) << kind.name;
            store->SetRead(0, true);
            EXPECT_NO_THROW(store->Flush()) << kind.name;
        }
        const std::unique_ptr<TMailStore> store = OpenMailStore(path);
        ASSERT_EQ(store->Count(), kMails.size() + 1) << kind.name;
        EXPECT_TRUE(store->IsRead(0)) << kind.name;
        EXPECT_EQ(store->Body(0), kMails[0].body) << kind.name;
        EXPECT_EQ(store->Source(3), late) << kind.name;
        EXPECT_FALSE(store->IsRead(3)) << kind.name;
    }
}
