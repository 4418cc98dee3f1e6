// The native export command: the argument conventions, the dialog's defaults unless a settings
// file is named, the report and progress, exit codes, and an export from a Maildir of encoded
// Japanese mail.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "export/host_fixture.h"
#include "export_command.h"
#include "tools/locale_env.h"

namespace {

// Each test gets a fresh temporary directory holding a three-mail folder store and an empty output
// directory. The tests call RunExportCommand in-process through Run, catching standard output and
// standard error in string streams.
class ExportCommand : public ::testing::Test {
protected:
    ExportCommand()
    {
        std::filesystem::create_directory(tmp / "mails");
        std::filesystem::create_directory(tmp / "out");
        // The mails differ in where 会議 occurs. 01.eml has it only in its subject; 02.eml and
        // 03.eml have it in the body. Only 03.eml has the ASCII text ABC, in upper case.
        TempDir::WriteFile(tmp / "mails/01.eml", "Subject: 会議\n\n本文\n");
        TempDir::WriteFile(tmp / "mails/02.eml", "Subject: x\n\n会議の本文\n");
        TempDir::WriteFile(tmp / "mails/03.eml", "Subject: y\n\nABC 会議\n");
        // The state file names the folder 受信箱 and flags only 03.eml with "R" (read), so 01.eml and
        // 02.eml count as unread.
        TempDir::WriteFile(tmp / "mails/folder.state", "name=受信箱\n03.eml R\n");
    }

