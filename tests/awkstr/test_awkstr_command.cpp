// The awkstr command: human and hex output of every operation, standard input line by line,
// exit codes, and bad input (a bad expression, odd hex, a lone lead byte, a missing argument).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "awkstr_command.h"
#include "text_convert.h"
#include "tools/child_run.h"
#include "tools/full_output.h"

namespace {

struct Result {
    int code;
    std::string out, err;
};

Result Awkstr(const std::vector<std::string>& args, const std::string& input = "")
{
    std::istringstream in(input);
    std::ostringstream out, err;
    const int code = RunAwkstr(args, in, out, err);
    return {code, out.str(), err.str()};
}

TEST(AwkstrCommand, HumanOutput)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
    } cases[] = {
        {{"match", "b+", "abbc"}, 0, "2 2\n"},
        {{"match", "b+", "xyz"}, 1, "0 0\n"},
        {{"match", u8"会議", u8"明日の会議"}, 0, "7 4\n"},  // CP932 byte positions
        {{"match", "c$", "abc\r\n"}, 0, "3 1\n"},
        {{"--lf", "match", "c$", "abc\r\n"}, 1, "0 0\n"},
        {{"--fuzzy", "match", u8"が", u8"ｶﾞ"}, 0, "1 2\n"},
        {{"match", u8"が", u8"ｶﾞ"}, 1, "0 0\n"},
        {{"sub", "b", "[&]", "abcb"}, 0, "a[b]cb\n"},
        {{"gsub", u8"会議", u8"打合せ", u8"会議と会議室"}, 0, u8"打合せと打合せ室\n"},
        {{"gsub", "z", "-", "abc"}, 1, "abc\n"},
        {{"split", ",", "a,b,"}, 0, "a\nb\n\n"},
        {{"escape", "a\\tb\\x41"}, 0, "a\tbA\n"},
        {{"match", "a", ""}, 1, "0 0\n"},  // an empty TEXT is a text, not standard input
    };
    for (const Case& c : cases) {
        const Result r = Awkstr(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[c.args.size() - 2] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[c.args.size() - 2];
    }
}

TEST(AwkstrCommand, EveryLineOfStandardInput)
{
    Result r = Awkstr({"gsub", u8"会議", "[&]"}, u8"会議です\n無関係\nソ表の会議\r\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, u8"[会議]です\n無関係\nソ表の[会議]\r\n");  // CR LF kept as it came
    r = Awkstr({"match", "x"}, "a\nbx\n");
    EXPECT_EQ(r.out, "0 0\n2 1\n");
    EXPECT_EQ(r.code, 0);
    r = Awkstr({"--raw", "gsub", "\x83\x5C", "-"}, "\x83\x5C\\\x83\x5C\n");  // ソ, a backslash, ソ
    EXPECT_EQ(r.out, "-\\-\n");
}

TEST(AwkstrCommand, HexOutput)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
    } cases[] = {
        {{"--hex", "match", "622B", "61626263"}, 0, "2 2\n"},
        {{"--hex", "match", "622B", "-"}, 1, "0 0\n"},
        {{"--hex", "sub", "62", "5B265D", "616263"}, 0, "615B625D63 1\n"},
        {{"--hex", "sub", "7A", "2D", "616263"}, 1, "616263 0\n"},
        {{"--hex", "gsub", "782A", "2D", "616263"}, 0, "2D612D622D63 3\n"},
        {{"--hex", "gsub", "61", "-", "61"}, 0, "- 1\n"},
        {{"--hex", "split", "2C", "612C2C62"}, 0, "3\n61\n-\n62\n"},
        {{"--hex", "split", "2C", "-"}, 0, "0\n"},
        {{"--hex", "escape", "5C6E815C"}, 0, "0A815C\n"},
        {{"--hex", "match", "5C5C", "835C"}, 1, "0 0\n"},  // ソ holds no backslash
        // Engine errors: 1-based position and the CP932 message bytes.
        {{"--hex", "match", "2861", "61"}, 2, "ERROR 3 " "8945" "2895C2" "82B629" "8A878CCA" "82AA954B977682C582B7" "\n"},
        {{"--hex", "escape", "6181"}, 2, "ERROR 2 957390B382C88251836F8343836795B68E9A8352815B836882C582B78142\n"},
    };
    for (const Case& c : cases) {
        const Result r = Awkstr(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[2] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[2];
    }
}

