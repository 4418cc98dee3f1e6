// The awkstr command: human and hex output of every operation, files and standard input line by
// line as sed reads them, edits in place, exit codes, and bad input (a bad expression, odd hex,
// a lone lead byte, a missing argument, a file that cannot be read or edited).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "awkstr_command.h"
#include "text_convert.h"
#include "tools/locale_env.h"
#include "tools/child_run.h"
#include "tools/full_output.h"
#include "ui/temp_dir.h"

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
        {{"match", "b+", "-s", "abbc"}, 0, "2 2\n"},
        {{"match", "b+", "-s", "xyz"}, 1, "0 0\n"},
        {{"match", u8"会議", "-s", u8"明日の会議"}, 0, "4 2\n"},  // UTF-8: characters, as awk counts
        {{"--raw", "match", "\x89\xEF", "-s", "\x96\xBE\x93\xFA\x82\xCC\x89\xEF"}, 0, "7 2\n"},  // CP932: bytes
        {{"match", "c$", "-s", "abc\r\n"}, 0, "3 1\n"},
        {{"--lf", "match", "c$", "-s", "abc\r\n"}, 1, "0 0\n"},
        {{"--fuzzy", "match", u8"が", "-s", u8"ｶﾞ"}, 0, "1 2\n"},  // ｶ and ﾞ
        {{"match", u8"が", "-s", u8"ｶﾞ"}, 1, "0 0\n"},
        {{"sub", "b", "[&]", "-s", "abcb"}, 0, "a[b]cb\n"},
        {{"gsub", u8"会議", u8"打合せ", "-s", u8"会議と会議室"}, 0, u8"打合せと打合せ室\n"},
        {{"gsub", "z", "-", "-s", "abc"}, 1, "abc\n"},
        {{"split", ",", "-s", "a,b,"}, 0, "a\nb\n\n"},
        {{"escape", "-s", "a\\tb\\x41"}, 0, "a\tbA\n"},
        {{"match", "a", "-s", ""}, 1, "0 0\n"},  // an empty TEXT is a text, not standard input
        {{"-s", "-x", "match", "x"}, 0, "2 1\n"},  // -s takes its value whatever it looks like
    };
    for (const Case& c : cases) {
        const Result r = Awkstr(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[c.args.size() - 3] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[c.args.size() - 3];
    }
}

TEST(AwkstrCommand, EveryLineOfStandardInput)
{
    Result r = Awkstr({"--utf8", "gsub", u8"会議", "[&]"}, u8"会議です\n無関係\nソ表の会議\r\n");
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
        {{"--hex", "match", "622B", "-s", "61626263"}, 0, "2 2\n"},
        {{"--hex", "match", "622B", "-s", "-"}, 1, "0 0\n"},
        {{"--hex", "sub", "62", "5B265D", "-s", "616263"}, 0, "615B625D63 1\n"},
        {{"--hex", "sub", "7A", "2D", "-s", "616263"}, 1, "616263 0\n"},
        {{"--hex", "gsub", "782A", "2D", "-s", "616263"}, 0, "2D612D622D63 3\n"},
        {{"--hex", "gsub", "61", "-", "-s", "61"}, 0, "- 1\n"},
        {{"--hex", "split", "2C", "-s", "612C2C62"}, 0, "3\n61\n-\n62\n"},
        {{"--hex", "split", "2C", "-s", "-"}, 0, "0\n"},
        {{"--hex", "escape", "-s", "5C6E815C"}, 0, "0A815C\n"},
        {{"--hex", "match", "5C5C", "-s", "835C"}, 1, "0 0\n"},  // ソ holds no backslash
        // Engine errors: 1-based position and the CP932 message bytes.
        {{"--hex", "match", "2861", "-s", "61"}, 2, "ERROR 3 " "8945" "2895C2" "82B629" "8A878CCA" "82AA954B977682C582B7" "\n"},
        {{"--hex", "escape", "-s", "6181"}, 2, "ERROR 2 957390B382C88251836F8343836795B68E9A8352815B836882C582B78142\n"},
    };
    for (const Case& c : cases) {
        const Result r = Awkstr(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[2] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[2];
        EXPECT_EQ(r.err, "") << c.args[2];
    }
}