    // Both streams are emptied first, so each check sees only this run's text. The result is the
    // command's exit code.
    int Run(const std::vector<std::string>& args)
    {
        out.str("");
        err.str("");
        return RunExportCommand(args, out, err);
    }
    // Sorted so that comparisons do not depend on the order in which the directory is iterated.
    std::vector<std::string> OutFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(tmp / "out")) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Exported files are numbered after those already in the directory (a second run without this
    // gives 1.eml and 2.eml). Clearing lets the next run start again at 1.eml.
    void ClearOut()
    {
        std::filesystem::remove_all(tmp / "out");
        std::filesystem::create_directory(tmp / "out");
    }
    // A mail marked read shows up here as its id followed by " R".
    std::string State() const { return TempDir::ReadFile(tmp / "mails/folder.state"); }

    TempDir tmp;
    std::ostringstream out, err;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Only 02.eml qualifies. 01.eml is unread but has 会議 only in its subject, and 03.eml has it in its
// body but is already read.
TEST_F(ExportCommand, ExportsWithTheGivenAnswersAndReports)
{
    // The search text arrives in UTF-8 and is searched for in CP932.
    EXPECT_EQ(Run({"--dir", tmp / "out", "--find", u8"会議", "--find-pos", "body", "--unread-only", "--mark-read", tmp / "mails"}), 0)
        << err.str();
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml"}));
    // The exported copy has CR LF line ends even though the source file uses LF.
    EXPECT_EQ(TempDir::ReadFile(tmp / "out/1.eml"), "Subject: x\r\n\r\n会議の本文\r\n");
    const std::string report = out.str();
    EXPECT_TRUE(Has(report, u8"Folder 受信箱 (folder, 3 mails)")) << report;
    // The conditions come before the first exported mail.
    const std::size_t conditions = report.find(u8"Conditions: unread only, text \"会議\" in body (case ignored), marking exported mails read");
    EXPECT_NE(conditions, std::string::npos) << report;
    // A listing line has the form "source -> target  (subject)", with the target as an absolute
    // path.
    EXPECT_LT(conditions, report.find("02.eml -> " + tmp.Path() + "/out/1.eml  (x)")) << report;
    EXPECT_TRUE(Has(report, "1 of 3 mails exported to " + tmp.Path() + "/out/")) << report;
    // The summary counts go to standard error, not to the report on standard output.
    EXPECT_TRUE(Has(err.str(), "examined 3 mails, 1 to export")) << err.str();
    EXPECT_TRUE(Has(err.str(), "wrote 1 file")) << err.str();
    // --mark-read records the exported mail as read in the folder's state file.
    EXPECT_TRUE(Has(State(), "02.eml R"));
}

// The same searches are written in long, "=value", bundled short and attached-value forms. Each
// case checks the files written and the conditions line of the report.
TEST_F(ExportCommand, ArgumentConventions)
{
    // conditions is a substring of the report's conditions line, and in some cases only its tail.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;
        std::string conditions;
    } cases[] = {
        {{"--dir=" + tmp / "out", "--find=" + std::string(u8"会議"), "--find-pos=header", tmp / "mails"}, {"1.eml"},
         u8"read and unread, text \"会議\" in header (case ignored)"},
        {{"-d", tmp / "out", "-uf", u8"会議", "-pbody", tmp / "mails"}, {"1.eml"}, u8"unread only, text \"会議\" in body"},
        {{"-d", tmp / "out", "-u", "--no-unread-only", "-c", "-f", "abc", tmp / "mails"}, {},
         "read and unread, text \"abc\" in header and body (case-sensitive)"},
        {{"-d", tmp / "out", "-f", "abc", tmp / "mails"}, {"1.eml"}, "text \"abc\" in header and body (case ignored)"},
        {{"-d", tmp / "out", "--", tmp / "mails"}, {"1.eml", "2.eml", "3.eml"}, "read and unread, no search"},
    };
    // The cases run in order. The store keeps its state between them because none of them passes
    // --mark-read.
    for (const Case& c : cases) {
        ClearOut();
        EXPECT_EQ(Run(c.args), 0) << c.conditions << "\n" << err.str();
        EXPECT_EQ(OutFiles(), c.files) << c.conditions;
        EXPECT_TRUE(Has(out.str(), c.conditions)) << out.str();
    }

    // --help and --version print to standard output and exit 0 without a mail store.
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_TRUE(Has(out.str(), "Usage: qvexport")) << out.str();
    EXPECT_TRUE(Has(out.str(), "--mail-date"));
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_TRUE(Has(out.str(), "qvexport 1.")) << out.str();

    ClearOut();
    // -q silences both streams entirely, yet all three mails are still exported.
    EXPECT_EQ(Run({"-q", "-d", tmp / "out", tmp / "mails"}), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(OutFiles().size(), 3u);
}

// Every usage error exits with 2, names the offending part and points to --help.
TEST_F(ExportCommand, UsageErrorsExitWithTwo)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--bogus", tmp / "mails"}, "--bogus"},
        {{"-d", tmp / "out", "--find-pos", "top", tmp / "mails"}, "top"},
        {{"--dir"}, "--dir"},
        {{}, "MAIL_STORE"},
        {{"-d", tmp / "out", "a", "b"}, "b"},
        {{tmp / "mails"}, "--dir is required"},
        {{"-d", tmp / "missing", tmp / "mails"}, "--dir " + tmp / "missing" + ": no such directory"},
        {{"-d", tmp / "mails/01.eml", tmp / "mails"}, "no such directory"},
        {{"-d", tmp / "out", "--find", "a\nb", tmp / "mails"}, "one line"},
        // A search string with no CP932 form is refused, never searched as another character.
        {{"-d", tmp / "out", "--find", u8"🍱", tmp / "mails"}, u8"'🍱' (U+1F371) at character 1 has no CP932 form"},
        {{"-d", tmp / "out", "--find", u8"会議¥", tmp / "mails"}, "(U+00A5) at character 3"},
        {{"-d", tmp / "out", "--find", "a\xFF", tmp / "mails"}, "not valid UTF-8"},
        // The exported files would become mails of the store.
        {{"-d", tmp / "mails", tmp / "mails"}, "is inside the mail store"},
        {{"-d", tmp / "mails/sub", tmp / "mails/"}, "is inside the mail store"},
    };
    // This directory lets the last case's --dir name an existing directory, so that case reaches
    // the inside-the-store check rather than "no such directory".
    std::filesystem::create_directory(tmp / "mails/sub");
    // Nothing is created in the output directory by any of these, so no ClearOut is needed between
    // cases.
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), 2) << c.message;
        EXPECT_TRUE(Has(err.str(), c.message)) << err.str();
        EXPECT_TRUE(Has(err.str(), "Try 'qvexport --help'")) << err.str();
    }
    // A settings file that remembers no directory is no answer for --dir either.
    TempDir::WriteFile(tmp / "s.ini", "[State]\r\nMarkAsRead=0\r\n");
    // --settings supplies no directory here, so --dir is still missing and the run is a usage
    // error.
    EXPECT_EQ(Run({"--settings", tmp / "s.ini", tmp / "mails"}), 2) << err.str();
    EXPECT_TRUE(Has(err.str(), "--dir is required")) << err.str();
    EXPECT_TRUE(OutFiles().empty());
}

TEST_F(ExportCommand, ErrorsExitWithOneSayingHowManyFilesWereWritten)
{
    // A directory where the second output file should go makes its creation fail, while the first
    // file is already written.
    std::filesystem::create_directory(tmp / "out/2.eml");  // the second file cannot be created
    EXPECT_EQ(Run({"-d", tmp / "out", "-m", tmp / "mails"}), 1);
    // The failing path is reported in its native slash form; the second check makes sure no
    // backslash form leaks out.
    EXPECT_TRUE(Has(err.str(), tmp / "out/2.eml")) << err.str();
    EXPECT_FALSE(Has(err.str(), "out\\2.eml")) << err.str();
    EXPECT_TRUE(Has(err.str(), "1 file written before the error")) << err.str();
    // 2.eml is the blocking directory, not an exported file.
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml", "2.eml"}));
    EXPECT_TRUE(Has(State(), "01.eml R"));  // marked before the error: kept

    // A store that does not exist is a run error (exit 1), not a usage error (exit 2).
    EXPECT_EQ(Run({"-d", tmp / "out", tmp / "none"}), 1);
    EXPECT_TRUE(Has(err.str(), tmp / "none")) << err.str();
    // A bad expression: the engine's message with its position, nothing written.
    ClearOut();
    // -r takes --find as a regular expression. "(x" is rejected before anything is exported.
    EXPECT_EQ(Run({"-d", tmp / "out", "-r", "-f", "(x", tmp / "mails"}), 1) << out.str();
    EXPECT_TRUE(Has(err.str(), "unmatched ( (position 3)")) << err.str();
    EXPECT_TRUE(Has(err.str(), "0 files written before the error")) << err.str();
    EXPECT_TRUE(OutFiles().empty());
}

