// One export run end to end through the stand-in host and the headless dialog: the folder-name
// rule, the selection pass, the write pass with its numbering, marking, and the errors.
#include <filesystem>

#include "export/host_fixture.h"
#include "platform/strutil.h"
#include "regexp/awkstr.h"

namespace {

// Builds a mail from a fixed From header, the given subject, a blank line and the body as given,
// so the expected exports below show its LF line ends turned into CR LF.
std::string Mail(const std::string& subject, const std::string& body)
{
    return "From: a@example.jp\nSubject: " + subject + "\n\n" + body;
}

// Each test adds mails with AddMail before calling Open, runs the dialog through Export or
// Execute, and checks what the headless toolkit, the host call log and the output directory
// recorded.
class ExportRun : public HostFixture {
protected:
    // Five mails: 1 read with 会議 in the body, 2 unread with 会議 only in the subject,
    // 3 unread with 会議 in the body, 4 unread and selected, 5 unread with ABC in the body.
    void OpenSample(const std::string& name = "Inbox")
    {
        AddMail("1", Mail("a", "会議です\n"), "R");
        AddMail("2", Mail("会議", "なし\n"));
        AddMail("3", Mail("b", "次の会議\n"));
        AddMail("4", Mail("c", "選択\n"), "S");
        AddMail("5", Mail("d", "xABCx\n"));
        Open(name);
    }
};

}  // namespace

TEST_F(ExportRun, UnreadBodyMatchesAreWrittenAndMarked)
{
    // The padded name shows that the caption is built from the folder name with its spaces
    // trimmed.
    OpenSample("  受信箱  ");
    // The selection is unread mails only, with read marking on and a body search (ItemIndex 1) for
    // a string padded with a space and a tab. Only mail 3 passes: mail 1 is read, mail 2 has the
    // word only in its subject, and mails 4 and 5 lack it.
    Export([](TFormExport& f) {
        f.CheckBoxCloseMailOnly.Checked = true;
        f.CheckBoxMailOpen.Checked = true;
        f.ComboBoxFindStr.Text = " 会議\t";
        f.RadioGroupFindPos.ItemIndex = 1;
    });
    ASSERT_EQ(toolkit.DialogsShown.size(), 1u);
    EXPECT_EQ(toolkit.DialogsShown[0].Caption, "エクスポート受信箱");
    // The single match is written as 1.eml, not 3.eml, because numbers count the files written,
    // not the mails' places in the folder.
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml"}));
    EXPECT_EQ(TempDir::ReadFile(Out("1.eml")), "From: a@example.jp\r\nSubject: b\r\n\r\n次の会議\r\n");
    EXPECT_TRUE(folder->IsRead(folder->IndexOf("3")));
    // Mail 2 was not exported, so marking leaves it unread.
    EXPECT_FALSE(folder->IsRead(folder->IndexOf("2")));
    // The read flag reached the state file beside the mails.
    EXPECT_NE(TempDir::ReadFile(tmp / "mails/folder.state").find("3 R"), std::string::npos);
    // There is one progress text for the selection pass and one for the write pass, in that order.
    EXPECT_EQ(toolkit.ProgressTexts, (std::vector<std::string>{"エクスポートするメールを取得しています。",
                                                               "メールをエクスポートしています。"}));
    EXPECT_EQ(toolkit.MessageWindowsAlive, 0);
    EXPECT_EQ(CountCalls("GetHeader"), 0);  // body only
}