TEST(AwkstrCommand, BadInput)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"match", "(ab", "-s", "x"}, "unmatched ( (position 4)"},
        {{"match", u8"あい(", "-s", "x"}, "unmatched ( (position 4)"},  // in characters typed
        {{"--hex", "match", "6", "-s", "61"}, "PATTERN is not a hex byte string"},
        {{"--hex", "match", "6G", "-s", "61"}, "PATTERN is not a hex byte string"},
        {{"--hex", "match", "61"}, "--hex needs -s TEXT"},
        {{"match"}, "awkstr: PATTERN is required"},
        {{"sub", "a"}, "awkstr: REPL is required"},
        {{"frobnicate", "a"}, "awkstr: "},
        {{}, "subcommand"},
        {{"--synonyms", "/nonexistent/dic.txt", "match", "a", "-s", "a"}, "dic.txt"},
        {{"sub", "b", "x\\", "-s", "abc"}, "trailing backslash"},
    };
    for (const Case& c : cases) {
        const Result r = Awkstr(c.args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("awkstr: ", 0), 0u) << r.err;  // every message names the program
    }
    // A lone lead byte: an error in an expression or a text to decode; in a text to search,
    // a character of its own that swallows nothing after it.
    EXPECT_EQ(Awkstr({"--raw", "match", "\x81", "-s", "a\x81"}).code, 2);
    EXPECT_EQ(Awkstr({"--raw", "escape", "-s", "a\x81"}).code, 2);
    EXPECT_EQ(Awkstr({"--raw", "match", "[^a]", "-s", "a\x81"}).out, "2 1\n");
    EXPECT_EQ(Awkstr({"--raw", "match", "a", "-s", "\x81" "a"}).out, "0 0\n");  // 0x81 0x61 is one character
}

TEST(AwkstrCommand, RefusesOtherSyntaxesConstructs)
{
    // What \d, [[:alpha:]] or {2} mean elsewhere would be plain characters here: an error that
    // says so, its position in the characters typed, before any text is read.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"match", "a\\w", "-s", "aw"}, "awkstr: '\\w' is not supported in this syntax (it would match a plain 'w') (position 2)"},
        {{"gsub", u8"税\\d+", "X", "-s", u8"税8"}, "'\\d' is not supported in this syntax (it would match a plain 'd') (position 2)"},
        {{"sub", "\\s", "-", "-s", "a b"}, "'\\s' is not supported"},
        {{"split", "\\b"}, "'\\b' is not supported in this syntax (it would match a backspace) (position 1)"},
        {{"match", u8"見出し[[:alpha:]]", "-s", "x"}, "'[:alpha:]' is a POSIX bracket class, which this syntax would take as plain characters (position 5)"},
        {{"gsub", "a{2}", "X", "-s", "aa"}, "'{2}' is an interval, which this syntax would take as plain characters (write \\{ for a brace) (position 2)"},
        {{"match", "[0-9]{1,3}", "-s", "12"}, "'{1,3}' is an interval"},
    };
    for (const auto& c : refused) {
        const Result r = Awkstr(c.args, "line\n");
        EXPECT_EQ(r.code, 2) << c.args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("awkstr: ", 0), 0u) << r.err;
    }
    // The engine's own escapes and a quoted brace stay as they were; --hex hands the bytes over.
    EXPECT_EQ(Awkstr({"match", "a\\{2}", "-s", "xa{2}"}).out, "2 4\n");
    EXPECT_EQ(Awkstr({"match", "{2}", "-s", "x{2}"}).out, "2 3\n");  // nothing to repeat: plain braces
    EXPECT_EQ(Awkstr({"match", "\\t\\x41", "-s", "x\tA"}).out, "2 2\n");
    EXPECT_EQ(Awkstr({"--hex", "match", "5C64", "-s", "64"}).out, "1 1\n");  // \d: a plain d
}