TEST_F(ExportCommand, NoHiddenStateUnlessASettingsFileIsNamed)
{
    // -um bundles --unread-only and --mark-read. This run finds 02.eml and marks it read.
    EXPECT_EQ(Run({"-d", tmp / "out", "-um", "-f", u8"会議", "-p", "body", tmp / "mails"}), 0) << err.str();
    EXPECT_EQ(OutFiles().size(), 1u);
    // Without --settings, nothing was remembered: the dialog's defaults apply.
    ClearOut();
    // Nothing from the previous run applies, including its unread-only condition and the read mark
    // it made. All three mails are exported under the default conditions.
    EXPECT_EQ(Run({"-d", tmp / "out", tmp / "mails"}), 0) << err.str();
    EXPECT_TRUE(Has(out.str(), "Conditions: read and unread, no search\n")) << out.str();
    EXPECT_EQ(OutFiles().size(), 3u);
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "out") == false);

    // With --settings, a second run repeats the confirmed answers.
    const std::string settings = tmp / "s.ini";
    ClearOut();
    // With --settings the confirmed answers (directory, text, position, case) are written to the
    // file.
    EXPECT_EQ(Run({"--settings", settings, "-d", tmp / "out", "-f", "ABC", "-p", "body", "-c", tmp / "mails"}), 0) << err.str();
    EXPECT_EQ(OutFiles().size(), 1u);
    // The second run gives only the settings file and the store. It reuses the remembered answers
    // and finds 03.eml again, and the output directory was not cleared, so the count goes from one
    // file to two.
    EXPECT_EQ(Run({"--settings", settings, tmp / "mails"}), 0) << err.str();
    EXPECT_TRUE(Has(out.str(), "text \"ABC\" in body (case-sensitive)")) << out.str();
    EXPECT_EQ(OutFiles().size(), 2u);

    // A directory given as the settings path makes the run fail with 1 and name that path.
    std::filesystem::create_directory(tmp / "dir.ini");
    EXPECT_EQ(Run({"--settings", tmp / "dir.ini", "-d", tmp / "out", tmp / "mails"}), 1);
    EXPECT_TRUE(Has(err.str(), "dir.ini")) << err.str();
}

TEST_F(ExportCommand, CancelAndBracketedFolder)
{
    // Cancelling the dialog is not an error: the run exits 0, reports the cancel and writes
    // nothing.
    EXPECT_EQ(Run({"--dir", tmp / "out", "--cancel", tmp / "mails"}), 0);
    EXPECT_TRUE(Has(out.str(), "cancelled"));
    // A folder whose name is in brackets is reported and skipped with exit 0, and no files are
    // written.
    TempDir::WriteFile(tmp / "mails/folder.state", "name=[Trash]\n");
    EXPECT_EQ(Run({"--dir", tmp / "out", tmp / "mails"}), 0);
    EXPECT_TRUE(Has(out.str(), "bracketed"));
    EXPECT_TRUE(OutFiles().empty());
}