TEST_F(ExportRun, BracketRule)
{
    // Every bracketed case ends in ']' and holds no other ']'. The dialog cases have no ']' or two
    // of them. For "x\x81]" the final byte is tested as it stands.
    struct Case {
        std::string name;
        bool dialog;
    } cases[] = {{"[Mailbox]", false}, {"]", false}, {"x]", false}, {"[a]b]", true},
                 {" [Box] ", false}, {"x\x81]", false},  // ']' as the trail byte of ‐
                 {"[]]", true}, {"Box", true}, {"", true}};
    for (const Case& c : cases) {
        // The name is trimmed before the test, so " [Box] " counts as bracketed.
        EXPECT_EQ(TExportParam::IsBracketedName(qv::TrimSpaces(c.name)), !c.dialog) << c.name;
    }
    // "[a]b]" opens the dialog, and Cancel ends the run once the caption, which keeps the whole
    // name, has been recorded.
    OpenSample("[a]b]");
    toolkit.PressCancel();
    Execute();
    ASSERT_EQ(toolkit.DialogsShown.size(), 1u);
    EXPECT_EQ(toolkit.DialogsShown[0].Caption, "エクスポート[a]b]");
}

TEST_F(ExportRun, BracketedFolderEndsBeforeTheDialog)
{
    OpenSample("[Mailbox]");
    Execute();
    EXPECT_TRUE(toolkit.DialogsShown.empty());
    // A bracketed folder ends the run after these three host calls, so no mail is fetched and no
    // dialog is shown.
    EXPECT_EQ(host->Calls, (std::vector<std::string>{"GetVersion", "GetCurrentFolder", "GetFolderDisplayName"}));
}

TEST_F(ExportRun, CancelEndsTheRun)
{
    OpenSample();
    // A directory is typed into the dialog before Cancel, so the absent settings file shows that
    // values from a cancelled dialog are not saved.
    toolkit.EnterValues([&](TFormExport& f) { f.ComboBoxDir.Text = OutDir(); });
    toolkit.PressCancel();
    Execute();
    EXPECT_EQ(toolkit.MessageWindowsCreated, 0);
    EXPECT_EQ(CountCalls("GetNextMail"), 0);
    EXPECT_FALSE(std::filesystem::exists(Ini()));
}

// With the default position (header and body), the header is fetched only when the body lacks the
// string. Mails 1 and 3 match in the body, so they never fetch a header. Mail 2 matches through
// its subject, and mail 4 matches nowhere. Mail 1 is exported although it is read, because
// unread-only is off.
TEST_F(ExportRun, HeaderAndBodyAskTheHeaderOnlyWhenTheBodyFails)
{
    OpenSample();
    Export([](TFormExport& f) { f.ComboBoxFindStr.Text = "会議"; });
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml", "2.eml", "3.eml"}));  // mails 1, 2, 3
    EXPECT_EQ(CountCalls("GetHeader 1"), 0);
    EXPECT_EQ(CountCalls("GetHeader 2"), 1);
    EXPECT_EQ(CountCalls("GetHeader 3"), 0);
    EXPECT_EQ(CountCalls("GetHeader 4"), 1);
}

TEST_F(ExportRun, HeaderOnlyNeverTouchesTheBody)
{
    OpenSample();
    Export([](TFormExport& f) {
        f.ComboBoxFindStr.Text = "会議";
        // ItemIndex 2 searches the header only. Only mail 2's subject matches, and the zero
        // SetCurrentMail and GetText counts show that no body was requested.
        f.RadioGroupFindPos.ItemIndex = 2;
    });
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml"}));
    EXPECT_EQ(CountCalls("SetCurrentMail"), 0);
    EXPECT_EQ(CountCalls("GetText"), 0);
}

TEST_F(ExportRun, SearchPositionMinusOneExaminesNothing)
{
    OpenSample();
    Export([](TFormExport& f) {
        f.ComboBoxFindStr.Text = "会議";
        // With no position chosen, no mail qualifies, and no source is fetched for the write pass.
        f.RadioGroupFindPos.ItemIndex = -1;
    });
    EXPECT_TRUE(OutFiles().empty());
    EXPECT_EQ(CountCalls("GetSource"), 0);
}