TEST(AwkstrCommand, TextOutsideCp932PassesThroughUnchanged)
{
    // UTF-8 text (--utf8 streams, -s TEXT): what CP932 has no form for, and bytes that are not
    // UTF-8, come out as they went in, whether near a match or not; '.' takes each as one character.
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
        {{"gsub", "x", "y", "-s", u8"x¥x"}, "", u8"y¥y\n"},
    };
    for (auto c : cases) {
        c.args.insert(c.args.begin(), "--utf8");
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
    const tools_test::LocaleEnv japanese("ja_JP.UTF-8");
    const Result raw = Awkstr({"--raw", "match", "(ab", "-s", "x"});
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
    Result r = Awkstr({"--utf8", "sub", "^", ""}, input);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, line + "Z\n" + brokenAtPieceEnd + "\n");  // bytes that are not UTF-8 come out as they went in
    r = Awkstr({"--utf8", "match", "Z"}, input);
    // Positions count characters; each byte that is not UTF-8 stands as one character.
    EXPECT_EQ(r.out, std::to_string(70000 + 1) + " 1\n65536 1\n");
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
        {{"gsub", "a", "b", "-s", "aaa"}, "", 1},
        {{"--hex", "sub", "61", "62", "-s", "616161"}, "", 2},
        {{"--hex", "split", "2C", "-s", "612C62"}, "", 2},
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

// CP932 bytes of UTF-8 text, for fixtures and expected file contents.
std::string Sjis(const std::string& utf8) { return qv::text::Utf8ToCp932(utf8); }

TEST(AwkstrCommand, WorksAsSedOnFilesAndStandardInput)
{
    // CP932 files: their bytes come out as they are outside the replacements, a CR LF stays,
    // a last line without LF gets none; positions count bytes. --utf8 reads UTF-8 and counts
    // characters, as awk does in a UTF-8 locale.
    TempDir dir;
    const std::string a = Sjis(u8"明日の会議\r\n会議室\n末尾の会議");
    TempDir::WriteFile(dir / "a.txt", a);
    TempDir::WriteFile(dir / "b.txt", Sjis(u8"無関係\n"));
    std::filesystem::create_directory(dir / "sub");
    const struct {
        std::vector<std::string> args;
        std::string input;
        int code;
        std::string out, err;  // err: a part of the message, or "" for none
    } cases[] = {
        {{"gsub", u8"会議", u8"打合せ", dir / "a.txt"}, "", 0, Sjis(u8"明日の打合せ\r\n打合せ室\n末尾の打合せ"), ""},
        {{"gsub", u8"会議", u8"打合せ"}, a, 0, Sjis(u8"明日の打合せ\r\n打合せ室\n末尾の打合せ"), ""},
        {{"sub", u8"会議", u8"打合せ", dir / "b.txt"}, "", 1, Sjis(u8"無関係\n"), ""},
        {{"gsub", u8"議", "[&]", "-", dir / "b.txt"}, "x\xFF\x81\n", 1, "x\xFF\x81\n" + Sjis(u8"無関係\n"), ""},
        {{"sub", u8"会", "-", dir / "b.txt", "-"}, a, 0, Sjis(u8"無関係\n明日の-議\r\n-議室\n末尾の-議"), ""},
        {{"match", u8"会議", dir / "a.txt", dir / "b.txt"}, "", 0, "7 4\n1 4\n7 4\n0 0\n", ""},
        {{"split", u8"の", dir / "a.txt"}, "", 0, Sjis(u8"明日\n会議\r\n会議室\n末尾\n会議\n"), ""},
        {{"escape"}, "a\\tb\\x41", 0, "a\tbA", ""},
        {{"--utf8", "match", u8"会議"}, u8"明日の会議\né😀会議\n", 0, "4 2\n3 2\n", ""},
        {{"--utf8", "gsub", u8"会議", "[&]"}, u8"é会議\r\n末尾の会議", 0, u8"é[会議]\r\n末尾の[会議]", ""},
        // A file that cannot be read is said, the others are still done, and the status is 2.
        {{"gsub", u8"無", "-", dir / "none.txt", dir / "b.txt"}, "", 2, Sjis(u8"-関係\n"), "none.txt: No such file or directory"},
        {{"gsub", "a", "b", dir / "sub"}, "", 2, "", "sub: Is a directory"},
        {{"gsub", "a", "b", "-s", "a", dir / "a.txt"}, "", 2, "", "awkstr: -s TEXT and FILE operands exclude each other"},
        {{"--raw", "--utf8", "match", "a", dir / "a.txt"}, "", 2, "", "awkstr: --raw excludes --utf8"},
        // PATTERN and REPL must have a CP932 form to be written into CP932 text.
        {{"gsub", u8"会議", u8"café", dir / "a.txt"}, "", 2, "", u8"awkstr: replacement: 'é' (U+00E9) at character 4 has no CP932 form"},
        // \1 is an octal byte, not a back-reference: said once, the status unchanged.
        {{"gsub", u8"([0-9]+)年", "\\1/", "-s", u8"2024年"}, "", 0, "\x01/\n",
         "awkstr: warning: '\\1' in REPL is the byte 0x01, not a back-reference (there are none; '&' is the matched text)"},
        {{"gsub", "a", "\\12\\2", "-s", "b"}, "", 1, "b\n", "'\\12' in REPL is the byte 0x0A"},
        {{"sub", "a", "<\\9>", "-s", "a"}, "", 0, "<9>\n", "'\\9' in REPL is a plain '9'"},
        {{"sub", "a", "\\101\\\\1&", "-s", "a"}, "", 0, "A\\1a\n", ""},
        {{"--raw", "sub", "a", "\x83\\1", "-s", "a"}, "", 0, "\x83\\1\n", ""},  // ソ then 1: no backslash
    };
    for (const auto& c : cases) {
        const Result r = Awkstr(c.args, c.input);
        std::string what;
        for (const std::string& arg : c.args) what += " " + arg;
        EXPECT_EQ(r.code, c.code) << what << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << what;
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "") << what;
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << what << "\n" << r.err;
            std::istringstream lines(r.err);
            for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("awkstr: ", 0), 0u) << r.err;
            EXPECT_EQ(r.err.find("warning", r.err.find("warning") + 1), std::string::npos) << "one warning: " << r.err;
        }
    }
}