TEST(AwkstrCommand, BadInput)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"match", "(ab", "x"}, u8"右(閉じ)括弧が必要です (position 4)"},
        {{"match", u8"あい(", "x"}, u8"右(閉じ)括弧が必要です (position 4)"},  // in characters typed
        {{"--hex", "match", "6", "61"}, "PATTERN is not a hex byte string"},
        {{"--hex", "match", "6G", "61"}, "PATTERN is not a hex byte string"},
        {{"--hex", "match", "61"}, "--hex needs TEXT"},
        {{"match"}, "PATTERN is required"},
        {{"sub", "a"}, "REPL is required"},
        {{"frobnicate", "a"}, ""},
        {{}, "subcommand"},
        {{"--synonyms", "/nonexistent/dic.txt", "match", "a", "a"}, "dic.txt"},
        {{"sub", "b", "x\\", "abc"}, u8"の次には文字が必要です"},
    };
    for (const Case& c : cases) {
        const Result r = Awkstr(c.args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // A lone lead byte: an error in an expression or a text to decode; in a text to search,
    // a character of its own that swallows nothing after it.
    EXPECT_EQ(Awkstr({"--raw", "match", "\x81", "a\x81"}).code, 2);
    EXPECT_EQ(Awkstr({"--raw", "escape", "a\x81"}).code, 2);
    EXPECT_EQ(Awkstr({"--raw", "match", "[^a]", "a\x81"}).out, "2 1\n");
    EXPECT_EQ(Awkstr({"--raw", "match", "a", "\x81" "a"}).out, "0 0\n");  // 0x81 0x61 is one character
}

TEST(AwkstrCommand, RefusesOtherSyntaxesConstructs)
{
    // What \d, [[:alpha:]] or {2} mean elsewhere would be plain characters here: an error that
    // says so, its position in the characters typed, before any text is read.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"match", "a\\w", "aw"}, "awkstr: '\\w' is not supported in this syntax (it would match a plain 'w') (position 2)"},
        {{"gsub", u8"税\\d+", "X", u8"税8"}, "'\\d' is not supported in this syntax (it would match a plain 'd') (position 2)"},
        {{"sub", "\\s", "-", "a b"}, "'\\s' is not supported"},
        {{"split", "\\b"}, "'\\b' is not supported in this syntax (it would match a backspace) (position 1)"},
        {{"match", u8"見出し[[:alpha:]]", "x"}, "'[:alpha:]' is a POSIX bracket class, which this syntax would take as plain characters (position 5)"},
        {{"gsub", "a{2}", "X", "aa"}, "'{2}' is an interval, which this syntax would take as plain characters (write \\{ for a brace) (position 2)"},
        {{"match", "[0-9]{1,3}", "12"}, "'{1,3}' is an interval"},
    };
    for (const auto& c : refused) {
        const Result r = Awkstr(c.args, "line\n");
        EXPECT_EQ(r.code, 2) << c.args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("awkstr: ", 0), 0u) << r.err;
    }
    // The engine's own escapes and a quoted brace stay as they were; --hex hands the bytes over.
    EXPECT_EQ(Awkstr({"match", "a\\{2}", "xa{2}"}).out, "2 4\n");
    EXPECT_EQ(Awkstr({"match", "{2}", "x{2}"}).out, "2 3\n");  // nothing to repeat: plain braces
    EXPECT_EQ(Awkstr({"match", "\\t\\x41", "x\tA"}).out, "2 2\n");
    EXPECT_EQ(Awkstr({"--hex", "match", "5C64", "64"}).out, "1 1\n");  // \d: a plain d
}

TEST(AwkstrCommand, TextOutsideCp932PassesThroughUnchanged)
{
    // UTF-8 text: what CP932 has no form for, and bytes that are not UTF-8, come out as they
    // went in, whether near a match or not; '.' takes each as one character.
    const struct {
        std::vector<std::string> args;
        std::string input, out;
    } cases[] = {
        {{"gsub", "zz", "X"}, u8"café\n", u8"café\n"},
        {{"gsub", "a", "A"}, u8"café 😀 ¥ x\n", u8"cAfé 😀 ¥ x\n"},
        {{"gsub", ".", "<&>"}, u8"é😀\n", u8"<é><😀>\n"},
        {{"gsub", "[^a]", "-"}, u8"aé\n", "a-\n"},
        {{"sub", u8"会", u8"[&é]"}, u8"会議\n", u8"[会é]議\n"},
        {{"gsub", "b", "B"}, "a\xFF\xE4\xBC" "b\r\n", "a\xFF\xE4\xBC" "B\r\n"},
        {{"split", " "}, u8"é ¥\n", u8"é\n¥\n"},
        {{"gsub", "x", "y", u8"x¥x"}, "", u8"y¥y\n"},
    };
    for (const auto& c : cases) {
        const Result r = Awkstr(c.args, c.input);
        EXPECT_EQ(r.out, c.out) << c.input;
        EXPECT_EQ(r.err, "");
    }
    // A pattern must be CP932 exactly: é is an error that names it, never a search for ﾃｩ.
    const struct {
        std::string pattern, err;
    } refused[] = {
        {u8"café", u8"'é' (U+00E9) at character 4 has no CP932 form"},
        {u8"😀", "(U+1F600)"},
        {u8"¥", "(U+00A5)"},
        {"a\xC3", "not valid UTF-8 (byte 0xC3 at character 2)"},
    };
    for (const auto& c : refused) {
        const Result r = Awkstr({"gsub", c.pattern, "X"}, u8"café ﾃｩ\n");
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // Engine messages are UTF-8 on the terminal whatever --raw says of the text.
    const Result raw = Awkstr({"--raw", "match", "(ab", "x"});
    EXPECT_NE(raw.err.find(u8"右(閉じ)括弧が必要です"), std::string::npos) << raw.err;
}

TEST(AwkstrCommand, LongLinesOfStandardInput)
{
    // Read and converted in pieces: characters (and broken sequences) cut by a piece's end
    // convert as they would whole, and a line past the first 32 MB piece is assembled whole.
    std::string line;
    for (int i = 0; i < 70000; ++i) line += i % 2 == 0 ? u8"会" : "a";
    const std::string brokenAtPieceEnd = std::string(65533, 'a') + "\xE4\xBC" + "Z\xE4" + "\xBC\x9A";
    const std::string input = line + "Z\n" + brokenAtPieceEnd + "\n";
    Result r = Awkstr({"sub", "^", ""}, input);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, line + "Z\n" + brokenAtPieceEnd + "\n");  // bytes that are not UTF-8 come out as they went in
    r = Awkstr({"match", "Z"}, input);
    // Positions count CP932 bytes; each byte that is not UTF-8 stands as one two-byte character.
    EXPECT_EQ(r.out, std::to_string(35000 * 3 + 1) + " 1\n65538 1\n");
    const std::string huge = std::string((std::size_t{32} << 20) + 1000, 'a') + "b";
    r = Awkstr({"--raw", "match", "ab"}, huge + "\n" + huge);
    EXPECT_EQ(r.out, std::to_string(huge.size() - 1) + " 2\n" + std::to_string(huge.size() - 1) + " 2\n");
}

