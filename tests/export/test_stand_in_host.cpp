// The stand-in host itself: the mail folder and its state file, the walk, header and body,
// and the accounting of host strings that the export tests rely on to catch leaks.
#include <filesystem>
#include <stdexcept>

#include "export/host_fixture.h"
#include "mime_host_decoder.h"

// The state file below uses CR LF line ends and begins with a comment line. The expectations show
// that folder.state, .hidden and the subdirectory are not counted as mails, and that the three
// mails are indexed in name order whatever order they were written in.
TEST(MailFolder, StateFileFlagsNameAndOrder)
{
    TempDir dir;
    TempDir::WriteFile(dir / "b.eml", "B");
    TempDir::WriteFile(dir / "a.eml", "A");
    TempDir::WriteFile(dir / "c d.eml", "CD");
    TempDir::WriteFile(dir / ".hidden", "x");
    std::filesystem::create_directory(dir / "sub");
    // From the results: the name value keeps its surrounding spaces; R marks read and S or s marks
    // selected; a line for an id with no mail file is ignored; and "-" sets neither flag.
    TempDir::WriteFile(dir / "folder.state", "; comment\r\nname= Box \r\nb.eml RS\r\nc d.eml  s\r\nunknown R\r\na.eml -\r\n");
    TMailFolder folder(dir.Path());
    ASSERT_EQ(folder.Count(), 3u);
    EXPECT_EQ(folder.Id(0), "a.eml");
    EXPECT_EQ(folder.Id(1), "b.eml");
    EXPECT_EQ(folder.Id(2), "c d.eml");
    EXPECT_EQ(folder.Source(1), "B");
    EXPECT_EQ(folder.DisplayName(), " Box ");
    EXPECT_FALSE(folder.IsRead(0) || folder.IsSelected(0));
    EXPECT_TRUE(folder.IsRead(1) && folder.IsSelected(1));
    EXPECT_TRUE(!folder.IsRead(2) && folder.IsSelected(2));

    // Flush writes the state back. A fresh folder on the same directory then sees the new read
    // flag, while the selected flag and the display name, which were not touched, survive the
    // rewrite.
    folder.SetRead(0, true);
    folder.Flush();
    TMailFolder again(dir.Path());
    EXPECT_TRUE(again.IsRead(again.IndexOf("a.eml")));
    EXPECT_TRUE(again.IsSelected(again.IndexOf("c d.eml")));
    EXPECT_EQ(again.DisplayName(), " Box ");
}

// With no name line, the display name is the directory's own name. A directory that does not exist
// makes the constructor throw.
TEST(MailFolder, DefaultNameAndMissingFolder)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "Inbox");
    EXPECT_EQ(TMailFolder(dir / "Inbox").DisplayName(), "Inbox");
    EXPECT_THROW(TMailFolder(dir / "none"), qv::EInOutError);
}

TEST(MailFolder, HeaderAndBody)
{
    // The header runs through the line end just before the first empty line, and the body starts
    // after that empty line. With no empty line, everything is header and the body is empty. A
    // leading line end gives an empty header. A lone CR counts as a line end, so "H\r\rb" splits
    // after "H\r".
    struct Case {
        std::string source, header, body;
    } cases[] = {{"H: 1\r\n\r\nbody\r\n", "H: 1\r\n", "body\r\n"},
                 {"H: 1\nH: 2\n\nb\n\nc", "H: 1\nH: 2\n", "b\n\nc"},
                 {"no body", "no body", ""},
                 {"\nonly body", "", "only body"},
                 {"H\r\rb", "H\r", "b"}};
    for (const Case& c : cases) {
        EXPECT_EQ(TMailFolder::HeaderOf(c.source), c.header) << c.source;
        EXPECT_EQ(TMailFolder::BodyOf(c.source), c.body) << c.source;
    }
}

namespace {
// An empty subclass, so these tests run on HostFixture under their own suite name.
class StandInHost : public HostFixture {};
}  // namespace

// Each call gets the index the previous call returned, starting at -1. For the last mail the call
// returns -1, yet still writes that mail's id, so "3" is paired with -1. With 1 as the last
// argument only selected mails are walked, and here only "2" has S.
TEST_F(StandInHost, WalkDeliversEveryMailAndEndsWithMinusOne)
{
    AddMail("1", "a");
    AddMail("2", "b", "S");
    AddMail("3", "c");
    Open();
    char id[256];
    std::vector<std::pair<int, std::string>> walk;
    int start = -1;
    do {
        start = api->QVA_GetNextMail(start, id, 256, 0);
        walk.emplace_back(start, id);
    } while (start != -1);
    EXPECT_EQ(walk, (std::vector<std::pair<int, std::string>>{{0, "1"}, {1, "2"}, {-1, "3"}}));
    EXPECT_EQ(api->QVA_GetNextMail(-1, id, 256, 1), -1);
    EXPECT_STREQ(id, "2");
}