// A Maildir store (cur, new, tmp) replaces the flat folder for this test.
TEST_F(ExportCommand, MaildirOfEncodedJapaneseMailWithMailDates)
{
    for (const char* sub : {"md/cur", "md/new", "md/tmp"}) std::filesystem::create_directories(tmp / sub);
    // 会議 in an ISO-2022-JP subject and a base64 UTF-8 body; the second mail has neither.
    const std::string first =
        "Subject: =?ISO-2022-JP?B?GyRCMnE1RBsoQg==?=\nDate: Mon, 7 Dec 2026 09:07:00 +0900\nMIME-Version: 1.0\n"
        "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n\n5Lya6K2w44Gn44GZ\n";
    // A mail under new/ is unread.
    TempDir::WriteFile(tmp / "md/new/1.a", first);
    // A mail under cur/ with an empty ":2," info part is seen by the store but has no flags set.
    TempDir::WriteFile(tmp / "md/cur/2.a:2,", "Subject: other\nDate: Tue, 8 Dec 2026 09:07:00 +0900\n\nnothing\n");
    // --mail-date sets each exported file's modification time from the mail's Date: field.
    EXPECT_EQ(Run({"-d", tmp / "out", "-f", u8"会議", "-p", "body", "-m", "--mail-date", tmp / "md"}), 0) << err.str();
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml"}));
    // The listing shows the decoded subject, while the exported file keeps the raw encoded source.
    EXPECT_TRUE(Has(out.str(), u8"1.a -> " + tmp / "out/1.eml" + u8"  (会議)")) << out.str();
    std::string expected = first;
    // This inserts a CR before every LF. Stepping by 2 skips the inserted pair: for "a\nb" the LF
    // is found at 1, the text becomes "a\r\nb", and the search resumes at 3.
    for (std::size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) expected.insert(at, "\r");
    EXPECT_EQ(TempDir::ReadFile(tmp / "out/1.eml"), expected);  // the raw source, not the decoded text
    struct stat st;
    ASSERT_EQ(::stat((tmp / "out/1.eml").c_str(), &st), 0);
    // The expected modification time is a fixed value that follows from the Date: field.
    EXPECT_EQ(st.st_mtime, 1796602020);
    // Marking read moves the mail from new/ to cur/ and adds the Maildir S (seen) flag to its
    // name.
    EXPECT_TRUE(std::filesystem::exists(tmp / "md/cur/1.a:2,S"));

    ClearOut();
    // The header search also sees the decoded ISO-2022-JP subject. The mail is now under cur/ with
    // its new name.
    EXPECT_EQ(Run({"-d", tmp / "out", "-f", u8"会議", "-p", "header", tmp / "md"}), 0) << err.str();
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml"}));

    // A regular expression sees the decoded text too.
    ClearOut();
    // The anchor ^ matches at the start of the decoded body line, not at the start of the encoded
    // base64 text.
    EXPECT_EQ(Run({"-d", tmp / "out", "-r", "-f", u8"^会議で", "-p", "body", tmp / "md"}), 0) << err.str();
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml"}));

    // The host hands the texts with CR LF line ends, as the Windows host does: `$` matches at
    // the end of a line of a mail stored with LF line ends.
    for (const char* where : {"body", "header", "both"}) {
        ClearOut();
        // Each pattern is anchored with $ at the end of a line, so a match depends on the line-end
        // handling described above.
        const std::string pattern = std::string(where) == "body" ? u8"です$" : "^Date: Mon.*0900$";
        EXPECT_EQ(Run({"-d", tmp / "out", "-r", "-f", pattern, "-p", where, tmp / "md"}), 0) << err.str();
        EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml"})) << where;
    }
    // Searching never rewrites the exported bytes: the file is identical to the one from the first
    // run.
    EXPECT_EQ(TempDir::ReadFile(tmp / "out/1.eml"), expected);
}

TEST_F(ExportCommand, AMarkThatCannotBeRecordedIsAnErrorAfterTheExport)
{
    for (const char* sub : {"md/cur", "md/new", "md/tmp"}) std::filesystem::create_directories(tmp / sub);
    // Two deliveries under one unique name: the unread one's read name is taken by the other.
    TempDir::WriteFile(tmp / "md/cur/1.a:2,S", "Subject: read\n\nold\n");
    TempDir::WriteFile(tmp / "md/new/1.a", "Subject: unread\n\nnew\n");
    // The export itself succeeds. Renaming new/1.a to its read name would collide with the
    // existing cur file, so the run ends with 1 after writing 1.eml.
    EXPECT_EQ(Run({"-d", tmp / "out", "-um", tmp / "md"}), 1);
    EXPECT_TRUE(Has(err.str(), "cannot change the mail's flags")) << err.str();
    EXPECT_TRUE(Has(err.str(), tmp / "md/new/1.a")) << err.str();
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml"}));
    // Neither mail is overwritten or moved by the failed mark.
    EXPECT_EQ(TempDir::ReadFile(tmp / "md/cur/1.a:2,S"), "Subject: read\n\nold\n");
    EXPECT_EQ(TempDir::ReadFile(tmp / "md/new/1.a"), "Subject: unread\n\nnew\n");
}

TEST_F(ExportCommand, AMailThatCannotBeReadIsNotExportedAndTheRunFails)
{
    for (const char* sub : {"md/cur", "md/new", "md/tmp"}) std::filesystem::create_directories(tmp / sub);
    TempDir::WriteFile(tmp / "md/new/1.a", "Subject: one\n\n1\n");
    // A dangling symlink stands for a mail whose file cannot be read.
    std::filesystem::create_symlink(tmp / "nowhere", tmp / "md/new/2.a");
    TempDir::WriteFile(tmp / "md/new/3.a", "Subject: three\n\n3\n");
    EXPECT_EQ(Run({"-d", tmp / "out", tmp / "md"}), 1);
    EXPECT_TRUE(Has(err.str(), "not exported, cannot read: " + tmp / "md/new/2.a")) << err.str();
    // The unreadable mail leaves no gap in the numbering: the third mail becomes 2.eml.
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml", "2.eml"}));
    EXPECT_EQ(TempDir::ReadFile(tmp / "out/2.eml"), "Subject: three\r\n\r\n3\r\n");
}