TEST(AwkstrCommand, OutOfMemoryIsAnErrorNotNoMatch)
{
    if (tools_test::kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so RLIMIT_AS cannot be used; "
                        "bench/out_of_memory.sh checks the release build";
    for (const char* op : {"match", "gsub"}) {
        std::istringstream in("short x\n" + std::string(std::size_t{96} << 20, 'x') + "\n");
        const std::vector<std::string> args = op == std::string("match") ? std::vector<std::string>{"--raw", op, "x"}
                                                                         : std::vector<std::string>{"--raw", op, "x", "y"};
        const tools_test::ChildResult r = tools_test::RunInChild(
            [] { return tools_test::LimitAddressSpace(std::size_t{48} << 20); },
            [&](std::string& out, std::string& err) {
                std::ostringstream o, e;
                const int code = RunAwkstr(args, in, o, e);
                out = o.str();
                err = e.str();
                return code;
            });
        ASSERT_TRUE(r.ran) << op;
        EXPECT_EQ(r.code, 2) << op;
        EXPECT_NE(r.err.find("awkstr: line 2 of standard input does not fit in memory"), std::string::npos) << r.err;
    }
}

TEST(AwkstrCommand, OutputThatCannotBeWrittenIsAnError)
{
    // As sed and grep: the system's reason and status 2, whatever matched; what was written
    // before is the start of the output.
    std::string lines;
    for (int i = 0; i < 3000; ++i) lines += "a,b " + std::to_string(i) + "\n";
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::size_t room;  // bytes written before the output refuses
    };
    const Case cases[] = {
        {{"gsub", "b", "x"}, lines, 10},
        {{"gsub", "b", "x"}, lines, 20000},
        {{"sub", "b", "x"}, lines, 0},
        {{"match", "b"}, lines, 5},
        {{"split", ","}, lines, 7},
        {{"escape"}, lines, 3},
        {{"gsub", "a", "b", "aaa"}, "", 1},
        {{"--hex", "sub", "61", "62", "616161"}, "", 2},
        {{"--hex", "split", "2C", "612C62"}, "", 2},
        {{"--help"}, "", 0},
    };
    for (const Case& c : cases) {
        const Result whole = Awkstr(c.args, c.input);
        ASSERT_GT(whole.out.size(), c.room);
        std::istringstream in(c.input);
        tools_test::FullOutput full(c.room);
        std::ostream out(&full);
        std::ostringstream err;
        const int code = RunAwkstr(c.args, in, out, err);
        std::string what = "room " + std::to_string(c.room) + ":";
        for (const std::string& a : c.args) what += " " + a;
        EXPECT_EQ(code, 2) << what;
        EXPECT_EQ(err.str(), std::string("awkstr: write error: No space left on device") + qv::text::kNewLine) << what;
        EXPECT_EQ(full.Text(), whole.out.substr(0, c.room)) << what;
    }
}

TEST(AwkstrCommand, HelpAndVersion)
{
    Result r = Awkstr({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("gsub"), std::string::npos);
    r = Awkstr({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("awkstr ", 0), 0u);
}

}  // namespace