TEST_F(ExportRun, BlankSearchStringMeansNoCondition)
{
    OpenSample();
    Export([](TFormExport& f) {
        // A string made only of blanks trims to empty and sets no condition, so only the
        // selected-mail filter applies and no body is searched.
        f.ComboBoxFindStr.Text = " \t ";
        f.CheckBoxSelectMail.Checked = true;
    });
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml"}));  // only the selected mail 4
    EXPECT_EQ(TempDir::ReadFile(Out("1.eml")), "From: a@example.jp\r\nSubject: c\r\n\r\n選択\r\n");
    EXPECT_EQ(CountCalls("GetText"), 0);
}

// With no condition all five mails are exported, and the status is asked for exactly once per
// mail.
TEST_F(ExportRun, StatusIsAskedForEveryMail)
{
    OpenSample();
    Export([](TFormExport&) {});
    EXPECT_EQ(OutFiles().size(), 5u);
    EXPECT_EQ(CountCalls("GetStatus"), 5);
}

TEST_F(ExportRun, CaseFolding)
{
    OpenSample();
    // Without the upper-case check the search folds case, so "abc" finds "xABCx" in mail 5. The
    // file is then removed so the second run's empty result is meaningful. With the check set, the
    // search is case-sensitive and nothing matches.
    Export([](TFormExport& f) { f.ComboBoxFindStr.Text = "abc"; });
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml"}));
    std::filesystem::remove(Out("1.eml"));
    Export([](TFormExport& f) {
        f.ComboBoxFindStr.Text = "abc";
        f.CheckBoxUpperCase.Checked = true;
    });
    EXPECT_TRUE(OutFiles().empty());
}