// The table fits the rule "source bits AND 0666 AND NOT umask". For example 0755 with umask 022
// gives 0644, and 0666 with umask 027 gives 0640.
TEST_F(ExportCommand, AnExportedFileIsNoMoreOpenThanItsSource)
{
    for (const char* sub : {"md/cur", "md/new", "md/tmp"}) std::filesystem::create_directories(tmp / sub);
    // A single file starting with a "From " line, used as an mbox-style store in the last two
    // cases.
    TempDir::WriteFile(tmp / "inbox", "From a Mon Dec  7 09:00:00 2026\nSubject: m\n\nbody\n");
    struct Case {
        std::string store, file;
        mode_t source, umask, exported;
    } cases[] = {
        {tmp / "md", tmp / "md/new/1.a", 0600, 022, 0600},
        {tmp / "md", tmp / "md/new/1.a", 0640, 022, 0640},
        {tmp / "md", tmp / "md/new/1.a", 0666, 027, 0640},
        {tmp / "md", tmp / "md/new/1.a", 0755, 022, 0644},
        {tmp / "mails", tmp / "mails/01.eml", 0600, 022, 0600},
        {tmp / "mails", tmp / "mails/01.eml", 0644, 077, 0600},
        {tmp / "inbox", tmp / "inbox", 0600, 0, 0600},
        {tmp / "inbox", tmp / "inbox", 0660, 002, 0660},
    };
    // The Maildir mail is written once and only its mode changes between the cases.
    TempDir::WriteFile(tmp / "md/new/1.a", "Subject: m\n\nbody\n");
    for (const Case& c : cases) {
        ClearOut();
        ::chmod(c.file.c_str(), c.source);
        // The umask is process-wide, so it is set only around the run and restored right after.
        const mode_t before = ::umask(c.umask);
        const int status = Run({"-d", tmp / "out", c.store});
        ::umask(before);
        EXPECT_EQ(status, 0) << err.str();
        struct stat st;
        ASSERT_EQ(::stat((tmp / "out/1.eml").c_str(), &st), 0) << c.store;
        EXPECT_EQ(st.st_mode & 07777, c.exported) << c.file << " " << std::oct << c.source << " umask " << c.umask;
    }
    // The folder format's state file keeps its bits when it is rewritten.
    ::chmod((tmp / "mails/folder.state").c_str(), 0600);
    // -m makes the run rewrite folder.state to record the read marks.
    EXPECT_EQ(Run({"-d", tmp / "out", "-m", tmp / "mails"}), 0) << err.str();
    struct stat st;
    ASSERT_EQ(::stat((tmp / "mails/folder.state").c_str(), &st), 0);
    // The rewritten state file keeps the 0600 mode it had before.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(ExportCommand, ASettingsPathThatIsNoRegularFileIsRefusedAtLoad)
{
    // A FIFO would block a plain read, so refusing it at load keeps the run from hanging.
    ASSERT_EQ(::mkfifo((tmp / "fifo.ini").c_str(), 0600), 0);
    std::filesystem::create_directory(tmp / "dir.ini");
    // /dev/null is a character device: it opens and reads as empty, yet it must still be refused.
    for (const std::string& settings : {tmp / "fifo.ini", tmp / "dir.ini", std::string("/dev/null")}) {
        EXPECT_EQ(Run({"--settings", settings, "-d", tmp / "out", tmp / "mails"}), 1) << settings;
        EXPECT_TRUE(Has(err.str(), settings)) << err.str();
        EXPECT_TRUE(OutFiles().empty()) << settings;
    }
    // Besides the path, standard error carries this Japanese text saying the file cannot be read
    // because it is not a regular file.
    EXPECT_TRUE(Has(err.str(), u8"通常のファイルではないため読み込めません")) << err.str();
    // The refused paths are left as they were, neither replaced nor removed.
    EXPECT_TRUE(std::filesystem::is_fifo(tmp / "fifo.ini"));
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "dir.ini"));
}

TEST_F(ExportCommand, ARelativeDirIsRememberedAsAnAbsolutePath)
{
    const std::filesystem::path before = std::filesystem::current_path();
    // Changing into tmp makes "./out", "s.ini" and "mails" resolve inside it.
    std::filesystem::current_path(tmp.Path());
    const int status = Run({"--settings", "s.ini", "-d", "./out", "-f", "ABC", "-p", "body", "mails"});
    // From / a relative "./out" would point elsewhere, so the second run can find the output
    // directory only through an absolute path remembered in the settings.
    std::filesystem::current_path("/");
    const int again = Run({"--settings", tmp / "s.ini", tmp / "mails"});
    // The working directory is restored before any check, so a failing expectation cannot leave it
    // changed for later tests.
    std::filesystem::current_path(before);
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(again, 0) << err.str();
    // The settings file stores the directory as an absolute path followed by a backslash.
    EXPECT_TRUE(Has(TempDir::ReadFile(tmp / "s.ini"), "=" + tmp / "out\\")) << TempDir::ReadFile(tmp / "s.ini");
    EXPECT_TRUE(Has(out.str(), "Target: " + tmp / "out/")) << out.str();
    // The second run adds 2.eml after the first run's 1.eml in the same directory.
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1.eml", "2.eml"}));
}

