// qvgrep as a command: options, output forms, exit codes and messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "linesearch/temp_text_file.h"
#include "tools/child_run.h"
#include "tools/full_output.h"
#include "tools/locale_env.h"
#include "ui/temp_dir.h"
#include "grep_command.h"
#include "grep_file.h"
#include "text_convert.h"

namespace {

using regexp_test::TempTextFile;

struct Result {
    int code;
    std::string out;
    std::string err;
};

Result RunQvGrep(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = RunGrepCommand(args, out, err);
    return {code, out.str(), err.str()};
}

std::string Cp932(const std::string& utf8) { return qv::text::Utf8ToCp932(utf8); }

class QvGrep : public ::testing::Test {
protected:
    QvGrep()
        : a_(Cp932("設定ファイルを読む\nオプションなし\r\nファイルの設定\n")),
          b_(Cp932("ガイド\nabc\n")),
          aPath_(a_.Path()),
          bPath_(b_.Path())
    {
    }
    TempTextFile a_, b_;
    std::string aPath_, bPath_;
};

TEST_F(QvGrep, PrintsSelectedLinesInUtf8)
{
    const Result r = RunQvGrep({"ファイル", aPath_});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "設定ファイルを読む\nファイルの設定\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(QvGrep, OutputForms)
{
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int code;
    };
    const std::string a = aPath_, b = bPath_;
    const Case cases[] = {
        {{"-n", "^ファイル", a}, "3:ファイルの設定\n", 0},
        {{"--reference", "-n", "^ファイル", a}, "3:ファイルの設定\n", 0},
        {{"-c", "ファイル", a}, "2\n", 0},
        {{"-c", "ファイル", a, b}, a + ":2\n" + b + ":0\n", 0},
        {{"-ch", "ファイル", a, b}, "2\n0\n", 0},
        {{"-H", "-n", "なし$", a}, a + ":2:オプションなし\r\n", 0},
        {{"-l", "ファイル", a, b}, a + "\n", 0},
        {{"-L", "ファイル", a, b}, b + "\n", 0},
        {{"-L", "-E", "[a-c]+|設定", a, b}, "", 0},  // as GNU grep 3.8: 0 when a line is selected
        {{"-q", "abc", a, b}, "", 0},
        {{"nothing", a}, "", 1},
        {{"-F", "a.c", b}, "", 1},
        {{"a.c", b}, "abc\n", 0},
        {{"--fuzzy", "が", b}, "ガイド\n", 0},
        {{"--color=always", "b", b}, "a\x1b[01;31m\x1b[Kb\x1b[m\x1b[Kc\n", 0},
    };
    for (const Case& c : cases) {
        const Result r = RunQvGrep(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args[1];
    }
}

TEST_F(QvGrep, RawTakesAndPrintsCp932)
{
    const Result r = RunQvGrep({"--raw", Cp932("オプション"), aPath_});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, Cp932("オプションなし\r\n"));
}

TEST_F(QvGrep, SynonymDictionaryExpandsThePattern)
{
    TempTextFile dic(Cp932("設定, セッティング\n"), "synonyms.txt");
    TempTextFile text(Cp932("セッティング画面\n設定画面\n画面\n"));
    const Result r = RunQvGrep({"-c", "--synonyms", dic.Path(), "設定", text.Path()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "2\n");
    TempTextFile bad(Cp932("設定\n"), "bad.txt");  // a row with one form
    const Result refused = RunQvGrep({"--synonyms", bad.Path(), "設定", text.Path()});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find(bad.Path()), std::string::npos) << refused.err;
}

TEST_F(QvGrep, UnreadableFileIsReportedAndTheOthersStillSearched)
{
    const Result r = RunQvGrep({"abc", "/nonexistent/qvgrep.txt", bPath_});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, bPath_ + ":abc\n");
    EXPECT_EQ(r.err, "qvgrep: /nonexistent/qvgrep.txt: No such file or directory\n");
    const Result quiet = RunQvGrep({"-s", "abc", "/nonexistent/qvgrep.txt"});
    EXPECT_EQ(quiet.code, 2);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(QvGrep, BadExpressionPrintsTheEnginesMessageAndPosition)
{
    const Result r = RunQvGrep({"--awk-regexp", "ab(c", aPath_});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("unmatched ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("position"), std::string::npos) << r.err;
}

TEST_F(QvGrep, RecursiveSearchWalksDirectoriesAndPlainSearchRefusesThem)
{
    const std::string dir = a_.Dir().string();
    const Result r = RunQvGrep({"-r", "-c", "ファイル", dir});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, aPath_ + ":2\n");
    const Result plain = RunQvGrep({"abc", dir});
    EXPECT_EQ(plain.code, 2);
    EXPECT_EQ(plain.err, "qvgrep: " + dir + ": Is a directory\n");
}

TEST(QvGrepFixed, PlainStringsOfAnyLengthAreSearchedAsTheyAre)
{
    // 33,000 x 会 and 100,000 ASCII characters: far past what an expression may hold.
    std::string kai;
    for (int i = 0; i < 33000; ++i) kai += u8"会";
    std::string plain;
    for (int i = 0; i < 100000; ++i) plain += static_cast<char>('a' + (i * 7919) % 26);
    TempTextFile file(Cp932("x" + kai + "x\n" + kai.substr(3) + "\n会議\n" + plain + "!\n" + plain.substr(1) + "\n"));
    Result r = RunQvGrep({"-F", "-n", kai, file.Path()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1:x" + kai + "x\n");
    r = RunQvGrep({"-F", "-c", plain, file.Path()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    // Ordinary cases as before: metacharacters as themselves, a trail byte never starts a
    // match (ソ and 表 end in a backslash), the match shown in colour.
    TempTextFile marks(Cp932("a.c\nabc\nソ表\n\\x\n"));
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-F", "a.c"}, "a.c\n"},
        {{"-F", "\\"}, "\\x\n"},
        {{"-F", "-c", "ソ"}, "1\n"},
        {{"-F", "--color=always", "."}, "a\x1b[01;31m\x1b[K.\x1b[m\x1b[Kc\n"},
        {{"-F", "--reference", "\\"}, "\\x\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(marks.Path());
        EXPECT_EQ(RunQvGrep(args).out, c.out) << c.args.back();
    }
}

TEST(QvGrepLongLine, ALineLongerThanTheBlocksIsPrintedWhole)
{
    // Characters that take three bytes in UTF-8 across the block and the conversion's pieces.
    std::string line;
    for (int i = 0; i < 200000; ++i) line += i % 3 == 0 ? u8"会" : u8"ソ";
    TempTextFile file(Cp932("before\n" + line + u8"終\nafter\n"));
    Result r = RunQvGrep({"-n", u8"終", file.Path()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "2:" + line + u8"終\n");
    r = RunQvGrep({"--color=always", u8"終", file.Path()});
    EXPECT_EQ(r.out, line + u8"\x1b[01;31m\x1b[K終\x1b[m\x1b[K\n");
}

TEST(QvGrepLongLine, CountsAndNamesWithoutHoldingALineWhole)
{
    // -c, -l and -q with a plain string search a line as far as it is read (here from 100
    // bytes on, the first piece being 1 MiB): the same answers as with the line held whole,
    // for a match across the first piece's end at each offset, after ASCII, after double-byte
    // characters whose bytes are all lead-byte values (亜 is 88 9F), and after lone CRs;
    // and never a match out of step with the characters (9F 88 is 檗, not in 亜亜).
    using qv::grep_command::FileSearcher;
    const std::size_t piece = std::size_t{1} << 20;
    const struct {
        const char* name;
        std::string filler, word;
    } fillers[] = {
        {"ASCII", "ab c", Cp932(u8"会議x")},
        {"lead-byte values", Cp932(u8"亜"), Cp932(u8"会議x")},
        {"lone CRs", "a\r", Cp932(u8"会議x")},
        {"out of step", Cp932(u8"亜"), "\x9f\x88"},
    };
    for (const auto& f : fillers) {
        for (std::size_t at = piece - f.word.size() - 1; at <= piece + 1; ++at) {
            std::string line;
            while (line.size() < piece + 3000) line += line.size() < piece - 2000 ? std::string("z") : f.filler;
            line.replace(at, f.word.size(), f.word);
            TempTextFile file(line + "\nsecond " + f.word + "\n");
            for (const char* mode : {"-c", "-l", "-q"}) {
                if (mode[1] != 'c' && at != piece - 2) continue;  // -l and -q at one offset
                std::string answers[2];
                for (const bool whole : {true, false}) {
                    qv::grep_command::Options o;
                    o.count = mode[1] == 'c';
                    o.filesWithMatches = mode[1] == 'l';
                    o.quiet = mode[1] == 'q';
                    o.searchLineFrom = whole ? SIZE_MAX : 100;
                    qv::grep_command::Pattern pattern;
                    pattern.text = f.word;
                    FileSearcher searcher(o, pattern, false);
                    std::ostringstream out, err;
                    const qv::grep_command::FileResult r = searcher.Search(file.Path(), "f", false, false, out, err);
                    answers[whole] = out.str() + err.str() + (r.selected ? "selected" : "none");
                }
                EXPECT_EQ(answers[0], answers[1]) << f.name << " at " << at << " " << mode;
                // Among 亜s, a word put at an odd offset is out of step with the characters.
                const bool inStep = f.filler != Cp932(u8"亜") || (at - (piece - 2000)) % 2 == 0;
                if (std::string(f.name) != "out of step" && mode[1] == 'c') {
                    EXPECT_EQ(answers[0], inStep ? "2\nselected" : "1\nselected") << f.name << " at " << at;
                }
            }
        }
    }
}

TEST(QvGrepRecursive, UnreadableDirectoriesAndFilesAreNamedAndTheSearchGoesOn)
{
    // Root reads everything: the search then runs in a child that has become nobody.
    TempDir dir;
    namespace fs = std::filesystem;
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(dir / "tree/locked");
    TempDir::WriteFile(dir / "tree/a.txt", "hit\n");
    TempDir::WriteFile(dir / "tree/locked/b.txt", "hit\n");
    TempDir::WriteFile(dir / "tree/secret.txt", "hit\n");
    TempDir::WriteFile(dir / "tree/z.txt", "miss\n");
    ::chmod((dir / "tree").c_str(), 0755);
    for (const char* f : {"tree/a.txt", "tree/locked/b.txt", "tree/z.txt"}) ::chmod((dir / f).c_str(), 0644);
    ::chmod((dir / "tree/locked").c_str(), 0700);
    ::chmod((dir / "tree/secret.txt").c_str(), 0600);
    const bool root = ::geteuid() == 0;
    if (!root) {
        ::chmod((dir / "tree/locked").c_str(), 0);
        ::chmod((dir / "tree/secret.txt").c_str(), 0);
    }
    const auto setup = [root] {
        if (!root) return true;
        return ::setgid(65534) == 0 && ::setuid(65534) == 0;
    };
    const auto grep = [&](std::vector<std::string> args) {
        args.push_back(dir / "tree");
        return tools_test::RunInChild(setup, [&](std::string& out, std::string& err) {
            std::ostringstream o, e;
            const int code = RunGrepCommand(args, o, e);
            out = o.str();
            err = e.str();
            return code;
        });
    };
    tools_test::ChildResult r = grep({"-r", "hit"});
    if (!r.ran || r.err == "setup failed") {
        ::chmod((dir / "tree/locked").c_str(), 0700);
        GTEST_SKIP() << "cannot search as a user without rights to the files: " << r.err;
    }
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, dir / "tree/a.txt:hit\n");
    EXPECT_NE(r.err.find("qvgrep: " + (dir / "tree/locked") + ": Permission denied\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("qvgrep: " + (dir / "tree/secret.txt") + ": Permission denied\n"), std::string::npos) << r.err;
    r = grep({"-r", "-q", "hit"});  // a line found: 0, as GNU grep
    EXPECT_EQ(r.code, 0);
    r = grep({"-r", "-s", "nothing"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "");
    ::chmod((dir / "tree/locked").c_str(), 0700);
}

TEST(QvGrepOutOfMemory, ALineThatDoesNotFitIsNamedAndTheOtherFilesSearched)
{
    if (tools_test::kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so RLIMIT_AS cannot be used; "
                        "bench/out_of_memory.sh checks the release build";
    TempTextFile big("first\n" + std::string(std::size_t{96} << 20, 'x') + "\nlast\n", "big.txt");
    TempTextFile small("x\n", "small.txt");
    // An expression with -c (a plain string is searched as far as the line is read), and
    // printing: the line must be held whole.
    for (const char* mode : {"-c", "-n"}) {
        const tools_test::ChildResult r = tools_test::RunInChild(
            [] { return tools_test::LimitAddressSpace(std::size_t{48} << 20); },
            [&](std::string& out, std::string& err) {
                std::ostringstream o, e;
                const int code = RunGrepCommand({mode, "xx*", big.Path(), small.Path()}, o, e);
                out = o.str();
                err = e.str();
                return code;
            });
        ASSERT_TRUE(r.ran) << mode;
        EXPECT_EQ(r.code, 2) << mode;
        EXPECT_NE(r.err.find("qvgrep: " + big.Path() + ": line 2 does not fit in memory"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(small.Path() + ":"), std::string::npos) << r.out;
    }
}

TEST(QvGrepText, LinesComeOutAsTheyAreAndPatternsMustBeCp932)
{
    // A line with a CR, one with a byte sequence that is not CP932 (a lead byte before the
    // line end), one with a zero byte.
    TempTextFile file(Cp932("会議 abc\r\n") + "x\x82\n" + "y\x80z\n");
    TempTextFile zero(std::string("abc\0def\n", 8));
    const struct {
        std::vector<std::string> args;
        std::string path, out, err;
        int code;
    } cases[] = {
        {{"abc"}, file.Path(), u8"会議 abc\r\n", "", 0},
        {{"--raw", "abc"}, file.Path(), Cp932("会議 abc\r\n"), "", 0},
        {{"-n", "abc$"}, file.Path(), u8"1:会議 abc\r\n", "", 0},  // $ before the CR
        {{"-a", "x"}, file.Path(), "x\xEF\xBF\xBD\n", "", 0},     // U+FFFD in UTF-8
        {{"-a", "--raw", "x"}, file.Path(), "x\x82\n", "", 0},       // as it is with --raw
        {{"-a", "z"}, file.Path(), "y\xEF\xBF\xBDz\n", "", 0},
        {{"x"}, file.Path(), "", "qvgrep: " + file.Path() + ": binary file matches\n", 0},
        {{"-c", "x"}, file.Path(), "1\n", "", 0},
        {{"def"}, zero.Path(), "", "qvgrep: " + zero.Path() + ": binary file matches\n", 0},
        {{"-a", "def"}, zero.Path(), std::string("abc\0def\n", 8), "", 0},
        {{"-I", "def"}, zero.Path(), "", "", 1},
        // Patterns: exactly CP932, or an error naming what is not.
        {{"-c", u8"caf\u00e9"}, file.Path(), "", u8"qvgrep: pattern: 'é' (U+00E9) at character 4 has no CP932 form\n", 2},
        {{u8"😀"}, file.Path(), "", u8"qvgrep: pattern: '😀' (U+1F600) at character 1 has no CP932 form\n", 2},
        {{"-e", "abc", "-e", u8"¥"}, file.Path(), "", u8"qvgrep: pattern 2: '¥' (U+00A5) at character 1 has no CP932 form\n", 2},
        {{"a\xFF"}, file.Path(), "", "qvgrep: pattern: not valid UTF-8 (byte 0xFF at character 2)\n", 2},
        // Positions count the characters typed, whatever --raw says (Japanese: QvGrepLanguage).
        {{"--raw", "-E", "ab("}, file.Path(), "", "qvgrep: unmatched ( (position 4)\n", 2},
        {{"-E", u8"会議("}, file.Path(), "", "qvgrep: unmatched ( (position 4)\n", 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(c.path);
        const Result r = RunQvGrep(args);
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
        EXPECT_EQ(r.code, c.code) << c.args.back();
    }
}

TEST(QvGrepText, TheEngineLeavesTheBytesItSearchedInPlaceAsTheyWere)
{
    // The engine reads zero bytes as spaces and lone CRs as line ends inside qvgrep's buffer,
    // hands a line after a dangling lead byte to its reference search, and puts every byte
    // back: the lines printed are the file's, on both searches.
    const std::string plain = std::string("a\0b x\n", 6) + "e\x82\n" + "f x\r\n" + std::string("g\0\0\0 x", 6);
    const std::string plainOut = std::string("a\0b x\n", 6) + "f x\r\n" + std::string("g\0\0\0 x\n", 7);
    const std::string loneCR = std::string("a\0b x\r\n", 7) + "c\rd x\n" + "e\x82\n" + "x\r";
    const std::string loneCROut = std::string("a\0b x\r\n", 7) + "c\rd x\n" + "x\r\n";
    for (const auto& [text, out] : {std::make_pair(plain, plainOut), std::make_pair(loneCR, loneCROut)}) {
        TempTextFile file(text);
        for (const bool reference : {false, true}) {
            std::vector<std::string> args = {"-a", "--raw", "x", file.Path()};
            if (reference) args.insert(args.begin(), "--reference");
            const Result r = RunQvGrep(args);
            EXPECT_EQ(r.out, out) << reference;
            EXPECT_EQ(r.code, 0) << reference;
        }
    }
}

TEST(QvGrepText, EveryCodeIsPrintedAsTheSystemConvertsIt)
{
    // Printed lines go through a table of the characters met, filled from the system's
    // conversion: every single byte and every two-byte code, defined or not, and a lead byte
    // cut off by the line end, come out as the conversion (U+FFFD for what it refuses) writes them.
    std::string text;
    std::vector<std::string> lines;
    for (unsigned lead = 0; lead < 256; ++lead) {
        std::string line;
        for (unsigned trail = 0; trail < 256; ++trail) {
            if (trail == '\n' || trail == '\r' || (lead == 0 && (trail == 0 || trail >= 0x80))) continue;
            if (lead != 0) line += static_cast<char>(lead);
            line += static_cast<char>(trail);
            line += ' ';
        }
        if (lead >= 0x80) line += static_cast<char>(lead);  // at the line end
        if (lead != '\n' && lead != '\r') lines.push_back(line);
    }
    qv::text::Converter convert("UTF-8", "CP932");
    convert.ReplaceInvalid("\xEF\xBF\xBD");
    std::string expected;
    for (const std::string& line : lines) {
        text += line + "\n";
        expected += convert(line) + "\n";
    }
    TempTextFile file(text);
    const Result r = RunQvGrep({"-a", "", file.Path()});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out == expected) << "the output differs from the system's conversion";
}

TEST(QvGrepUtf8Files, ReadAsUtf8TheyAreSearchedAndPrintedAsTheFileHoldsThem)
{
    TempDir dir;
    const std::string u8 = dir / "u8.txt", bom = dir / "bom.txt", bad = dir / "bad.txt", cp = dir / "cp.txt";
    TempDir::WriteFile(u8, u8"会議は明日\nrésumé 会議 😀\r\na😀b\n");
    TempDir::WriteFile(bom, u8"\uFEFFfoo 会議\n");
    TempDir::WriteFile(bad, "ok abc\nbad \xFF abc\nabc again\n");
    TempDir::WriteFile(cp, Cp932("会議\n"));
    const std::string hint = "qvgrep: " + u8 + ": looks like UTF-8 text; --encoding=utf8 or auto reads it as such\n";
    const std::string utf8 = "--encoding=utf8", autoRead = "--encoding=auto";
    const struct {
        std::vector<std::string> args;
        std::string out, err;
        int code;
    } cases[] = {
        // Read as CP932 (the default): a hint, once, unless messages are off.
        {{u8"会議", u8}, "", hint, 1},
        {{u8"会議", u8, bom}, "", hint, 1},
        {{"-s", u8"会議", u8}, "", "", 1},
        {{"-q", u8"会議", u8}, "", "", 1},
        // Lines, numbers and byte offsets are the file's own.
        {{utf8, "-n", "-b", u8"会議", u8}, u8"1:0:会議は明日\n2:16:résumé 会議 😀\r\n", "", 0},
        {{autoRead, "-c", u8"会議", u8}, "2\n", "", 0},
        {{utf8, "-o", "-b", "r.sum", u8}, u8"16:résum\n", "", 0},
        // A character with no CP932 form is one character, and no other.
        {{utf8, "-x", "a.b", u8}, u8"a😀b\n", "", 0},
        {{utf8, "-c", "-x", "a..b", u8}, "0\n", "", 1},
        {{utf8, "--color=always", u8"議", u8},
         u8"会\x1b[01;31m\x1b[K議\x1b[m\x1b[Kは明日\nrésumé 会\x1b[01;31m\x1b[K議\x1b[m\x1b[K 😀\r\n", "", 0},
        // --raw: CP932 where the character has a form, the file's bytes where it has none.
        {{utf8, "--raw", "-n", Cp932("会議"), u8},
         "1:" + Cp932("会議は明日") + "\n2:r\xC3\xA9sum\xC3\xA9 " + Cp932("会議") + " \xF0\x9F\x98\x80\r\n", "", 0},
        // A byte-order mark is printed but not searched.
        {{autoRead, "-n", "^foo", bom}, u8"1:\uFEFFfoo 会議\n", "", 0},
        {{autoRead, "-o", "-b", "foo", bom}, "3:foo\n", "", 0},
        // A line that is not UTF-8 is left out, and the file reported as binary.
        {{utf8, "abc", bad}, "ok abc\nabc again\n", "qvgrep: " + bad + ": binary file matches\n", 0},
        {{utf8, "-a", "-n", "bad", bad}, "2:bad \xFF abc\n", "", 0},
        {{autoRead, "-n", "abc", bad}, "1:ok abc\n3:abc again\n", "qvgrep: " + bad + ": binary file matches\n", 0},
        // auto reads a CP932 file as CP932.
        {{autoRead, "-H", u8"会議", cp, u8}, cp + u8":会議\n" + u8 + u8":会議は明日\n" + u8 + u8":résumé 会議 😀\r\n", "", 0},
        {{"--encoding=latin1", "x", u8}, "", "", 2},
    };
    for (const auto& c : cases) {
        const Result r = RunQvGrep(c.args);
        std::string what;
        for (const std::string& a : c.args) what += " " + a;
        EXPECT_EQ(r.out, c.out) << what;
        if (c.code != 2) {
            EXPECT_EQ(r.err, c.err) << what;
        }
        EXPECT_EQ(r.code, c.code) << what;
    }
}

TEST(QvGrepUtf8Files, ManyCharactersWithoutCp932FormsStayApart)
{
    // 2,000 different Hangul syllables, 100 a line: more than there are stand-in codes.
    TempDir dir;
    std::string text;
    for (unsigned line = 0, cp = 0xAC00; line < 20; ++line) {
        for (unsigned k = 0; k < 100; ++k, ++cp)
            text += {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (cp & 0x3F))};
        text += "X\n";
    }
    TempDir::WriteFile(dir / "k.txt", text);
    EXPECT_EQ(RunQvGrep({"--encoding=utf8", "-E", "-c", "^.{100}X$", dir / "k.txt"}).out, "20\n");
    EXPECT_EQ(RunQvGrep({"--encoding=utf8", "-E", "-c", "^.{99}X$", dir / "k.txt"}).out, "0\n");
    EXPECT_EQ(RunQvGrep({"--encoding=utf8", "-n", "-b", "-o", "X", dir / "k.txt"}).out.substr(0, 16), "1:300:X\n2:602:X\n");
}

TEST(QvGrepSyntax, ExtendedIsTranslatedAndForeignConstructsAreRefused)
{
    TempTextFile file(Cp932("abbb 123\nＡＢ-4567\nfoo_bar baz\n"));
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string err;  // a part of the message
        int code;
    } cases[] = {
        {{"-E", "-o", "b{2}"}, "bb\n", "", 0},
        {{"-E", "-o", "[[:digit:]]{3,}"}, "123\n4567\n", "", 0},
        {{"-E", "-c", "\\w+_\\w+"}, "1\n", "", 0},
        {{"-E", "-o", "[[:upper:]]+"}, u8"ＡＢ\n", "", 0},
        {{"-E", "-i", "-o", "ａｂ"}, u8"ＡＢ\n", "", 0},
        {{"-E", "(a)\\1"}, "", "back-references (\\1) are not supported (position 4)", 2},
        {{"-E", "\\bfoo"}, "", "word boundaries (\\b) are not supported", 2},
        {{"-E", u8"あ[[=ab=]]"}, "", "invalid collation character [=ab=] (position 3)", 2},
        {{"--awk-regexp", "b{2}"}, "", "'{2}' is an interval", 2},
        {{"-X", "awk", u8"あい\\d"}, "", "(position 3); -E takes POSIX extended syntax", 2},
        {{"--awk-regexp", "[[:alpha:]]"}, "", "POSIX bracket class", 2},
        {{"-F", "b{2}"}, "", "", 1},
        {{"--awk-regexp", "-e", "zzz", "-e", "b\\{2"}, "", "", 1},
        {{"-G", "-o", "b\\{2\\}"}, "bb\n", "", 0},
        {{"-G", "-o", u8"Ｂ-[[:digit:]]\\+"}, u8"Ｂ-4567\n", "", 0},
        {{"-G", u8"あ\\(a\\)\\1"}, "", "back-references (\\1) are not supported (position 7)", 2},
        {{"-P", "b+"}, "", "qvgrep: -P (Perl syntax) is not supported; -E takes POSIX extended syntax", 2},
        {{"-F", "-G", "b"}, "", "qvgrep: conflicting matchers specified", 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(file.Path());
        const Result r = RunQvGrep(args);
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.code, c.code) << c.args.back() << r.err;
    }
}

TEST(QvGrepRecursive, ParallelSearchPrintsAsOneThreadDoes)
{
    // Files of different sizes, so that the workers finish out of order; errors and context
    // separators keep their places.
    TempDir dir;
    std::string big;
    for (int i = 0; i < 20000; ++i) big += i % 997 == 0 ? "hit " + std::to_string(i) + "\n" : "filler line\n";
    for (int i = 0; i < 40; ++i) {
        const std::string sub = "d" + std::to_string(i % 4);
        std::filesystem::create_directories(dir / sub);
        TempDir::WriteFile(dir / (sub + "/f" + std::to_string(i) + ".txt"), i % 5 == 0 ? big : "a\nhit " + std::to_string(i) + "\nb\n");
    }
    TempDir::WriteFile(dir / "d1/skip.log", "hit\n");
    const std::vector<std::vector<std::string>> runs = {
        {"-r", "-n", "hit"}, {"-r", "-C", "1", "hit"}, {"-r", "-c", "--include=*.txt", "hit"},
        {"-r", "-l", "hit"}, {"-r", "-L", "filler"}, {"-r", "-o", "-b", "hit [0-9]\\+"},
        {"-r", "-o", "-1", "--group-separator=##", "hit"},
    };
    for (const auto& run : runs) {
        std::vector<std::string> one = run, many = run;
        one.insert(one.begin(), {"-j", "1"});
        many.insert(many.begin(), {"-j", "4"});
        one.push_back(dir.Path());
        many.push_back(dir.Path());
        const Result a = RunQvGrep(one), b = RunQvGrep(many);
        EXPECT_EQ(a.out, b.out) << run.back();
        EXPECT_EQ(a.code, b.code) << run.back();
        EXPECT_FALSE(a.out.empty()) << run.back();
    }
    EXPECT_EQ(RunQvGrep({"-r", "-q", "-j", "4", "hit", std::string(dir.Path())}).code, 0);
}

TEST(QvGrepRecursive, LoopsOfSymbolicLinksAreListedOnce)
{
    // Under -R two links up from a directory would list it again at every depth (2^40 times
    // before the system's limit on links); each loop is named in a warning, as GNU grep names
    // it, and the run's status is that of the search. A link to a file is searched; a link that
    // leads nowhere is an error.
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir / "t/a/b");
    TempDir::WriteFile(dir / "t/a/b/x.txt", "hit\n");
    fs::create_directory_symlink("../..", dir / "t/a/b/up1");
    fs::create_directory_symlink("..", dir / "t/a/b/up2");
    fs::create_symlink("x.txt", dir / "t/a/b/y.txt");
    const std::string t = dir / "t";
    Result r = RunQvGrep({"-R", "-j", "2", "hit", t});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, t + "/a/b/x.txt:hit\n" + t + "/a/b/y.txt:hit\n");
    EXPECT_EQ(r.err, "qvgrep: " + t + "/a/b/up1: warning: recursive directory loop\nqvgrep: " + t +
                         "/a/b/up2: warning: recursive directory loop\n");
    r = RunQvGrep({"-R", "-s", "-j", "1", "hit", t});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    r = RunQvGrep({"-r", "hit", t});  // links are not followed
    EXPECT_EQ(r.out, t + "/a/b/x.txt:hit\n");
    EXPECT_EQ(r.err, "");
    fs::create_symlink("nowhere", dir / "t/a/dangling");
    r = RunQvGrep({"-R", "-c", "hit", t});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("qvgrep: " + t + "/a/dangling: No such file or directory\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, t + "/a/b/x.txt:1\n" + t + "/a/b/y.txt:1\n");
}

TEST(QvGrepBinary, AZeroByteEndsALineInABinaryFile)
{
    // As GNU grep, which counts so too; and a file of zero bytes without a line feed is
    // searched in pieces, not held whole.
    struct Case {
        std::vector<std::string> options;
        std::string text, out;
    } const cases[] = {
        {{"-c"}, std::string("a\0a\n", 4), "2\n"},
        {{"-c", "-v"}, std::string("x\0\0\0\na\n", 7), "4\n"},
        {{"-c", "-a"}, std::string("a\0a\n", 4), "1\n"},  // as text: one line
        {{"-c", "-n"}, std::string("a\na\0b\na\n", 8), "3\n"},
    };
    for (const Case& c : cases) {
        TempTextFile file(c.text);
        std::vector<std::string> args = c.options;
        args.push_back("a");
        args.push_back(file.Path());
        EXPECT_EQ(RunQvGrep(args).out, c.out) << c.options.back();
    }
    TempDir dir;
    const std::string sparse = dir / "sparse";
    TempDir::WriteFile(sparse, "");
    std::filesystem::resize_file(sparse, std::size_t{48} << 20);
    std::ofstream(sparse, std::ios::app | std::ios::binary) << "x\n";
    qv::grep_command::Options o;
    o.count = true;
    qv::grep_command::Pattern pattern;
    pattern.text = "x+";
    qv::grep_command::FileSearcher searcher(o, pattern, false);
    std::ostringstream out, err;
    searcher.Search(sparse, "sparse", false, false, out, err);
    EXPECT_EQ(out.str(), "1\n");
    EXPECT_LT(searcher.BufferBytes(), std::size_t{8} << 20);
}

// Replaces the thread starter of the search for the life of the object: the system gives
// `given` threads and then refuses, as it does past its limit.
class RefusedThreads {
public:
    explicit RefusedThreads(int given) : saved_(qv::grep_command::StartThread)
    {
        budget_ = given;
        qv::grep_command::StartThread = [](std::function<void()> body) {
            if (budget_-- <= 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(body));
        };
    }
    ~RefusedThreads() { qv::grep_command::StartThread = saved_; }
    RefusedThreads(const RefusedThreads&) = delete;
    RefusedThreads& operator=(const RefusedThreads&) = delete;

private:
    static inline int budget_ = 0;
    qv::grep_command::ThreadStarter saved_;
};

TEST(QvGrepRecursive, TheSearchGoesOnWithTheThreadsTheSystemGives)
{
    // None at all: the calling thread searches; some: they share the files. The output is
    // that of one thread either way.
    TempDir dir;
    for (int i = 0; i < 12; ++i)
        TempDir::WriteFile(dir / ("f" + std::to_string(i) + ".txt"), "a\nhit " + std::to_string(i) + "\nb\n");
    const std::vector<std::string> args = {"-r", "-n", "-C", "1", "hit", dir.Path()};
    std::vector<std::string> one = args;
    one.insert(one.begin(), {"-j", "1"});
    const Result expected = RunQvGrep(one);
    ASSERT_EQ(expected.code, 0);
    for (const int given : {0, 1, 3}) {
        const RefusedThreads refused(given);
        std::vector<std::string> many = args;
        many.insert(many.begin(), {"-j", "8"});
        const Result r = RunQvGrep(many);
        EXPECT_EQ(r.code, 0) << given;
        EXPECT_EQ(r.out, expected.out) << given;
        EXPECT_EQ(r.err, "") << given;
    }
}

TEST(QvGrepOutput, OutputThatCannotBeWrittenEndsTheRunWithAnError)
{
    // As GNU grep: the system's reason and status 2, whatever was selected; what was written
    // before is the start of the output, and nothing is written after the failure.
    TempDir dir;
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "hit " + std::to_string(i) + "\n";
    TempDir::WriteFile(dir / "f0.txt", lines);
    for (int i = 1; i < 12; ++i) TempDir::WriteFile(dir / ("f" + std::to_string(i) + ".txt"), lines.substr(0, 2000));
    const std::string f = dir / "f0.txt";
    struct Case {
        std::vector<std::string> args;
        std::size_t room;  // bytes written before the output refuses
    };
    const Case cases[] = {
        {{"hit", f}, 100},
        {{"hit", f}, 150000},  // past the first write of 64 KiB
        {{"-n", "-C", "1", "hit 1", f}, 50},
        {{"-o", "-b", "hit [0-9]\\+", f}, 70},
        {{"--line-buffered", "hit", f}, 30},
        {{"-c", "hit", f}, 0},
        {{"-l", "hit", f, f}, 0},
        {{"-r", "-j", "1", "hit", dir.Path()}, 1000},
        {{"-r", "-j", "4", "hit", dir.Path()}, 1000},
        {{"-r", "-j", "4", "-c", "hit", dir.Path()}, 10},
        {{"--line-buffered", "-r", "-j", "3", "hit", dir.Path()}, 1000},
        {{"--help"}, 0},
        {{"--version"}, 5},
    };
    for (const Case& c : cases) {
        const Result whole = RunQvGrep(c.args);
        ASSERT_GT(whole.out.size(), c.room);
        tools_test::FullOutput full(c.room);
        std::ostream out(&full);
        std::ostringstream err;
        const int code = RunGrepCommand(c.args, out, err);
        std::string what = "room " + std::to_string(c.room) + ":";
        for (const std::string& a : c.args) what += " " + a;
        EXPECT_EQ(code, 2) << what;
        EXPECT_EQ(err.str(), "qvgrep: write error: No space left on device\n") << what;
        EXPECT_EQ(full.Text(), whole.out.substr(0, c.room)) << what;
    }
}

TEST(QvGrepUsage, HelpVersionAndUsageErrors)
{
    EXPECT_EQ(RunQvGrep({"--help"}).code, 0);
    EXPECT_NE(RunQvGrep({"--help"}).out.find("--fuzzy"), std::string::npos);
    EXPECT_EQ(RunQvGrep({"--version"}).code, 0);
    EXPECT_EQ(RunQvGrep({"--no-such-option", "x"}).code, 2);
    EXPECT_EQ(RunQvGrep({}).code, 2);
    EXPECT_EQ(RunQvGrep({"--color=sometimes", "x"}).code, 2);
    const Result tooMany = RunQvGrep({"-j", std::to_string(qv::grep_command::kMaxThreads + 1), "x", "/dev/null"});
    EXPECT_EQ(tooMany.code, 2);
    EXPECT_EQ(tooMany.err.rfind("qvgrep: -j: at most " + std::to_string(qv::grep_command::kMaxThreads) + " threads\n", 0), 0u)
        << tooMany.err;
    EXPECT_NE(RunQvGrep({"--help"}).out.find("at most " + std::to_string(qv::grep_command::kMaxThreads)), std::string::npos);
}

TEST(QvGrepOptions, TheLastGivenOfOpposedOptionsWins)
{
    TempDir dir;
    const std::string a = dir / "a.txt", b = dir / "b.txt";
    TempDir::WriteFile(a, "hit\n");
    TempDir::WriteFile(b, "miss\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"-H", "-h", "hit", a, b}, "hit\n"},
        {{"-h", "-H", "hit", a}, a + ":hit\n"},
        {{"-hH", "hit", a}, a + ":hit\n"},
        {{"-l", "-L", "hit", a, b}, b + "\n"},
        {{"-L", "-l", "hit", a, b}, a + "\n"},
        {{"-L", "-m", "0", "hit", a, b}, a + "\n" + b + "\n"},
        {{"-r", "-d", "skip", "hit", dir.Path(), a}, a + ":hit\n"},
        {{"-d", "skip", "-r", "-h", "hit", dir.Path()}, "hit\n"},
        {{"-d", "recurse", "-l", "hit", dir.Path()}, a + "\n"},
        {{"-y", "HIT", a}, "hit\n"},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& arg : c.args) what += " " + arg;
        const Result r = RunQvGrep(c.args);
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, "") << what;
    }
    const Result read = RunQvGrep({"-d", "read", "hit", dir.Path()});
    EXPECT_EQ(read.code, 2);
    EXPECT_EQ(read.err, "qvgrep: " + dir.Path() + ": Is a directory\n");
    EXPECT_EQ(RunQvGrep({"-d", "look", "hit", a}).code, 2);
    const Result devices = RunQvGrep({"-D", "look", "hit", a});
    EXPECT_EQ(devices.code, 2);
    EXPECT_EQ(devices.err, "qvgrep: unknown devices method\n");
    EXPECT_EQ(RunQvGrep({"-D", "skip", "hit", "/dev/null", a}).out, a + ":hit\n");
    EXPECT_EQ(RunQvGrep({"-V"}).out, RunQvGrep({"--version"}).out);
}

TEST(QvGrepOptions, LongNamesCutShortAsGetoptTakesThem)
{
    TempDir dir;
    const std::string a = dir / "a.txt";
    TempDir::WriteFile(a, "one hit\ntwo\nthree hit\n");
    const std::string usage = "\nUsage: qvgrep [OPTIONS] PATTERN [FILE...]; --help for more.\n";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    };
    const Case cases[] = {
        {{"--cou", "hit", a}, 0, "2\n", ""},
        {{"--max=1", "hit", a}, 0, "one hit\n", ""},
        {{"--max", "1", "--line-n", "hit", a}, 0, "1:one hit\n", ""},
        {{"--inv", "-e", "--hit", "-e", "hit", a}, 0, "two\n", ""},
        {{"--colo=never", "--no-gr", "-C0", "two", a}, 0, "two\n", ""},
        {{"--", "--cou", a}, 1, "", ""},  // after "--", a pattern
        {{"--co", "hit", a}, 2, "", "qvgrep: option '--co' is ambiguous; possibilities: '--count' '--color' '--colour' '--context'" + usage},
        {{"--fil=x", a}, 2, "", "qvgrep: option '--fil=x' is ambiguous; possibilities: '--file' '--files-without-match' '--files-with-matches'" + usage},
        {{"--count=3", "hit", a}, 2, "", "qvgrep: option '--count' doesn't allow an argument" + usage},
        {{"--no-such", "hit", a}, 2, "", "qvgrep: unrecognized option '--no-such'" + usage},
        {{"-cQ", "hit", a}, 2, "", "qvgrep: invalid option -- 'Q'" + usage},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& arg : c.args) what += " " + arg;
        const Result r = RunQvGrep(c.args);
        EXPECT_EQ(r.code, c.code) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err) << what;
    }
}

TEST(QvGrepOptions, IncludeAndExcludeRulesAsGrepOrdersThem)
{
    TempDir dir;
    for (const char* name : {"a.txt", "b.log", "c.txt"}) TempDir::WriteFile(dir / name, "hit\n");
    TempDir::WriteFile(dir / "skip.lst", "b*\n\n  \n");
    std::filesystem::create_directories(dir / "sub");
    TempDir::WriteFile(dir / "sub/d.txt", "hit\n");
    struct Case {
        std::vector<std::string> rules;
        std::string listed;  // the names -r lists below dir (the names given on the command line alike)
    };
    const Case cases[] = {
        {{"--include=*.txt"}, "a.txt c.txt sub/d.txt"},
        {{"--include=*.txt", "--exclude=a*"}, "c.txt sub/d.txt"},          // the last rule that matches
        {{"--exclude=a*", "--include=*.txt"}, "a.txt b.log c.txt sub/d.txt"},  // none matches: not the first's kind
        {{"--include=a*", "--include=*.log"}, "a.txt b.log"},
        {{"--exclude-from=" + dir / "skip.lst"}, "a.txt c.txt sub/d.txt"},
        {{"--exclude-dir=sub/"}, "a.txt b.log c.txt"},
        {{"--exclude-dir=./sub"}, "a.txt b.log c.txt sub/d.txt"},  // matched whole below a directory
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.rules;
        args.insert(args.end(), {"-r", "-l", "hit", dir.Path()});
        std::string listed;
        std::istringstream out(RunQvGrep(args).out);
        for (std::string line; std::getline(out, line);)
            if (line.rfind(dir.Path() + "/", 0) == 0) listed += (listed.empty() ? "" : " ") + line.substr(dir.Path().size() + 1);
        EXPECT_EQ(listed, c.listed) << c.rules.front();
    }
    // On the command line a glob may also match a part after a slash; a directory named there is
    // matched by the name as given.
    EXPECT_EQ(RunQvGrep({"-l", "--exclude=*.log", "hit", dir / "a.txt", dir / "b.log"}).out, dir / "a.txt" + "\n");
    EXPECT_EQ(RunQvGrep({"-l", "--include=b*", "hit", dir / "a.txt", dir / "b.log"}).out, dir / "b.log" + "\n");
    EXPECT_EQ(RunQvGrep({"-r", "-l", "--exclude-dir=sub", "hit", dir / "sub"}).out, "");
    EXPECT_EQ(RunQvGrep({"-r", "-l", "--exclude-dir=sub", "hit", dir / "sub/"}).out, dir / "sub/d.txt" + "\n");
    const Result missing = RunQvGrep({"--exclude-from=" + dir / "none.lst", "hit", dir / "a.txt"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err, "qvgrep: " + dir / "none.lst" + ": No such file or directory\n");
}

TEST(QvGrepOptions, NoPatternAtAllSelectsNothing)
{
    TempDir dir;
    const std::string a = dir / "a.txt", none = dir / "none.txt";
    TempDir::WriteFile(a, "one\ntwo\n");
    // As grep: no file is even opened.
    const Result nothing = RunQvGrep({"-f", "/dev/null", none});
    EXPECT_EQ(nothing.code, 1);
    EXPECT_EQ(nothing.err, "");
    EXPECT_EQ(RunQvGrep({"-c", "-f", "/dev/null", a}).out, "");
    EXPECT_EQ(RunQvGrep({"-L", "-f", "/dev/null", a}).out, a + "\n");
    EXPECT_EQ(RunQvGrep({"-v", "-x", "-f", "/dev/null", a}).out, "one\ntwo\n");
    EXPECT_EQ(RunQvGrep({"-v", "-f", "/dev/null", none}).code, 2);
}

TEST(QvGrepAnyLineEnd, LinesEndAtCrLfOrCrLf)
{
    TempDir dir;
    const std::string mac = dir / "mac.txt";
    TempDir::WriteFile(mac, std::string("one abc\rtwo\r\nthree abc\r\rfive\0x abc\nsix abc\r", 43));
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"-n", "-b", "abc"}, "1:0:one abc\n3:13:three abc\n5:24:five x abc\n6:35:six abc\n"},
        {{"-c", ""}, "6\n"},
        {{"-x", "two"}, "two\n"},
        {{"-n", "-x", ""}, "4:\n"},
        {{"-o", "-b", "abc$"}, "4:abc\n19:abc\n31:abc\n39:abc\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--any-line-end"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(mac);
        EXPECT_EQ(RunQvGrep(args).out, c.out) << c.args.front();
    }
    // Without it, as grep: lines end at LF only.
    EXPECT_EQ(RunQvGrep({"-a", "-c", "", mac}).out, "3\n");
    // A CR LF split between two reads is one line end: after one byte, or two, every CR LF
    // of the rest starts at an odd, or an even, offset, and some read ends between its bytes.
    for (const std::string head : {"a", "ab"}) {
        std::string text = head;
        for (int i = 0; i < 1500000; ++i) text += "\r\n";
        TempDir::WriteFile(dir / "crlf.txt", text);
        EXPECT_EQ(RunQvGrep({"--any-line-end", "-c", "-x", "", dir / "crlf.txt"}).out, "1499999\n") << head;
    }
}

TEST(QvGrepStandardInput, MaxCountLeavesTheInputAfterTheLastSelectedLine)
{
    // As grep: the next reader of a file on standard input goes on after -m's last selected
    // line, whatever context was printed after it; -l and -q leave it where reading stopped.
    TempDir dir;
    const std::string file = dir / "in.txt";
    TempDir::WriteFile(file, "yes1\nno2\nyes3\nno4\nyes5\n");
    struct Case {
        std::vector<std::string> args;
        off_t from;        // where standard input stands when the search starts
        std::string out;   // what it prints, then "|" and the input left
    };
    const Case cases[] = {
        {{"-m", "1", "yes"}, 0, "yes1\n|no2\nyes3\nno4\nyes5\n"},
        {{"-m", "2", "-A", "1", "yes"}, 0, "yes1\nno2\nyes3\nno4\n|no4\nyes5\n"},
        {{"-m", "1", "-c", "yes"}, 0, "1\n|no2\nyes3\nno4\nyes5\n"},
        {{"-m", "1", "-v", "yes"}, 0, "no2\n|yes3\nno4\nyes5\n"},
        {{"-m", "1", "-n", "-b", "yes"}, 5, "2:4:yes3\n|no4\nyes5\n"},  // from where it stands
        {{"-m", "1", "-l", "yes"}, 0, "(standard input)\n|"},
        {{"-m", "9", "yes"}, 0, "yes1\nyes3\nyes5\n|"},
    };
    for (const Case& c : cases) {
        const tools_test::ChildResult r = tools_test::RunInChild(
            [&] {
                const int fd = ::open(file.c_str(), O_RDONLY);
                return fd >= 0 && ::dup2(fd, 0) == 0 && ::lseek(0, c.from, SEEK_SET) == c.from;
            },
            [&](std::string& out, std::string& err) {
                const Result grep = RunQvGrep(c.args);
                out = grep.out + "|";
                char buf[256];
                for (ssize_t n; (n = ::read(0, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
                err = grep.err;
                return grep.code;
            });
        ASSERT_TRUE(r.ran);
        EXPECT_EQ(r.out, c.out) << c.args[1] << " " << c.args[2];
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace

namespace {

// Patterns read as GNU grep reads them: runs of qvgrep --raw over a small CP932 text.
struct PatternCase {
    std::vector<std::string> args;
    std::string text;  // CP932
    std::string out;
    int code;
    std::string err = "";  // a part of the message
};

void ExpectPatternCases(const std::vector<PatternCase>& cases)
{
    for (const PatternCase& c : cases) {
        TempTextFile file(c.text);
        std::vector<std::string> args = {"--raw"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(file.Path());
        const Result r = RunQvGrep(args);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.code, c.code) << shown << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << shown << r.err;
    }
}

}  // namespace

TEST(QvGrepPatterns, BasicSyntaxIsTheDefaultAndTheEnginesIsChosenByName)
{
    const std::string notes = "an Error\n11\n1+1=2\n" + Cp932("注意\n(注)\n") + "C++\n";
    ExpectPatternCases({
        {{"error\\|Error"}, notes, "an Error\n", 0},
        {{"1+1"}, notes, "1+1=2\n", 0},
        {{Cp932("(注)")}, notes, Cp932("(注)\n"), 0},
        {{"C++"}, notes, "C++\n", 0},
        {{"-i", "ERROR\\|c+"}, notes, "an Error\nC++\n", 0},
        {{"--fuzzy", Cp932("ｃ＋\\{2\\}")}, notes, "C++\n", 0},
        {{"--awk-regexp", "1+1"}, notes, "11\n", 0},
        {{"-X", "awk", Cp932("\\(注\\)|E")}, notes, "an Error\n" + Cp932("(注)\n"), 0},
        {{"-X", "egrep", "1{2}"}, notes, "11\n", 0},
        {{"-X", "fgrep", "1+1"}, notes, "1+1=2\n", 0},
        {{"-X", "grep", "1\\{2\\}"}, notes, "11\n", 0},
        {{"-X", "perl", "1"}, notes, "", 2, "qvgrep: invalid matcher perl\n"},
        {{"-X", "awk", "-G", "1"}, notes, "", 2, "qvgrep: conflicting matchers specified\n"},
        {{"--awk-regexp", "-F", "1"}, notes, "", 2, "qvgrep: conflicting matchers specified\n"},
        {{"-X", "egrep", "-E", "1"}, notes, "11\n1+1=2\n", 0},
    });
}

TEST(QvGrepPatterns, NoClassMatchesTheLineEnd)
{
    const std::string text = "ab\ncd\n";
    ExpectPatternCases({
        {{"-E", "-c", "[[:space:]]"}, text, "0\n", 1},
        {{"-c", "\\s"}, text, "0\n", 1},
        {{"-E", "-c", "[[:cntrl:]]"}, text, "0\n", 1},
        {{"-E", "-c", "[\x01-\x7f]{3}"}, text, "0\n", 1},
        {{"-E", "-c", "b[^a]"}, text, "0\n", 1},
        {{"-E", "-c", "b\\S"}, text, "0\n", 1},
        {{"-E", "-c", "b\\W"}, text, "0\n", 1},
        {{"-E", "-c", "b[^[:print:]]"}, text, "0\n", 1},
        {{"-E", "-c", "b[[:space:]]*$"}, text, "1\n", 0},
        {{"-E", "-o", "[\x01-\x7f]+"}, "a\tb\n", "a\tb\n", 0},
    });
}

TEST(QvGrepPatterns, ATrailByteIsNeverAnAsciiCharacter)
{
    // ソ is 0x83 0x5C: its trail byte is a backslash.
    const std::string text = Cp932("ソc\n");
    ExpectPatternCases({
        {{"-F", "-i", "-c", "\\c"}, text, "0\n", 1},
        {{"-F", "-i", "-x", "-c", "\\c"}, text, "0\n", 1},
        {{"-i", "-c", "\\\\c"}, text, "0\n", 1},
        {{"-E", "-i", "-w", "-c", "\\\\C"}, text, "0\n", 1},
        {{"-G", "-i", "-c", "[\\\\]C"}, text, "0\n", 1},
        {{"--fuzzy", "-F", "-i", "-c", "\\c"}, text, "0\n", 1},
        {{"-F", "-i", "\\C"}, "x\\c\n", "x\\c\n", 0},
        {{"-i", Cp932("ソC")}, text, text, 0},
    });
}

TEST(QvGrepPatterns, AnEmptyMatchSelectsTheLine)
{
    const std::string text = "abc\n\naxxb\n";
    ExpectPatternCases({
        {{"-c", "x*"}, text, "3\n", 0},
        {{"-c", ".*"}, text, "3\n", 0},
        {{"-c", "a\\|"}, text, "3\n", 0},
        {{"-E", "-c", "()"}, text, "3\n", 0},
        {{"-c", "\\(\\)"}, text, "3\n", 0},
        {{"-c", "-v", "x*"}, text, "0\n", 1},
        {{"-o", "x*"}, text, "xx\n", 0},
        {{"-x", "-c", "x*"}, text, "1\n", 0},
        // An empty pattern among others: every line, the others' matches shown, all checked.
        {{"-o", "-e", "", "-e", "b"}, text, "b\nb\n", 0},
        {{"-c", "-e", "zzz", "-e", ""}, text, "3\n", 0},
        {{"-E", "-e", "a(", "-e", ""}, text, "", 2},
    });
}

TEST(QvGrepPatterns, AnchorsHoldUnderWholeLineAndWordMatching)
{
    const std::string text = "ab\nab cd\nb\n";
    ExpectPatternCases({
        {{"-x", "^ab"}, text, "ab\n", 0},
        {{"-x", "ab$"}, text, "ab\n", 0},
        {{"-x", "^ab$"}, text, "ab\n", 0},
        {{"-w", "^ab"}, text, "ab\nab cd\n", 0},
        {{"-w", "cd$"}, text, "ab cd\n", 0},
        {{"-w", "^cd"}, text, "", 1},
        {{"-E", "-x", "^a|b$"}, text, "b\n", 0},
        {{"-E", "-x", "(^ab|cd) ?(cd$)?"}, text, "ab\nab cd\n", 0},
        {{"-E", "-w", "-o", "^ab|cd$"}, text, "ab\nab\ncd\n", 0},
        {{"-E", "-x", "a^b"}, text, "", 1},
        {{"-E", "-x", "(^a)?b"}, text, "ab\nb\n", 0},
    });
}

TEST(QvGrepPatterns, BracesAndParenthesesAsGrepReadsThem)
{
    const std::string text = "a)\na{\n{1\n{1}\naab\n";
    ExpectPatternCases({
        {{"-E", ")"}, text, "a)\n", 0},
        {{"-E", "a)"}, text, "a)\n", 0},
        {{"-E", "a{"}, text, "a{\n", 0},
        {{"-E", "{1"}, text, "{1\n{1}\n", 0},
        {{"-E", "-o", "a{,2}b"}, text, "aab\n", 0},
        {{"-o", "a\\{,2\\}b"}, text, "aab\n", 0},
        {{"\\{1\\}"}, text, "{1}\n", 0},
        {{"a\\{"}, text, "", 2, "unmatched \\{"},
        {{"a\\{1"}, text, "", 2, "unmatched \\{"},
        {{"a\\{x\\}"}, text, "", 2, "invalid content of \\{\\}"},
        {{"a\\)"}, text, "", 2, "unmatched )"},
    });
}

TEST(QvGrepPatterns, PosixAnchorsRepetitionsAndBracketElements)
{
    const std::string text = "b\na^b\nab\n-\n:\n";
    ExpectPatternCases({
        {{"-E", "a^b"}, text, "", 1},
        {{"-E", "-c", "a$b|x*^b"}, text, "1\n", 0},
        {{"-E", "-x", "a*(^b$)c*"}, text, "b\n", 0},
        {{"-w", "a*\\(^b$\\)c*"}, text, "b\n", 0},
        {{"-E", "-o", "a+*b"}, text, "b\nb\nab\n", 0},
        {{"-E", "-c", "*a"}, text, "2\n", 0},
        {{"-E", "a{}"}, text, "", 2, "invalid content of {} (position 2)"},
        {{"[[.-.][=:=]]"}, text, "-\n:\n", 0},
        {{"[[.ab.]]"}, text, "", 2, "invalid collation character [.ab.] (position 2)"},
    });
    // A class without its outer brackets is refused in grep's words, with no position.
    const Result r = RunQvGrep({"--raw", "-e", "x", "-e", "[:space:]", "-"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "qvgrep: character class syntax is [[:space:]], not [:space:]\n");
}

TEST(QvGrepPatterns, AZeroByteInAPatternFileDoesNotEndThePattern)
{
    // The engine would end the pattern at the zero byte ("b" alone, or the empty pattern).
    TempTextFile one(std::string("b\0c\n", 4), "zero.pat");
    TempTextFile lone(std::string("\0\n", 2), "lone.pat");
    const std::string text = "abc\nb c\nbc\n";
    for (const char* syntax : {"-G", "-E", "-F", "--awk-regexp"}) {
        ExpectPatternCases({
            {{syntax, "-c", "-f", one.Path()}, text, "0\n", 1},
            {{syntax, "-i", "-c", "-f", one.Path()}, text, "0\n", 1},
            {{syntax, "-c", "-f", lone.Path()}, text, "0\n", 1},
            {{syntax, "-x", "-c", "-f", lone.Path()}, text, "0\n", 1},
            {{syntax, "-c", "-e", "zzz", "-f", lone.Path(), "-e", "bc"}, text, "2\n", 0},
        });
    }
}

// The characters Linux input methods type where CP932 has a character of the same look
// (〜 U+301C for 81 60, which reads back as ～ U+FF5E) find that character.
TEST(QvGrepOneWayChars, ACharacterTypedOnLinuxFindsItsCp932Form)
{
    TempTextFile file(std::string("10\x81\x60" "12\n") + "a\x81\x7C" "b\n" + "a\x81\x5C" "b\n" + "a\x81\x61" "b\n" +
                      "\x81\x91" "1\n" + "\x81\x92" "2\n" + "\x81\xCA" "p\n");
    const struct {
        const char* typed;
        const char* out;
    } cases[] = {
        {"10〜12", "1:10～12\n"}, {"10～12", "1:10～12\n"}, {"a−b", "2:a－b\n"}, {"a—b", "3:a―b\n"},
        {"a‖b", "4:a∥b\n"},       {"¢1", "5:￠1\n"},         {"£2", "6:￡2\n"},   {"¬p", "7:￢p\n"},
    };
    for (const auto& c : cases) {
        for (const char* syntax : {"-G", "-F"}) {
            const Result r = RunQvGrep({syntax, "-n", c.typed, file.Path()});
            EXPECT_EQ(r.code, 0) << c.typed << " " << syntax << ": " << r.err;
            EXPECT_EQ(r.out, c.out) << c.typed << " " << syntax;
        }
    }
}

// Messages in the locale's language: English without a Japanese locale, Japanese with one,
// UTF-8 either way (--raw included), positions in characters typed.
TEST(QvGrepLanguage, MessagesFollowTheLocale)
{
    TempTextFile file(std::string("abc\nx\0y\n", 8));
    const std::string missing = file.Path() + ".missing";
    const struct {
        std::vector<std::string> args;
        const char* english;
        const char* japanese;
    } cases[] = {
        {{"-E", "ab("}, "qvgrep: unmatched ( (position 4)\n", u8"qvgrep: 右(閉じ)括弧が必要です（4 文字目）\n"},
        {{"--raw", "-E", "ab("}, "qvgrep: unmatched ( (position 4)\n", u8"qvgrep: 右(閉じ)括弧が必要です（4 文字目）\n"},
        {{"-E", "-e", "a", "-e", u8"会議("},
         "qvgrep: unmatched ( (position 4 of pattern 2)\n",
         u8"qvgrep: 右(閉じ)括弧が必要です（パターン 2 の 4 文字目）\n"},
        {{"--bogus", "a"},
         "qvgrep: unrecognized option '--bogus'\nUsage: qvgrep [OPTIONS] PATTERN [FILE...]; --help for more.\n",
         u8"qvgrep: 認識できないオプションです '--bogus'\n使い方: qvgrep [オプション] パターン [ファイル...]（詳しくは --help）\n"},
        {{"-E", "-F", "a"}, "qvgrep: conflicting matchers specified\n", u8"qvgrep: マッチャーの指定が矛盾しています\n"},
        {{"y"}, nullptr, nullptr},  // binary file matches: checked below with the file's name
    };
    for (const bool japanese : {false, true}) {
        tools_test::LocaleEnv env(japanese ? "ja_JP.UTF-8" : "");
        for (const auto& c : cases) {
            std::vector<std::string> args = c.args;
            args.push_back(file.Path());
            const Result r = RunQvGrep(args);
            const std::string expected =
                c.english != nullptr ? (japanese ? c.japanese : c.english)
                                     : "qvgrep: " + file.Path() + (japanese ? u8": バイナリファイルが一致しました\n"
                                                                             : ": binary file matches\n");
            EXPECT_EQ(r.err, expected) << japanese << " " << args.front();
        }
        // A file that cannot be opened: the C library's text (English without a Japanese locale).
        const Result r = RunQvGrep({"a", missing});
        EXPECT_EQ(r.code, 2);
        if (!japanese) EXPECT_EQ(r.err, "qvgrep: " + missing + ": No such file or directory\n");
        else EXPECT_EQ(r.err.rfind("qvgrep: " + missing + ": ", 0), 0u) << r.err;
    }
}

TEST(QvGrepZeroBytes, AFileTurnsBinaryWithTheBlockThatHoldsItsFirstZeroByte)
{
    // Lines of 11 bytes; a zero byte put over a line's first byte. The blocks are 100 KiB from
    // the file's start; the second case's block begins inside the first megabyte read.
    constexpr std::size_t kBlock = 102400, kLine = 11;
    for (const std::size_t zeroAt : {(5 * kBlock / kLine + 3) * kLine, 1100000 / kLine * kLine}) {
        std::string text, expected;
        const std::size_t blockStart = zeroAt / kBlock * kBlock;
        for (std::size_t at = 0; at < 1300000; at += kLine) {
            char line[16];
            std::snprintf(line, sizeof line, "hit %06zu\n", at / kLine);
            text += line;
            if (at + kLine <= blockStart) expected += line;
        }
        text[zeroAt] = '\0';
        TempTextFile file(text);
        const Result r = RunQvGrep({"--raw", "hit", file.Path()});
        EXPECT_EQ(r.code, 0) << zeroAt;
        EXPECT_TRUE(r.out == expected) << zeroAt << ": " << r.out.size() << " bytes printed, " << expected.size()
                                       << " expected";
        EXPECT_NE(r.err.find("binary file matches"), std::string::npos) << zeroAt;
        // Read as text, every line is printed, the zero byte in its place.
        EXPECT_EQ(RunQvGrep({"--raw", "-a", "-c", "hit", file.Path()}).out, "118181\n") << zeroAt;
    }
}