TEST(AwkstrCommand, EditsFilesInPlace)
{
    TempDir dir;
    const std::string old = Sjis(u8"明日の会議\r\n末尾の会議");
    const std::string edited = Sjis(u8"明日の打合せ\r\n末尾の打合せ");
    auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    const struct {
        std::vector<std::string> options;
        std::string backup;  // the suffix of the backup expected, "" for none
    } forms[] = {{{"-i"}, ""}, {{"-i.bak"}, ".bak"}, {{"--in-place=~"}, "~"}, {{"--in-place"}, ""}};
    for (const auto& f : forms) {
        const std::string file = dir / "a.txt";
        TempDir::WriteFile(file, old);
        ::chmod(file.c_str(), 0600);
        std::vector<std::string> args = f.options;
        args.insert(args.end(), {"gsub", u8"会議", u8"打合せ", file});
        const Result r = Awkstr(args);
        EXPECT_EQ(r.code, 0) << f.options[0] << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(TempDir::ReadFile(file), edited) << f.options[0];
        EXPECT_EQ(mode(file), 0600) << f.options[0];
        if (!f.backup.empty()) {
            EXPECT_EQ(TempDir::ReadFile(file + f.backup), old) << f.options[0];
            EXPECT_EQ(mode(file + f.backup), 0600) << "a private file keeps a private backup";
        }
        std::filesystem::remove(file + ".bak");
        std::filesystem::remove(file + "~");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no file left behind";
    }
    // Nothing replaced: the file and its time stay as they were, no backup is made.
    const std::string file = dir / "a.txt";
    TempDir::WriteFile(file, old);
    const auto before = std::filesystem::last_write_time(file) - std::chrono::hours(1);
    std::filesystem::last_write_time(file, before);
    Result r = Awkstr({"-i.bak", "gsub", "zzz", "y", file});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
    EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
    // A link is followed: its target is edited and the link stays a link.
    std::filesystem::create_symlink("a.txt", dir / "link");
    r = Awkstr({"-i", "sub", u8"会議", u8"打合せ", dir / "link"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(TempDir::ReadFile(file), Sjis(u8"明日の打合せ\r\n末尾の打合せ"));

    // Only regular files named as operands are edited; a refusal leaves the others edited.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "sub");
    TempDir::WriteFile(dir / "b.txt", "b\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"-i", "gsub", "b", "B", dir / "fifo", dir / "b.txt"}, "fifo: not a regular file: not edited in place"},
        {{"-i", "gsub", "b", "B", dir / "sub", dir / "b.txt"}, "sub: Is a directory"},
        {{"-i", "gsub", "b", "B", "-", dir / "b.txt"}, "awkstr: standard input cannot be edited in place"},
        {{"-i", "gsub", "b", "B", dir / "none.txt", dir / "b.txt"}, "none.txt: No such file or directory"},
        {{"-i", "gsub", "b", "B"}, "awkstr: -i needs FILE operands"},
        {{"-i", "match", "b", dir / "b.txt"}, "awkstr: -i works with sub and gsub only"},
        {{"-i", "gsub", "b", "B", "-s", "b"}, "awkstr: -i edits FILEs, not -s TEXT"},
    };
    for (const auto& c : refused) {
        TempDir::WriteFile(dir / "b.txt", "b\n");
        r = Awkstr(c.args, "b\n");
        EXPECT_EQ(r.code, 2) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("awkstr: ", 0), 0u) << r.err;
        const bool others = c.args.back() == dir / "b.txt" && c.args[1] == "gsub";
        EXPECT_EQ(TempDir::ReadFile(dir / "b.txt"), others ? "B\n" : "b\n") << c.err;
    }
    // A file without write permission is refused before its backup is made.
    TempDir::WriteFile(dir / "ro.txt", "b\n");
    ::chmod((dir / "ro.txt").c_str(), 0444);
    r = Awkstr({"-i.bak", "gsub", "b", "B", dir / "ro.txt"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind("awkstr: ", 0), 0u) << r.err;
    EXPECT_EQ(TempDir::ReadFile(dir / "ro.txt"), "b\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "ro.txt.bak"));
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

// 〜 U+301C (and six more characters Linux input methods type for CP932 ones) in PATTERN and
// REPL: in CP932 text the CP932 character ～ (81 60); in UTF-8 text the character itself, which
// is written back unchanged.
TEST(AwkstrCommand, CharactersTypedOnLinuxForCp932Ones)
{
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int code;
        std::string out;
    } cases[] = {
        {{"sub", u8"〜", "-"}, "10\x81\x60" "12\n", 0, "10-12\n"},
        {{"gsub", u8"[−—]", u8"‖"}, "a\x81\x7C" "b\x81\x5C" "c\n", 0, "a\x81\x61" "b\x81\x61" "c\n"},
        {{"sub", "x", u8"¢£¬"}, "x\n", 0, "\x81\x91\x81\x92\x81\xCA\n"},
        {{"sub", u8"〜", "-", "-s", u8"10〜12"}, "", 0, "10-12\n"},
        {{"sub", u8"〜", "-", "-s", u8"10～12"}, "", 1, u8"10～12\n"},
        {{"--utf8", "gsub", u8"[〜x]", "<&>"}, u8"10〜12 ～ x\n", 0, u8"10<〜>12 ～ <x>\n"},
        {{"--utf8", "sub", "x", u8"−"}, u8"x〜\n", 0, u8"−〜\n"},
    };
    for (const Case& c : cases) {
        const Result r = Awkstr(c.args, c.input);
        EXPECT_EQ(r.code, c.code) << c.args[1] << " " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[1];
    }
}

// Messages in the locale's language: English without a Japanese locale, Japanese with one.
TEST(AwkstrLanguage, MessagesFollowTheLocale)
{
    const struct {
        std::vector<std::string> args;
        const char* english;
        const char* japanese;
    } cases[] = {
        {{"match", u8"あい(", "-s", "x"}, "awkstr: unmatched ( (position 4)\n", u8"awkstr: 右(閉じ)括弧が必要です（4 文字目）\n"},
        {{"--hex", "match", "61"}, "awkstr: --hex needs -s TEXT\n", u8"awkstr: --hex には -s TEXT が必要です\n"},
        {{"-i", "match", "a", "f"}, "awkstr: -i works with sub and gsub only\n", u8"awkstr: -i は sub と gsub でだけ使えます\n"},
        {{"match", "a", "-"}, nullptr, nullptr},  // standard input: fine in both
    };
    for (const bool japanese : {false, true}) {
        const tools_test::LocaleEnv env(japanese ? "ja_JP.UTF-8" : "");
        for (const auto& c : cases) {
            const Result r = Awkstr(c.args, "a\n");
            EXPECT_EQ(r.err, c.english == nullptr ? "" : japanese ? c.japanese : c.english) << japanese << " " << c.args[1];
        }
        // A missing file: the C library's text (English without a Japanese locale).
        const Result r = Awkstr({"match", "a", "/nonexistent/g2.txt"});
        EXPECT_EQ(r.code, 2);
        if (!japanese) EXPECT_EQ(r.err, "awkstr: /nonexistent/g2.txt: No such file or directory\n");
        else EXPECT_EQ(r.err.rfind("awkstr: /nonexistent/g2.txt: ", 0), 0u) << r.err;
    }
}