TEST_F(ExportCommand, MailDateWithoutADateWarnsNamingTheMail)
{
    // 01.eml and 02.eml have no Date: field, 03.eml an unreadable one.
    TempDir::WriteFile(tmp / "mails/03.eml", "Subject: y\nDate: someday\n\nABC\n");
    // Missing or unreadable dates only warn: the run still succeeds and exports every mail.
    EXPECT_EQ(Run({"-d", tmp / "out", "--mail-date", tmp / "mails"}), 0) << err.str();
    for (const char* id : {"01.eml", "02.eml", "03.eml"}) {
        const std::string warning = std::string("warning: the mail ") + id + " has no readable Date: field";
        EXPECT_TRUE(Has(err.str(), warning)) << err.str();
        // The first and last occurrences being equal means each mail is warned about exactly once.
        EXPECT_EQ(err.str().find(warning), err.str().rfind(warning)) << err.str();
    }
    EXPECT_EQ(OutFiles().size(), 3u);
}

TEST_F(ExportCommand, OnATerminalTheBarNeverSharesALineWithTheListing)
{
    // 30 more mails give 33 in all, enough for the progress bar to redraw between listing lines.
    for (int n = 10; n < 40; ++n) TempDir::WriteFile(tmp / ("mails/" + std::to_string(n) + ".eml"), "Subject: s\n\nbody\n");
    // Standard output and standard error on one terminal.
    std::ostringstream terminal;
    // The last argument asks for the progress bar by default, as on a terminal.
    EXPECT_EQ(RunExportCommand({"-d", tmp / "out", tmp / "mails"}, terminal, terminal, true), 0);
    const std::string text = terminal.str();
    std::size_t listed = 0;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        // What stays visible of a line: the text after its last carriage return (each one is
        // followed by an erase to the end of the line).
        std::string line = text.substr(start, end - start);
        // Only the text after the last carriage return stays visible on a terminal.
        if (line.find('\r') != std::string::npos) line = line.substr(line.rfind('\r') + 1);
        // A leading erase-to-end-of-line sequence left by the bar is dropped before the line is
        // checked.
        if (line.compare(0, 3, "\x1b[K") == 0) line = line.substr(3);
        if (line.find(" -> ") == std::string::npos) continue;
        ++listed;
        // Every visible listing line starts with two spaces and holds no part of the bar or any
        // erase sequence.
        EXPECT_EQ(line.compare(0, 2, "  "), 0) << line;
        EXPECT_EQ(line.find("exporting ["), std::string::npos) << line;
        EXPECT_EQ(line.find("\x1b[K"), std::string::npos) << line;
    }
    // Each of the 33 mails is listed on a line of its own.
    EXPECT_EQ(listed, 33u) << text;
    EXPECT_NE(text.find("exporting ["), std::string::npos) << text;
}

TEST_F(ExportCommand, AttachmentsAreSearchedOnlyWhenAsked)
{
    // The second part is an attachment whose UTF-8 text is base64-encoded. The search text occurs
    // only there.
    TempDir::WriteFile(tmp / "mails/04.eml",
                       "Subject: z\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n"
                       "--b\nContent-Type: text/plain; charset=UTF-8; name=notes.txt\nContent-Disposition: attachment\n"
                       "Content-Transfer-Encoding: base64\n\n5re75LuY\n--b--\n");
    // By default attachments are not searched, so no mail matches.
    EXPECT_EQ(Run({"-d", tmp / "out", "-f", u8"添付", "-p", "body", tmp / "mails"}), 0) << err.str();
    EXPECT_TRUE(OutFiles().empty());
    // With --attachments only 04.eml matches, because the three original mails do not contain the
    // search text.
    EXPECT_EQ(Run({"-d", tmp / "out", "-f", u8"添付", "-p", "body", "--attachments", tmp / "mails"}), 0) << err.str();
    EXPECT_EQ(OutFiles(), std::vector<std::string>{"1.eml"});
}

