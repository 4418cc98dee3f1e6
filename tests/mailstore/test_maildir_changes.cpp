// A Maildir that another mail program changes while it is read: mails moved from new/ to cur/
// and flagged in cur/ during the listing are each listed once, and each can still be read.
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "mailstore/maildir.h"
#include "ui/temp_dir.h"

TEST(MaildirChanges, MailsRenamedDuringTheListingAreListedOnceAndRead)
{
    const int kMails = 3000;
    auto unique = [](int n) { return "1700000000." + std::to_string(n) + ".host"; };
    for (int trial = 0; trial < 3; ++trial) {
        TempDir tmp;
        const std::string md = tmp / "md";
        for (const char* sub : {"/cur", "/new", "/tmp"}) std::filesystem::create_directories(md + sub);
        // Odd mails new, even ones in cur/ without flags.
        auto before = [&](int n) { return n % 2 ? md + "/new/" + unique(n) : md + "/cur/" + unique(n) + ":2,"; };
        auto after = [&](int n) { return md + "/cur/" + unique(n) + (n % 2 ? ":2,S" : ":2,F"); };
        for (int n = 0; n < kMails; ++n) TempDir::WriteFile(before(n), "Subject: " + std::to_string(n) + "\n\nb\n");

        // The other program moves each new mail to cur/ as read and flags each mail in cur/,
        // while the Maildir is listed.
        std::thread other([&] {
            for (int n = 0; n < kMails; ++n) ::rename(before(n).c_str(), after(n).c_str());
        });
        TMaildir maildir(md);
        other.join();

        std::set<std::string> ids;
        for (std::size_t i = 0; i < maildir.Count(); ++i) ids.insert(maildir.Id(i));
        ASSERT_EQ(maildir.Count(), static_cast<std::size_t>(kMails)) << "trial " << trial;
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(kMails));
        for (int n = 0; n < kMails; ++n) ASSERT_EQ(ids.count(unique(n)), 1u) << unique(n);
        for (std::size_t i = 0; i < maildir.Count(); ++i) EXPECT_NO_THROW(maildir.Source(i)) << maildir.Id(i);
    }
}

TEST(MaildirChanges, AMailRenamedTwiceAfterTheListingIsStillRead)
{
    TempDir tmp;
    const std::string md = tmp / "md";
    for (const char* sub : {"/cur", "/new", "/tmp"}) std::filesystem::create_directories(md + sub);
    TempDir::WriteFile(md + "/new/1.a", "Subject: one\n\nb\n");
    TMaildir maildir(md);
    ASSERT_EQ(maildir.Count(), 1u);
    ::rename((md + "/new/1.a").c_str(), (md + "/cur/1.a:2,S").c_str());
    EXPECT_EQ(maildir.Source(0), "Subject: one\n\nb\n");
    ::rename((md + "/cur/1.a:2,S").c_str(), (md + "/cur/1.a:2,FS").c_str());
    EXPECT_EQ(maildir.Source(0), "Subject: one\n\nb\n");
}