// With no mails, the first call returns -1 and empties the buffer that held "junk". Asking for the
// source of the empty id then gives null.
TEST_F(StandInHost, EmptyFolderDeliversAnEmptyIdentifier)
{
    Open();
    char id[256] = "junk";
    EXPECT_EQ(api->QVA_GetNextMail(-1, id, 256, 0), -1);
    EXPECT_STREQ(id, "");
    EXPECT_EQ(api->QVA_GetSource(id), nullptr);
}

// Outstanding counts the strings handed out and not yet freed, 3 here. Problems holds one entry
// while the text is still held and none once it is freed. A second free of the same pointer, a
// pointer the host never handed out, and nullptr each add one entry, which gives 3.
TEST_F(StandInHost, AccountingReportsLeaksDoubleAndForeignFrees)
{
    AddMail("1", "H\n\nB");
    Open();
    char* source = api->QVA_GetSource("1");
    char* header = api->QVA_GetHeader("1");
    api->QVA_SetCurrentMail("1");
    char type[80] = {};
    char* text = api->QVA_GetText(type, 80);
    EXPECT_STREQ(source, "H\n\nB");
    EXPECT_STREQ(header, "H\n");
    EXPECT_STREQ(text, "B");
    EXPECT_EQ(host->Outstanding(), 3u);
    api->QVA_Free(source);
    api->QVA_Free(header);
    EXPECT_EQ(host->Problems().size(), 1u);  // text still outstanding
    api->QVA_Free(text);
    EXPECT_TRUE(host->Problems().empty());

    api->QVA_Free(text);
    char foreign[] = "x";
    api->QVA_Free(foreign);
    api->QVA_Free(nullptr);
    EXPECT_EQ(host->Problems().size(), 3u);
    // The API goes first, then the module table, then the host, the reverse of the order they were
    // set up in.
    api.reset();
    qv::platform::SetModules(nullptr);
    host.reset();  // the faults were expected here
}

// Without a barrier, setting the read flag reaches the state file at once, as a fresh TMailFolder
// on the directory shows. The call with 0, 1 clears the read flag again.
TEST_F(StandInHost, SetStatusWritesTheStateFileBack)
{
    AddMail("1", "a");
    Open();
    api->QVA_SetStatus("1", 1, 0);
    EXPECT_EQ(api->QVA_GetStatus("1"), 1);
    EXPECT_TRUE(TMailFolder(tmp / "mails").IsRead(0));
    api->QVA_SetStatus("1", 0, 1);
    EXPECT_EQ(api->QVA_GetStatus("1"), 0);
}

// With a group size of 2, marks wait until two are pending. The barrier then runs once, and only
// after it do both marks reach the state file.
TEST_F(StandInHost, MarksWaitForTheBarrierAndAreSetInGroups)
{
    for (const char* id : {"1", "2", "3"}) AddMail(id, "a");
    Open();
    // What the store holds each time the barrier runs: none of the waiting marks yet.
    std::vector<std::vector<bool>> seen;
    bool fail = false;
    host->SetMarkBarrier(
        [&] {
            // A fresh folder is read from disk each time, so the snapshot shows what is written on
            // disk and not the marks the host is holding.
            const TMailFolder onDisk(tmp / "mails");
            seen.push_back({onDisk.IsRead(0), onDisk.IsRead(1), onDisk.IsRead(2)});
            if (fail) throw std::runtime_error("disk gone");
        },
        2);
    api->QVA_SetStatus("1", 1, 0);
    EXPECT_EQ(api->QVA_GetStatus("1"), 1);  // the host answers with the waiting mark
    EXPECT_FALSE(TMailFolder(tmp / "mails").IsRead(0));
    api->QVA_SetStatus("2", 1, 0);  // a full group: barrier, then both marks
    EXPECT_EQ(seen, (std::vector<std::vector<bool>>{{false, false, false}}));
    EXPECT_TRUE(TMailFolder(tmp / "mails").IsRead(1));

    // The third mark waits alone until FlushMarks forces the barrier. When the barrier throws, the
    // mark is dropped, GetStatus falls back to 0, and FlagFailures gets the exception's text
    // followed by the count of mails not marked.
    api->QVA_SetStatus("3", 1, 0);
    fail = true;
    host->FlushMarks();  // the barrier fails: the mark is not set, and the run hears why
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(TMailFolder(tmp / "mails").IsRead(2));
    EXPECT_EQ(api->QVA_GetStatus("3"), 0);
    ASSERT_EQ(host->FlagFailures.size(), 1u);
    EXPECT_EQ(host->FlagFailures[0], "disk gone; 1 mail not marked");
    host->FlushMarks();  // nothing waits: no barrier
    EXPECT_EQ(seen.size(), 2u);
}

