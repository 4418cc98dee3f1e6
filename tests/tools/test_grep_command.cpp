// qvgrep as a command: options, output forms, exit codes and messages.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "regexp/temp_text_file.h"
#include "grep_command.h"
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
        {{"-H", "-n", "なし$", a}, a + ":2:オプションなし\n", 0},
        {{"-l", "ファイル", a, b}, a + "\n", 0},
        {{"-L", "ファイル", a, b}, b + "\n", 0},
        {{"-L", "[a-c]+|設定", a, b}, "", 1},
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
    EXPECT_EQ(r.out, Cp932("オプションなし\n"));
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
    const Result r = RunQvGrep({"ab(c", aPath_});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("右(閉じ)括弧が必要です"), std::string::npos) << r.err;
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

TEST(QvGrepUsage, HelpVersionAndUsageErrors)
{
    EXPECT_EQ(RunQvGrep({"--help"}).code, 0);
    EXPECT_NE(RunQvGrep({"--help"}).out.find("--fuzzy"), std::string::npos);
    EXPECT_EQ(RunQvGrep({"--version"}).code, 0);
    EXPECT_EQ(RunQvGrep({"--no-such-option", "x"}).code, 2);
    EXPECT_EQ(RunQvGrep({}).code, 2);
    EXPECT_EQ(RunQvGrep({"--color=sometimes", "x"}).code, 2);
}

}  // namespace