TEST_F(ExportCommand, WaveDashTypedOnLinuxFindsTheCp932Character)
{
    // 〜 U+301C in a UTF-8 mail, and 81 60 (～) in a CP932 one: one character to the search,
    // whichever of the two is typed.
    TempDir::WriteFile(tmp / "mails/04.eml", "Subject: u\nContent-Type: text/plain; charset=UTF-8\n\n10\xE6\x99\x82\xE3\x80\x9C" "12\n");
    TempDir::WriteFile(tmp / "mails/05.eml", "Subject: s\n\n10時～12時\n");
    // Each typed form must find both the UTF-8 mail and the CP932 mail.
    for (const char* typed : {u8"時〜12", u8"時～12"}) {
        ClearOut();
        // No original mail contains 時, so exactly the two new mails are exported.
        EXPECT_EQ(Run({"-d", tmp / "out", "--find", typed, tmp / "mails"}), 0) << typed << "\n" << err.str();
        EXPECT_TRUE(Has(out.str(), "04.eml -> ")) << out.str();
        EXPECT_TRUE(Has(out.str(), "05.eml -> ")) << out.str();
        EXPECT_EQ(OutFiles().size(), 2u) << out.str();
    }
}

TEST_F(ExportCommand, OtherSyntaxesConstructsAreRefusedNotTakenAsPlainCharacters)
{
    TempDir::WriteFile(tmp / "mails/04.eml", "Subject: d\n\nd dd 123\n");
    const std::string settings = tmp / "s.ini";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-d", tmp / "out", "-r", "--find", "\\d+", tmp / "mails"}, "'\\d' is not supported"},
        {{"-d", tmp / "out", "-r", "--find", u8"会議[[:digit:]]", tmp / "mails"},
         "'[:digit:]' is a POSIX bracket class, which this syntax would take as plain characters (position 4)"},
        {{"-d", tmp / "out", "-r", "--find", "d{2}", tmp / "mails"}, "(position 2)"},
        // An expression remembered in a settings file is checked as one typed.
        {{"--settings", settings, "--find", "\\d", tmp / "mails"}, "'\\d' is not supported"},
    };
    // An empty settings file exists, and the run below fills it with -r, the directory and the
    // text.
    TempDir::WriteFile(settings, "");
    // Because -r is remembered, the last case runs its --find as a regular expression without
    // naming -r.
    EXPECT_EQ(Run({"--settings", settings, "-d", tmp / "out", "-r", "--find", "x", tmp / "mails"}), 0) << err.str();
    for (const Case& c : cases) {
        ClearOut();
        // A refused expression fails the run with 1, not the usage code 2.
        EXPECT_EQ(Run(c.args), 1) << c.message;
        EXPECT_TRUE(Has(err.str(), c.message)) << err.str();
        EXPECT_TRUE(Has(err.str(), "0 files written before the error")) << err.str();
        // The run fails before export: it reports the count before the error, and the normal
        // summary line does not appear.
        EXPECT_FALSE(Has(err.str(), "wrote 0 files")) << err.str();
        EXPECT_TRUE(OutFiles().empty());
    }
    // As plain text, and in the engine's own syntax, the same characters are searched for.
    ClearOut();
    // Without -r, "\d" is plain text. No mail contains a backslash followed by d, so nothing is
    // exported.
    EXPECT_EQ(Run({"-d", tmp / "out", "--find", "\\d", tmp / "mails"}), 0) << err.str();
    EXPECT_TRUE(OutFiles().empty());
    // The engine's own bracket range matches "123" in 04.eml, the only mail with digits.
    EXPECT_EQ(Run({"-d", tmp / "out", "-r", "--find", "[0-9][0-9]", tmp / "mails"}), 0) << err.str();
    EXPECT_EQ(OutFiles(), std::vector<std::string>{"1.eml"});
}

TEST_F(ExportCommand, HelpShowsNoParserInternals)
{
    EXPECT_EQ(Run({"--help"}), 0);
    const std::string help = out.str();
    // These strings must not appear in the help text, which should read without parser
    // placeholders.
    for (const char* leftover : {"{false}", "{true}", "TEXT REQUIRED", ":FLOAT", ":{both"})
        EXPECT_FALSE(Has(help, leftover)) << leftover << "\n" << help;
    for (const char* part : {"--no-unread-only", "--progress,--no-progress", "--find-pos WHERE", "130 or 143"})
        EXPECT_TRUE(Has(help, part)) << part << "\n" << help;
}