// With a decoder set, the header comes back with its encoded word decoded and the text decoded
// from base64. The source is still handed out byte for byte.
TEST_F(StandInHost, DecoderShapesHeaderAndTextButNotTheSource)
{
    const std::string source =
        "Subject: =?UTF-8?B?5Lya6K2w?=\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n\n5Lya6K2w\n";
    AddMail("1", source);
    Open();
    const TMimeDecoder mime;
    const TMimeHostDecoder decoder(mime);
    host->SetDecoder(&decoder);
    char* header = api->QVA_GetHeader("1");
    api->QVA_SetCurrentMail("1");
    char type[80] = {};
    char* text = api->QVA_GetText(type, 80);
    char* raw = api->QVA_GetSource("1");
    EXPECT_STREQ(header, "Subject: \x89\xEF\x8B\x63\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n");
    // Texts for stores written with LF, handed as the Windows host hands its mails.
    host->SetCrLfTexts(true);
    char* crLf = api->QVA_GetHeader("1");
    EXPECT_STREQ(crLf, "Subject: \x89\xEF\x8B\x63\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n");
    api->QVA_Free(crLf);
    EXPECT_STREQ(text, "\x89\xEF\x8B\x63");  // 会議 in CP932
    EXPECT_EQ(std::string(raw), source);
    for (char* s : {header, text, raw}) api->QVA_Free(s);
}

// The file is removed after Open, so the mail is still in the index but can no longer be read.
// Source and text both come back null, and Unreadable holds a message naming the id. The other
// mail still reads normally.
TEST_F(StandInHost, UnreadableMailGivesNullAndIsReported)
{
    AddMail("1", "a");
    AddMail("2", "b");
    Open();
    std::filesystem::remove(tmp / "mails/1");
    EXPECT_EQ(api->QVA_GetSource("1"), nullptr);
    api->QVA_SetCurrentMail("1");
    EXPECT_EQ(api->QVA_GetText(nullptr, 0), nullptr);
    ASSERT_FALSE(host->Unreadable.empty());
    EXPECT_NE(host->Unreadable[0].find("1"), std::string::npos);
    char* b = api->QVA_GetSource("2");
    EXPECT_STREQ(b, "b");
    api->QVA_Free(b);
}

TEST_F(StandInHost, SelectedWalk)
{
    AddMail("a", "1", "S");
    AddMail("b", "2");
    AddMail("c", "3", "S");
    Open();
    char id[256];
    std::vector<std::string> walk;
    // The id is pushed before the -1 check, so the last selected mail, returned together with -1,
    // is still recorded.
    for (int start = -1;;) {
        start = api->QVA_GetNextMail(start, id, 256, 1);
        walk.push_back(id);
        if (start == -1) break;
    }
    EXPECT_EQ(walk, (std::vector<std::string>{"a", "c"}));
}