// With the last argument false the search is plain. Case folds for ASCII and full-width letters
// unless caseSensitive is set. A byte inside a double-byte character never matches as a character
// of its own. Empty and null text match nothing.
TEST(MatchCondition, PlainSearch)
{
    struct Case {
        const char* text;
        std::string find;
        bool caseSensitive, match;
    } cases[] = {
        {"xABCx", "abc", false, true},  {"xabcx", "ABC", false, true}, {"xABCx", "abc", true, false},
        {"xabcx", "ABC", true, false},  {"ＡＢＣ", "ａｂｃ", false, true}, {"ＡＢＣ", "ａｂｃ", true, false},
        {"x\x81]y", "]", false, false},  // 0x5D only as a trail byte
        {"ヂ", "A", false, false},        // trail byte 0x61 is not a letter
        {"ヂ", "ア", false, false},
        {"", "a", false, false},         {nullptr, "a", false, false},
        {"会議\x81\x40", "会議\x81\x40", false, true}, {"会議", "会議\x81\x40", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TExportParam::MatchCondition(c.text, c.find, c.caseSensitive, false), c.match)
            << (c.text ? c.text : "(null)") << " / " << c.find;
}

// Each pattern gives the same result under both case flags. ^ and $ match at CR LF line
// boundaries, and a null text is searched as empty.
TEST(MatchCondition, RegularExpressionSearchesTheTextAsDelivered)
{
    struct Case {
        const char* text;
        std::string pattern;
        bool match;
    } cases[] = {
        {"abbc", "b+", true},        {"xyz", "b+", false},
        {"ABC", "abc", false},       // characters compare exactly, whatever the case flag says
        {"", "a*", true},            {nullptr, "a*", true},  // an empty match counts
        {"ab\r\nc", "b$", true},     // a line tail before CR LF
        {"x\r\nab", "^a", true},     {"xab", "^a", false},
        // 0x5C bytes are searched as they stand: no escape decoding of the mail's text.
        {"C:\\xyz", "xyz", true},    {"C:\\xyz", "C:\\\\x", true},
        {"1,000\\", "000", true},    {"a\\n", "a\\\\n", true},  {"a\\n", "a\\n", false},
        {"\\1,000", "^\\\\1", true},
        {"ソ", "\\\\", false},        // the backslash byte of ソ is a trail byte
        {"会議の日程", "会議.*日程", true}, {"会談", "会議|打合せ", false},
    };
    for (const Case& c : cases) {
        for (bool caseSensitive : {false, true})
            EXPECT_EQ(TExportParam::MatchCondition(c.text, c.pattern, caseSensitive, true), c.match)
                << (c.text ? c.text : "(null)") << " / " << c.pattern;
    }
}

// A pattern that does not parse throws ERegExpParser, reporting the position the engine gives. For
// the three-byte "(ab" and "a[b" that position is 4. The message is checked not to contain the
// export's wrapper phrase.
TEST(MatchCondition, BadExpressionRaisesTheEnginesError)
{
    struct Case {
        std::string pattern;
        int position;
    } cases[] = {{"(ab", 4}, {"a[b", 4}, {"*a", 2}, {"a\\", 3}};
    for (const Case& c : cases) {
        try {
            TExportParam::MatchCondition("abc", c.pattern, false, true);
            ADD_FAILURE() << c.pattern << ": no error";
        } catch (const ERegExpParser& error) {
            EXPECT_EQ(error.ErrorPos, c.position) << c.pattern;
            EXPECT_EQ(std::string(error.what()).find("正規表現の処理"), std::string::npos) << c.pattern;
        }
    }
}

// A TAWKStr passed in keeps compiled patterns, so two more tests with "b+" add no entry to its
// list.
TEST(MatchCondition, OneMatcherServesEveryTestOfARun)
{
    TAWKStr matcher;
    EXPECT_TRUE(TExportParam::MatchCondition("abbc", "b+", false, true, matcher));
    const auto entries = matcher.RegExpList().size();
    EXPECT_FALSE(TExportParam::MatchCondition("xyz", "b+", false, true, matcher));
    EXPECT_TRUE(TExportParam::MatchCondition("abc", "b+", false, true, matcher));
    EXPECT_EQ(matcher.RegExpList().size(), entries);  // compiled once
    // The plain branch ignores the matcher.
    EXPECT_TRUE(TExportParam::MatchCondition("xABCx", "abc", false, false, matcher));
}

// Every line, the last one included, ends in CR LF. LF, CR and CR LF each end one line, so "\n\r"
// counts as two endings. An empty source gives an empty result.
TEST(LineCutting, CrLfAfterEveryLine)
{
    struct Case {
        const char* source;
        std::string written;
    } cases[] = {{"A\nB", "A\r\nB\r\n"},           {"A\r\n", "A\r\n"},
                 {"A\n\rB", "A\r\n\r\nB\r\n"},     {"A\rB", "A\r\nB\r\n"},
                 {"", ""},                          {"\n", "\r\n"},
                 {"A\r\n\r\nB\n\n", "A\r\n\r\nB\r\n\r\n"}, {"ソ\n表", "ソ\r\n表\r\n"}};
    for (const Case& c : cases) {
        EXPECT_EQ(TExportParam::ToCrLfLines(c.source), c.written) << c.source;
        EXPECT_EQ(TExportParam::ToCrLfLines(c.source, std::strlen(c.source)), c.written) << c.source;
    }
    // With its length, a source is cut into lines past its zero bytes.
    EXPECT_EQ(TExportParam::ToCrLfLines("A\0B\nC\0\rD", 8), std::string("A\0B\r\nC\0\r\nD\r\n", 12));
    // With length 5, "A\0B\nC" becomes 8 bytes: the LF becomes CR LF, and the unended last line C
    // gets CR LF.
    EXPECT_EQ(TExportParam::ToCrLfLines("A\0B\nC", 5), std::string("A\0B\r\nC\r\n", 8));
}

TEST_F(ExportRun, NumberingSkipsTakenNamesAndNeverOverwrites)
{
    // Numbers 1 and 3 are taken, so mail a goes to 2.eml and mail b to 4.eml, and neither old file
    // is touched.
    AddMail("a", "first");
    AddMail("b", "second");
    Open();
    TempDir::WriteFile(Out("1.eml"), "old one");
    TempDir::WriteFile(Out("3.eml"), "old three");
    Export([](TFormExport&) {});
    EXPECT_EQ(TempDir::ReadFile(Out("1.eml")), "old one");
    EXPECT_EQ(TempDir::ReadFile(Out("2.eml")), "first\r\n");
    EXPECT_EQ(TempDir::ReadFile(Out("3.eml")), "old three");
    EXPECT_EQ(TempDir::ReadFile(Out("4.eml")), "second\r\n");
}

TEST_F(ExportRun, NameTakenBetweenTestAndCreationTakesTheNextNumber)
{
    AddMail("a", "first");
    Open();
    // A dangling link passes the existence test but makes the exclusive creation fail, as a
    // file created by someone else at that moment would.
    std::filesystem::create_symlink(tmp / "nowhere", Out("1.eml"));
    // Creating 1.eml fails on the dangling link, so the mail takes 2.eml and nothing is created
    // through the link.
    Export([](TFormExport&) {});
    EXPECT_EQ(TempDir::ReadFile(Out("2.eml")), "first\r\n");
    EXPECT_FALSE(std::filesystem::exists(tmp / "nowhere"));
}

TEST_F(ExportRun, DirectoryNamedLikeTheFileEndsTheRun)
{
    AddMail("a", "first");
    AddMail("b", "second");
    AddMail("c", "third");
    Open();
    // The directory at 2.eml makes file creation for mail b throw EFCreateError. Mail a's file and
    // its read mark stay. Mails b and c stay unread, and the listing still shows the directory.
    std::filesystem::create_directory(Out("2.eml"));
    EXPECT_THROW(Export([](TFormExport& f) { f.CheckBoxMailOpen.Checked = true; }), qv::EFCreateError);
    EXPECT_EQ(TempDir::ReadFile(Out("1.eml")), "first\r\n");  // written before: stays
    EXPECT_TRUE(folder->IsRead(folder->IndexOf("a")));
    EXPECT_FALSE(folder->IsRead(folder->IndexOf("b")));
    EXPECT_FALSE(folder->IsRead(folder->IndexOf("c")));
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml", "2.eml"}));
    EXPECT_EQ(toolkit.MessageWindowsAlive, 0);
    // Even after the exception, nothing fetched from the host is left outstanding and every
    // message window is closed.
    EXPECT_EQ(host->Outstanding(), 0u);
}

TEST_F(ExportRun, SourceGoneInTheWritePassUsesNoNumber)
{
    AddMail("a", "first");
    AddMail("b", "second");
    Open();
    int callsForA = 0;
    // The filter refuses mail a's source on every call after the first. Mail a is therefore
    // selected in the first pass but cannot be written in the second. Mail b then takes number 1
    // and mail a stays unread.
    host->SetSourceFilter([&](const std::string& id) { return id != "a" || ++callsForA == 1; });
    Export([](TFormExport& f) { f.CheckBoxMailOpen.Checked = true; });
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml"}));
    EXPECT_EQ(TempDir::ReadFile(Out("1.eml")), "second\r\n");
    EXPECT_FALSE(folder->IsRead(folder->IndexOf("a")));
}

TEST_F(ExportRun, SourceMissingInTheSelectionPassIsNotListed)
{
    AddMail("a", "first");
    Open();
    // When every source is refused, the mail is left out in the selection pass after one
    // GetSource. The write pass still shows its progress text.
    host->SetSourceFilter([](const std::string&) { return false; });
    Export([](TFormExport&) {});
    EXPECT_TRUE(OutFiles().empty());
    EXPECT_EQ(CountCalls("GetSource"), 1);
    EXPECT_EQ(toolkit.ProgressTexts.size(), 2u);
}

TEST_F(ExportRun, OlderHostWithoutSetStatusStillWritesFiles)
{
    AddMail("a", "first");
    Open("Inbox", false);
    // The host reports an older version and lacks QVA_SetStatus. BindHost runs after both changes
    // and must still succeed. Files are written, but the read mark cannot be set.
    host->SetVersion("2.00.05");
    host->OmitFunction("QVA_SetStatus");
    ASSERT_TRUE(api->BindHost());
    Export([](TFormExport& f) { f.CheckBoxMailOpen.Checked = true; });
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml"}));
    EXPECT_FALSE(folder->IsRead(folder->IndexOf("a")));
    EXPECT_EQ(CountCalls("SetStatus"), 0);
}

TEST_F(ExportRun, EmptyFolder)
{
    Open();
    Export([](TFormExport&) {});
    EXPECT_TRUE(OutFiles().empty());
    // An empty folder ends the listing after one GetNextMail, with no files written and no windows
    // left open.
    EXPECT_EQ(CountCalls("GetNextMail"), 1);
    EXPECT_EQ(toolkit.MessageWindowsAlive, 0);
}

TEST_F(ExportRun, RegularExpressionConditionSelectsTheMatchingMails)
{
    OpenSample();
    Export([](TFormExport& f) {
        f.ComboBoxFindStr.Text = "会議|ABC$";
        f.CheckBoxRegexp.Checked = true;
        f.CheckBoxMailOpen.Checked = true;
    });
    // 1 and 3 by body, 2 by its subject, 5 by "ABC" before no line end: the body is "xABCx".
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml", "2.eml", "3.eml"}));
    EXPECT_EQ(TempDir::ReadFile(Out("3.eml")), "From: a@example.jp\r\nSubject: b\r\n\r\n次の会議\r\n");
    // Marking is on, so mail 2, selected by its subject, is marked read, while mail 5 is neither
    // exported nor marked.
    EXPECT_TRUE(folder->IsRead(folder->IndexOf("2")));
    EXPECT_FALSE(folder->IsRead(folder->IndexOf("5")));
    EXPECT_EQ(host->Outstanding(), 0u);
}

TEST_F(ExportRun, BadExpressionEndsTheRunBeforeAnyFile)
{
    OpenSample();
    try {
        // The bad pattern is found while the first mail is being tested, so the exception ends the
        // run before any file is written or any mark is set.
        Export([](TFormExport& f) {
            f.ComboBoxFindStr.Text = "(会議";
            f.CheckBoxRegexp.Checked = true;
            f.CheckBoxMailOpen.Checked = true;
        });
        FAIL() << "no error";
    } catch (const ERegExpParser& error) {
        EXPECT_EQ(error.ErrorPos, 6);
    }
    EXPECT_TRUE(OutFiles().empty());
    EXPECT_FALSE(folder->IsRead(folder->IndexOf("3")));
    EXPECT_EQ(host->Outstanding(), 0u);  // the body fetched for the test went back
    EXPECT_EQ(toolkit.MessageWindowsAlive, 0);
}

TEST_F(ExportRun, UnreadableSettingsFileEndsTheRunBeforeTheDialog)
{
    OpenSample();
    // A directory at the settings path makes reading the settings throw EInOutError before the
    // dialog is built.
    std::filesystem::create_directory(Ini());
    EXPECT_THROW(Execute(), qv::EInOutError);
    EXPECT_TRUE(toolkit.DialogsShown.empty());
}

TEST_F(ExportRun, SecondRunSeesTheSavedSettings)
{
    OpenSample();
    Export([](TFormExport& f) {
        f.ComboBoxFindStr.Text = "ABC";
        f.CheckBoxUpperCase.Checked = true;
    });
    toolkit.PressCancel();
    Execute();
    // The second dialog shows the first run's saved values: the directory with a trailing
    // backslash, "ABC" as the only search history entry, the upper-case check, and the first page
    // active.
    ASSERT_EQ(toolkit.DialogsShown.size(), 2u);
    const THeadlessDialogSnapshot& second = toolkit.DialogsShown[1];
    EXPECT_EQ(second.DirText, OutDir() + "\\");
    EXPECT_EQ(second.FindItems, (std::vector<std::string>{"ABC"}));
    EXPECT_TRUE(second.UpperCase);
    EXPECT_EQ(second.ActivePage, 0);
}