TEST_F(ExportCommand, ProgressBarWhereItCannotMixWithTheListing)
{
    // Standard error a terminal, standard output a terminal or a file: the bar; a pipe: none.
    EXPECT_TRUE(ProgressBarByDefault(true, true));
    EXPECT_FALSE(ProgressBarByDefault(true, false));
    EXPECT_FALSE(ProgressBarByDefault(false, true));
    struct Case {
        bool byDefault;
        std::vector<std::string> options;
        bool bar;
    } cases[] = {
        {true, {}, true},
        {false, {}, false},
        {false, {"--progress"}, true},
        {true, {"--no-progress"}, false},
        {true, {"--no-progress", "--progress"}, true},
        {false, {"--progress", "--no-progress"}, false},
        {true, {"--progress", "-q"}, false},
    };
    // The later of --progress and --no-progress wins, and -q turns the bar off even after
    // --progress.
    for (const Case& c : cases) {
        ClearOut();
        std::vector<std::string> args = c.options;
        // The options come before -d and the store in each argument list.
        for (const std::string& a : {std::string("-d"), tmp / "out", tmp / "mails"}) args.push_back(a);
        std::ostringstream output, errors;
        EXPECT_EQ(RunExportCommand(args, output, errors, c.byDefault), 0) << errors.str();
        EXPECT_EQ(Has(errors.str(), "exporting ["), c.bar) << c.options.size() << "\n" << errors.str();
        const bool quiet = std::find(c.options.begin(), c.options.end(), "-q") != c.options.end();
        // The final summary line appears unless -q is given.
        EXPECT_EQ(Has(errors.str(), "wrote 3 files ("), !quiet) << errors.str();
    }
}

TEST_F(ExportCommand, ProgressBarFitsTheWidthTheTerminalHasAtEachRedraw)
{
    for (int n = 10; n < 40; ++n) TempDir::WriteFile(tmp / ("mails/" + std::to_string(n) + ".eml"), "Subject: s\n\nbody\n");
    // The window is resized during the run: every redraw asks again.
    const int widths[] = {120, 60, 40, 30, 20, 12, 6, 2};
    std::vector<int> told;
    const std::function<int()> columns = [&] {
        // told keeps every width handed out, in order, cycling through the eight values by index
        // modulo 8.
        told.push_back(widths[told.size() % (sizeof widths / sizeof *widths)]);
        return told.back();
    };
    std::ostringstream output, errors;
    EXPECT_EQ(RunExportCommand({"-d", tmp / "out", tmp / "mails"}, output, errors, true, columns), 0) << errors.str();
    // Each drawing: from a carriage return to the erase at its end.
    std::vector<std::string> drawn;
    const std::string text = errors.str();
    // A drawing runs from a carriage return to the following erase. "end > at + 1" skips a bare
    // "\r\x1b[K" that only clears the line.
    for (std::size_t at = 0; (at = text.find('\r', at)) != std::string::npos; ++at) {
        const std::size_t end = text.find("\x1b[K", at);
        if (end != std::string::npos && end > at + 1) drawn.push_back(text.substr(at + 1, end - at - 1));
    }
    // There must be exactly one width query per drawing, so told[k] is the width in effect for
    // drawn[k].
    ASSERT_EQ(drawn.size(), told.size()) << text;
    ASSERT_GT(drawn.size(), 30u);
    bool barShown = false, rateShown = false;
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        // Each drawing is strictly shorter than its width. At width 2, at most one character may
        // be drawn.
        EXPECT_LT(drawn[k].size(), static_cast<std::size_t>(told[k])) << told[k] << ": " << drawn[k];
        EXPECT_EQ(drawn[k].find('\n'), std::string::npos) << drawn[k];
        // Only the widest drawings are required to show the bar and the rate; narrower ones may
        // leave them out.
        if (told[k] == 120) {
            barShown = barShown || Has(drawn[k], "[##");
            rateShown = rateShown || Has(drawn[k], " files/s");
        }
    }
    EXPECT_TRUE(barShown && rateShown) << text;
}

// qvexport's own messages in the locale's language: English without a Japanese locale,
// Japanese (UTF-8) with one; the engine's errors with their byte positions.
TEST_F(ExportCommand, MessagesFollowTheLocale)
{
    // One run produces both the first and second cases, each checked for a different line of
    // standard error.
    const struct {
        std::vector<std::string> args;
        int code;
        const char* english;
        const char* japanese;
    } cases[] = {
        {{"-d", tmp / "out", "-r", "-f", "(x", tmp / "mails"}, 1, "qvexport: unmatched ( (position 3)\n",
         u8"qvexport: 右(閉じ)括弧が必要です（3 バイト目）\n"},
        {{"-d", tmp / "out", "-r", "-f", "(x", tmp / "mails"}, 1, "qvexport: 0 files written before the error\n",
         u8"qvexport: エラーの前に 0 個のファイルを書き出しました\n"},
        {{"--bogus", tmp / "mails"}, 2, "\nTry 'qvexport --help'.\n", u8"\n詳しくは 'qvexport --help' を見てください。\n"},
    };
    for (const bool japanese : {false, true}) {
        // LocaleEnv sets the locale for this loop pass. An empty name stands for no Japanese
        // locale, and the English messages are expected.
        const tools_test::LocaleEnv env(japanese ? "ja_JP.UTF-8" : "");
        for (const auto& c : cases) {
            EXPECT_EQ(Run(c.args), c.code) << err.str();
            EXPECT_TRUE(Has(err.str(), japanese ? c.japanese : c.english)) << japanese << " " << err.str();
            // The output directory is cleared after each run so that every case starts with it
            // empty.
            ClearOut();
        }
    }
}