// A source holding a zero byte: handed out whole to a caller that takes lengths (and written
// whole); to one that cannot (the plug-in's host functions), not at all, with the reason, so
// that it is named and never written cut short. Texts to search have the zero byte as a space.
TEST_F(StandInHost, ASourceWithAZeroByteIsHandedOutWholeOrNotAtAll)
{
    // The explicit length of 24 keeps both zero bytes, which the plain string constructor would
    // stop at.
    const std::string source("Subject: a\0b\n\nhead\0tail\n", 24);
    AddMail("01.eml", source);
    AddMail("02.eml", "Subject: plain\n\ntail\n");
    // Two rounds: one host that cannot take lengths, then one that can. Each round starts a fresh
    // host, after checking that the previous one ended with no problems.
    for (const bool takesLengths : {false, true}) {
        std::filesystem::remove_all(tmp / "out");
        std::filesystem::create_directory(tmp / "out");
        if (host) {
            EXPECT_EQ(host->Problems(), std::vector<std::string>{});
            api.reset();
            qv::platform::SetModules(nullptr);
            host.reset();
        }
        Open();
        host->SetCallerTakesLengths(takesLengths);
        // In both rounds the body comes back for searching with its zero byte turned into a space.
        char* text = (host->SetCurrentMail("01.eml"), host->GetText());
        EXPECT_EQ(std::string(text), std::string("head tail\n"));
        host->Free(text);
        toolkit.EnterValues([&](TFormExport& form) {
            form.ComboBoxDir.Text = OutDir();
            form.ComboBoxFindStr.Text = "tail";
        });
        toolkit.PressOK();
        TExportParam param(api.get(), Ini().c_str(), toolkit);
        param.SetStringLengths(host.get());
        param.Execute();
        // With lengths, both mails are written with their zero bytes kept and LF turned into CR
        // LF: 24 bytes plus three CRs is 27. Without lengths, 01.eml is left out and named in
        // Unreadable. The plain mail is then the only file, named 1.eml, because output names
        // count the files written.
        if (takesLengths) {
            EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml", "2.eml"}));
            EXPECT_EQ(TempDir::ReadFile(Out("1.eml")), std::string("Subject: a\0b\r\n\r\nhead\0tail\r\n", 27));
            EXPECT_EQ(host->Unreadable, std::vector<std::string>{});
        } else {
            EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml"}));
            EXPECT_EQ(TempDir::ReadFile(Out("1.eml")), "Subject: plain\r\n\r\ntail\r\n");
            ASSERT_EQ(host->Unreadable.size(), 1u);
            EXPECT_NE(host->Unreadable[0].find("the mail 01.eml holds a zero byte"), std::string::npos) << host->Unreadable[0];
        }
    }
}

// Reading ahead on worker threads changes nothing the plug-in sees: the same mails exported in
// the same order, unreadable mails reported once, whatever the walk and the search.
TEST_F(HostFixture, ReadingAheadGivesTheSameExport)
{
    // 300 mails. Bodies with n % 7 == 3 hold "a meeting", every third mail is read and every fifth
    // is selected. For example, n = 15 gives "nothing 15" with flags "RS".
    for (int n = 0; n < 300; ++n) {
        const std::string body = n % 7 == 3 ? "a meeting\n" : std::string("nothing ") + std::to_string(n) + "\n";
        AddMail("m" + std::to_string(1000 + n), "Subject: s" + std::to_string(n) + "\n\n" + body,
                std::string(n % 3 == 0 ? "R" : "") + (n % 5 == 0 ? "S" : ""));
    }
    Open();
    // A mail that vanishes once the folder is indexed.
    std::filesystem::remove(tmp / "mails/m1010");
    struct Case {
        const char* what;
        std::function<void(TFormExport&)> answers;
    } cases[] = {
        {"body search", [](TFormExport& f) { f.ComboBoxFindStr.Text = "meeting"; f.RadioGroupFindPos.ItemIndex = 1; }},
        {"unread only, both", [](TFormExport& f) { f.CheckBoxCloseMailOnly.Checked = true; f.ComboBoxFindStr.Text = "MEETING"; }},
        {"selected only", [](TFormExport& f) { f.CheckBoxSelectMail.Checked = true; f.ComboBoxFindStr.Text = "n"; f.RadioGroupFindPos.ItemIndex = 1; }},
        {"header only", [](TFormExport& f) { f.ComboBoxFindStr.Text = "s1"; f.RadioGroupFindPos.ItemIndex = 2; }},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> results;
        // Each run builds a new host over the same folder with 0 or 2 read-ahead workers, so no
        // state carries over from the previous run. Teardown is the reverse of setup.
        for (unsigned workers : {0u, 2u}) {
            std::filesystem::remove_all(tmp / "out");
            std::filesystem::create_directory(tmp / "out");
            api.reset();
            qv::platform::SetModules(nullptr);
            host.reset();
            host = std::make_unique<TStandInHost>(*folder);
            qv::platform::SetModules(&host->Modules());
            api = std::make_unique<CQuarvelAPI>();
            ASSERT_TRUE(api->BindHost());
            host->SetReadAhead(workers);
            Export(c.answers);
            // The result holds the unreadable reports followed by each output file's name and
            // contents, so order, content and reports are all compared.
            std::vector<std::string> result = host->Unreadable;
            for (const std::string& name : OutFiles()) result.push_back(name + ":" + TempDir::ReadFile(Out(name)));
            results.push_back(result);
            EXPECT_EQ(host->Problems(), std::vector<std::string>{}) << c.what;
        }
        EXPECT_EQ(results[0], results[1]) << c.what;
        // Requiring more than three entries keeps the two runs from passing by agreeing on an
        // export that is next to empty.
        EXPECT_GT(results[0].size(), 3u) << c.what;
    }
}
