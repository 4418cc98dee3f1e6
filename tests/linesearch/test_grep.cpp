// Line search: the lines reported and their numbers, anchors at line ends, the handler and
// cancel rules, errors, and the block scanner cross-checked against the reference search on
// random expressions and texts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linesearch/grep.h"
#include "linesearch/grep_scan.h"
#include "regexp/regexp_test_support.h"
#include "temp_text_file.h"

namespace {

using regexp_test::TempTextFile;
using Lines = std::vector<std::pair<std::int64_t, std::string>>;

Lines Search(TGrep &grep, const std::string &path) {
    Lines lines;
    grep.OnMatch = [&lines](TGrep &, RE_LineInfo_t &info) { lines.emplace_back(info.LineNo, info.Line); };
    grep.Grep(path);
    return lines;
}

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// GrepInPlace over the bytes of path, in a buffer whose room after the text holds other bytes:
// the lines found, each where its offset says, the buffer left as
// it was; and a sink that answers Stop at the first line gets that line alone.
Lines SearchInPlace(TGrep &grep, const std::string &path, const std::string &what) {
    const std::string text = ReadAll(path);
    std::string buffer = text + std::string(TGrep::kInPlaceRoom, '\xA5');
    Lines lines;
    grep.GrepInPlace(&buffer[0], text.size(), [&](std::string_view line, std::int64_t no, std::uint64_t offset) {
        lines.emplace_back(no, line);
        if (offset != TGrep::kUnknownOffset) {
            EXPECT_EQ(text.substr(static_cast<std::size_t>(offset), line.size()), line) << what << " offset " << offset;
        }
        return TGrepNext::GoOn;
    });
    EXPECT_EQ(buffer, text + std::string(TGrep::kInPlaceRoom, '\xA5')) << what;
    Lines firstOnly;
    grep.GrepInPlace(&buffer[0], text.size(), [&](std::string_view line, std::int64_t no, std::uint64_t) {
        firstOnly.emplace_back(no, line);
        return TGrepNext::Stop;
    });
    EXPECT_EQ(firstOnly, lines.empty() ? Lines{} : Lines{lines.front()}) << what;
    // Unnumbered: the same lines, numbered 0 where the block scanner found them.
    grep.NumberLines = false;
    Lines unnumbered;
    grep.GrepInPlace(&buffer[0], text.size(), [&](std::string_view line, std::int64_t no, std::uint64_t) {
        unnumbered.emplace_back(no, line);
        return TGrepNext::GoOn;
    });
    grep.NumberLines = true;
    EXPECT_EQ(unnumbered.size(), lines.size()) << what << " unnumbered";
    for (std::size_t i = 0; i < std::min(unnumbered.size(), lines.size()); ++i) {
        EXPECT_EQ(unnumbered[i].second, lines[i].second) << what << " unnumbered";
        if (unnumbered[i].first != 0) {
            EXPECT_EQ(unnumbered[i].first, lines[i].first) << what << " unnumbered";
        }
    }
    // Text the caller found clean is searched as it is.
    if (text.find('\0') == std::string::npos && text.find('\r') == std::string::npos) {
        Lines clean;
        grep.GrepInPlace(&buffer[0], text.size(), [&](std::string_view line, std::int64_t no, std::uint64_t) {
            clean.emplace_back(no, line);
            return TGrepNext::GoOn;
        }, true);
        EXPECT_EQ(clean, lines) << what << " clean";
    }
    EXPECT_EQ(buffer, text + std::string(TGrep::kInPlaceRoom, '\xA5')) << what;
    return lines;
}

// Both paths, with blocks small enough to cut lines and characters, and the default ones;
// the block scanner also without the DFA's table (moves through the states themselves, runs of
// single moves made a word at a time);
// and DFA states made on demand, with the default cache and with one cleared at every step;
// and the whole DFA with a cache too small for the sets of states a line's attempts reach.
// Each path also over the text in place.
Lines SearchAll(const std::string &pattern, const std::string &path, const std::string &what) {
    Lines first;
    bool have = false;
    const std::pair<std::size_t, std::size_t> blocks[] = {{TTxtFile::DefaultBuffSize, std::size_t{4} << 20}, {3, 5}, {1, 4}};
    for (int path_kind : {0, 1, 2, 3, 4, 5}) {
        const bool fast = path_kind != 0;
        for (auto [block, scan] : blocks) {
            TGrep grep;
            if (path_kind == 2) {
                grep.Budget.DFAMaxRowEntries = 0;
                grep.Budget.DFAChainMinStates = 0;
            }
            if (path_kind == 3 || path_kind == 4) grep.Budget.DFAMaxStates = 0;
            if (path_kind == 4) grep.Budget.LazyCacheBytes = 1;
            if (path_kind == 5) grep.Budget.LazyCacheBytes = 64;
            grep.SetRegExp(pattern);
            grep.UseFastPath = fast;
            grep.BlockSize = block;
            grep.ScanBlockSize = scan;
            Lines lines = Search(grep, path);
            if (!have) {
                first = lines;
                have = true;
            } else {
                EXPECT_EQ(lines, first) << what << " path " << path_kind << " block " << block;
            }
            if (block == TTxtFile::DefaultBuffSize) {
                EXPECT_EQ(SearchInPlace(grep, path, what), lines) << what << " in place, path " << path_kind;
            }
            if ((path_kind == 3 || path_kind == 4) && block == TTxtFile::DefaultBuffSize) {
                TGrep whole;
                whole.SetRegExp(pattern);
                for (const auto &line : lines)
                    EXPECT_EQ(grep.MatchSpans(line.second), whole.MatchSpans(line.second)) << what << " spans";
            }
        }
    }
    return first;
}

struct GrepCase {
    const char *name;
    std::string text;
    std::string pattern;
    Lines lines;
};

TEST(Grep, ReportsEachMatchingLineOnceWithItsNumber) {
    const GrepCase cases[] = {
        {"plain string", "abc\nxbc\nabd\n", "ab", {{1, "abc"}, {3, "abd"}}},
        {"several matches in one line", "abab ab\nno\n", "ab", {{1, "abab ab"}}},
        {"expression", "ab\naxxb\nba\n", "ax*b", {{1, "ab"}, {2, "axxb"}}},
        {"line head at the first line and after every line end", "bx\nab\nbc", "^b", {{1, "bx"}, {3, "bc"}}},
        {"line tail at the last line without a line end", "xc\ncx\nac", "c$", {{1, "xc"}, {3, "ac"}}},
        {"empty line by both anchors", "a\r\n\r\nb\n\n", "^$", {{2, ""}, {4, ""}}},
        {"a match running into the next line reports where it starts", "abc\nde\nxd\n", "c\\nd|^x", {{1, "abc"}, {3, "xd"}}},
        {"CR LF and lone CR", "ab\r\nab\rcd\r", "b$", {{1, "ab"}, {2, "ab"}}},
        {"empty expression matches no line", "a\n\nb\n", "", {}},
        {"a single byte never matches inside a double-byte character", "\x81\x40\na@\n", "@", {{2, "a@"}}},
        {"double-byte character", "\x82\xa0\x82\xa2\n\x82\xa2\n", "\x82\xa0", {{1, "\x82\xa0\x82\xa2"}}},
        {"line feed alone: every line through the one before it", "a\nb", "\\n", {{1, "a"}, {2, "b"}}},
        {"a zero byte is no space", std::string("a\0b\na b\n", 8), "a b", {{2, "a b"}}},
        {"a zero byte matched by its code", std::string("a\0b\na b\n", 8), "a\\xFD00b", {{1, std::string("a\0b", 3)}}},
        {"a zero byte matched by '.' and a negated class", std::string("a\0b\nab\n", 7), "a.b|a[^x]b", {{1, std::string("a\0b", 3)}}},
        {"a string of zero bytes", std::string("\0\0\n\0\n", 5), "\\xFD00\\xFD00", {{1, std::string(2, '\0')}}},
        {"a dangling lead byte takes the line feed: no line head after it", "xy\x82\nab\nab", "^ab", {{3, "ab"}}},
        {"a reported line gives the next line its line head back", "ab\x82\nab\n", "^ab", {{1, "ab\x82"}, {2, "ab"}}},
        {"a match runs on through a dangling lead byte and its line feed", "a\x82\nyz\nq\n", "a.*yz", {{1, "a\x82"}}},
        {"a dangling lead byte takes the line feed: the next line still searched", "ab\x82\nab\nx\x82", "b", {{1, "ab\x82"}, {2, "ab"}}},
    };
    for (const GrepCase &c : cases) {
        TempTextFile file(c.text);
        EXPECT_EQ(SearchAll(c.pattern, file.Path(), c.name), c.lines) << c.name;
    }
}

TEST(Grep, InPlaceTextPutsBackZeroBytesAndLoneCRsWhereverTheyLie) {
    // Zero bytes and CRs at the edges of the 64-byte stretches they are looked for in, a CR
    // LF across one, a lone CR at the text's end, and text made of zero bytes.
    std::string text(300, 'a');
    for (std::size_t at : {0, 63, 64, 127, 128, 200, 299}) text[at] = '\0';
    for (std::size_t at : {10, 62, 191, 255}) text[at] = '\n';
    text[65] = '\r';
    text[190] = '\r';  // CR LF across 191
    text[298] = '\r';
    text += std::string(130, '\0') + "\rb\r";
    TempTextFile file(text);
    for (const std::string pattern : {"a", "a a", "a\\xFD00a", "^b$"}) SearchAll(pattern, file.Path(), "zero bytes and CRs '" + pattern + "'");
    EXPECT_EQ(SearchAll("^b$", file.Path(), "lone CR ends a line"), (Lines{{8, "b"}}));  // lone CRs end lines
}

TEST(Grep, TextInMemoryGivesEachLineWithItsOffsetAndTellsWhenTheReferenceSearchRead) {
    // The block scanner (literal and expression) and the reference search, over the same text:
    // the same lines; offsets where the block scanner found them.
    const std::string text = "abc\nxx abc\r\n\nabcabc";
    for (const char *pattern : {"abc", "a.c", "^x"}) {
        for (const bool fast : {true, false}) {
            TGrep grep;
            grep.SetRegExp(pattern);
            grep.UseFastPath = fast;
            std::vector<std::pair<std::int64_t, std::uint64_t>> seen;
            grep.OnMatchText = [&](TGrep &g, std::string_view, std::int64_t no) { seen.emplace_back(no, g.LineOffset()); };
            grep.GrepText(text);
            const std::uint64_t unknown = TGrep::kUnknownOffset;
            std::vector<std::pair<std::int64_t, std::uint64_t>> want;
            if (std::string(pattern) == "^x") want = {{2, fast ? 4 : unknown}};
            else want = {{1, fast ? 0 : unknown}, {2, fast ? 4 : unknown}, {4, fast ? 13 : unknown}};
            EXPECT_EQ(seen, want) << pattern << fast;
            EXPECT_EQ(grep.ReferenceUsed(), !fast) << pattern;
        }
    }
    // A lead byte before a line feed: the reference search reads on, and says so.
    TGrep grep;
    grep.SetRegExp("a.c");
    int lines = 0;
    grep.OnMatchText = [&](TGrep &, std::string_view, std::int64_t) { ++lines; };
    grep.GrepText("x\x82\nabc\n");
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(grep.ReferenceUsed());
}

TEST(Grep, EquivalentCharactersThroughTheCompiledExpression) {
    // が (82 AA) finds ガ (83 4B) and the half-width ｶﾞ (B6 DE).
    TempTextFile file("\x83\x4b\n\xb6\xde\n\x82\xa9\n");
    TGrep grep;
    grep.SetUseFuzzyCharDic(true);
    grep.SetRegExp("\x82\xaa");
    const Lines expected = {{1, "\x83\x4b"}, {2, "\xb6\xde"}};
    EXPECT_EQ(Search(grep, file.Path()), expected);
}

TEST(Grep, WithoutAHandlerNothingIsRead) {
    TGrep grep;
    grep.SetRegExp("a+");
    grep.Cancel = true;
    EXPECT_NO_THROW(grep.Grep("/nonexistent/qvgrep/file.txt"));
    EXPECT_TRUE(grep.Cancel);
}

TEST(Grep, ErrorsReachTheCaller) {
    for (const char *pattern : {"ab", "a+b"}) {
        for (bool fast : {false, true}) {
            TGrep grep;
            grep.SetRegExp(pattern);
            grep.UseFastPath = fast;
            grep.OnMatch = [](TGrep &, RE_LineInfo_t &) {};
            EXPECT_THROW(grep.Grep("/nonexistent/qvgrep/file.txt"), EFileNotFound);
            TempTextFile empty("");
            EXPECT_NO_THROW(grep.Grep(empty.Path()));

            TempTextFile text("ab\nab\nab\n");
            int calls = 0;
            grep.OnMatch = [&calls](TGrep &sender, RE_LineInfo_t &) {
                ++calls;
                sender.Cancel = true;
            };
            EXPECT_THROW(grep.Grep(text.Path()), EGrepCancel);
            EXPECT_EQ(calls, 1) << pattern << " fast " << fast;

            grep.OnMatch = [](TGrep &, RE_LineInfo_t &) { throw std::runtime_error("handler"); };
            EXPECT_THROW(grep.Grep(text.Path()), std::runtime_error);
        }
    }
}

TEST(Grep, EndOfFileNeverLoopsOnADFAThatMovesOnZero) {
    // The look-ahead reads zero for ever after the end of the file.
    TempTextFile file("xa");
    TGrep grep;
    grep.SetRegExp("a\\x00*b");
    EXPECT_TRUE(Search(grep, file.Path()).empty());
    grep.SetRegExp("a\\n\\x00");
    const Lines expected = {{1, "xa"}};
    EXPECT_EQ(Search(grep, file.Path()), expected);
}

TEST(Grep, MatchSpansInsideALine) {
    TGrep grep;
    grep.SetRegExp("ab*");
    const std::vector<std::pair<std::size_t, std::size_t>> spans = {{0, 3}, {4, 5}};
    EXPECT_EQ(grep.MatchSpans("abbxa"), spans);
    grep.SetRegExp("^");
    EXPECT_TRUE(grep.MatchSpans("abc").empty());
}

TEST(Grep, MatchSpansTakeTheLongestAcceptedMatchAtEachStart) {
    // Accepted: no 'x' right after the match. Shorter matches at the same start are tried
    // before the next start, on the whole DFA, on demand and for a literal.
    const struct {
        const char *expr;
        const char *line;
        std::vector<std::pair<std::size_t, std::size_t>> spans;
    } cases[] = {
        {"ab|abc|abcd", "abcx abcdx", {{0, 2}, {5, 8}}},
        {"b+", "abbbx bx b", {{1, 3}, {9, 10}}},
        {"c$|cx|c", "cxc", {{0, 2}, {2, 3}}},
        {"\x82\xa0+", "\x82\xa0\x82\xa0x", {{0, 2}}},
    };
    const auto noXAfter = [](const std::string &line) {
        return [line](std::size_t, std::size_t to) { return to >= line.size() || line[to] != 'x'; };
    };
    for (const auto &c : cases) {
        for (int kind = 0; kind < 2; ++kind) {
            TGrep grep;
            if (kind == 1) grep.Budget.DFAMaxStates = 0;
            grep.SetRegExp(c.expr);
            std::vector<std::pair<std::size_t, std::size_t>> spans;
            grep.MatchSpans(c.line, [&](std::size_t from, std::size_t to) { spans.emplace_back(from, to); },
                            noXAfter(c.line));
            EXPECT_EQ(spans, c.spans) << c.expr << " on demand " << kind;
        }
    }
    TGrep literal;
    literal.SetLiteral("ab");
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    literal.MatchSpans("abx ab", [&](std::size_t from, std::size_t to) { spans.emplace_back(from, to); },
                       noXAfter("abx ab"));
    EXPECT_EQ(spans, (std::vector<std::pair<std::size_t, std::size_t>>{{4, 6}}));
}

TEST(GrepScanner, TakesLiteralStartsOfTheExpression) {
    const std::pair<const char *, std::vector<std::string>> cases[] = {
        {"abc", {"abc"}},
        {"(ab|cd)x*", {"ab", "cd"}},
        {"^ab", {"ab"}},
        {"[0-9]+z", {"z"}},
        {"[0-9]+ *xyz", {"xyz"}},
        {"a.*b", {"a"}},
        {"^[a-z]+$", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                      "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"}},
        {"^[ -~]+$", {}},
        {".*", {}},
    };
    for (const auto &[pattern, literals] : cases) {
        TGrep grep;
        grep.SetRegExp(pattern);
        TGrepScanner scanner(grep);
        EXPECT_TRUE(scanner.Applicable()) << pattern;
        EXPECT_EQ(scanner.Literals(), literals) << pattern;
    }
    TGrep words;
    words.SetRegExp("x*(ab|cd)");
    EXPECT_FALSE(TGrepScanner(words).LiteralsArePrefixes());
    words.SetRegExp("(ab|cd)x*");
    EXPECT_TRUE(TGrepScanner(words).LiteralsArePrefixes());
    TGrep grep;
    grep.SetRegExp("a\\nb");
    EXPECT_FALSE(TGrepScanner(grep).Applicable());
}

TEST(GrepScanner, GivesTheLinesOfTheReferenceSearchOnRandomExpressionsAndTexts) {
    std::mt19937 rng(20261212);
    const std::vector<std::string> atoms = {"a", "b", ".", "[^a]", "^", "$", "\\n", "[ab]", "\x82\xa0",
                                            "\x81\x40", "@", "\\r", " ", "[\x82\xa0-\x82\xa4]"};
    const std::vector<std::string> pieces = {"a", "b", "\n", "\r", "\r\n", std::string(1, '\0'), "\x82",
                                             "\x82\xa0", "\x81\x40", "@", " ", "ab"};
    TempTextFile file("");
    int checked = 0, found = 0;
    for (int round = 0; round < 800; ++round) {
        std::string expr = regexp_test::RandomExpression(rng, atoms, 6, 3);
        std::string text;
        const int len = static_cast<int>(rng() % 40);
        for (int i = 0; i < len; ++i) text += pieces[rng() % pieces.size()];
        file.Write(text);
        try {
            TGrep probe;
            probe.SetRegExp(expr);
        } catch (const ERegExpParser &) {
            continue;
        }
        if (!SearchAll(expr, file.Path(), "expression '" + expr + "'").empty()) ++found;
        ++checked;
    }
    EXPECT_GT(checked, 600);
    EXPECT_GT(found, 150);
}

TEST(GrepScanner, GivesTheLinesOfTheReferenceSearchOnTextsOfManyBlocks) {
    // Line numbers counted by stretches of a block, blocks cut inside lines; then the same
    // text with CR LF line ends, and with a dangling lead byte late in the file.
    std::mt19937 rng(77);
    const std::vector<std::string> pieces = {"ab", "\x82\xa0", "\x95\x5c", "x", " ", "1", "\x83\x49",
                                             std::string(1, '\0')};
    std::string text;
    for (int line = 0; line < 6000; ++line) {
        const int len = static_cast<int>(rng() % 30);
        for (int i = 0; i < len; ++i) text += pieces[rng() % pieces.size()];
        text += '\n';
    }
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string broken = text;
    broken.insert(broken.size() - 100, "\x82\n");
    for (const std::string *t : {&text, &crlf, &broken}) {
        TempTextFile file(*t);
        for (const char *pattern : {"ab", "^x", "\x82\xa0$", "[0-9]+ *x", "(ab|x|\x95\x5c|1 |\x83\x49)b", "b x"}) {
            Lines expected;
            for (bool fast : {false, true}) {
                TGrep grep;
                grep.SetRegExp(pattern);
                grep.UseFastPath = fast;
                grep.ScanBlockSize = fast ? 10000 : grep.ScanBlockSize;
                Lines lines = Search(grep, file.Path());
                if (!fast) expected = lines;
                else EXPECT_EQ(lines, expected) << pattern;
                EXPECT_EQ(SearchInPlace(grep, file.Path(), pattern), expected) << pattern << " in place " << fast;
            }
        }
    }
}

TEST(GrepScanner, GivesTheLinesOfTheReferenceSearchForCaseVariants) {
    // Case variants of ASCII letters are looked for as one string with the case bit ignored:
    // all the variants, only some of them, beside other literals; letters that are trail bytes
    // (0x8265, 0x8345) and bytes one bit away from a letter ('%' 0x25, 'E' beside 'e') must
    // not be taken for them. Texts are long enough for the vector compares.
    const std::vector<std::string> letters = {"[eE]", "[rR]", "r", "[oO]", "[xX]"};
    const std::vector<std::string> fixed = {"(err|Err|ERR)or", "(ab|AB|aB)c", "[aA][bB]|\\x8265[eE]", "[qQ]%[eE]",
                                            "([eE][rR][rR]|[wW][aA][rR][nN])"};
    const std::vector<std::string> pieces = {"e", "E", "r", "R", "o", "O", "x", "X", "a", "A", "b", "B", "c", "q",
                                             "Q", "%", "E", "w", "W", "n", "N", " ", "\n", "\x82\x65", "\x83\x45",
                                             "\x82\xa0", "error", "ERROR", "eRrOr", "wArN"};
    std::mt19937 rng(2126);
    TempTextFile file("");
    int found = 0;
    for (int round = 0; round < 120; ++round) {
        std::string expr;
        if (round % 2 == 0) {
            const int n = 2 + static_cast<int>(rng() % 4);
            for (int i = 0; i < n; ++i) expr += letters[rng() % letters.size()];
        } else {
            expr = fixed[rng() % fixed.size()];
        }
        std::string text;
        const int len = static_cast<int>(rng() % 200);
        for (int i = 0; i < len; ++i) text += pieces[rng() % pieces.size()];
        file.Write(text);
        if (!SearchAll(expr, file.Path(), "expression '" + expr + "' text '" + text + "'").empty()) ++found;
    }
    EXPECT_GT(found, 30);
}

TEST(GrepScanner, GivesTheLinesOfTheReferenceSearchForManyWordAlternatives) {
    // Alternations of many words go through the hashed literal table; digits before a word
    // make the word the literal looked for.
    std::mt19937 rng(1212);
    const std::vector<std::string> words = {"ab", "ba", "abc", "\x82\xa0" "a", "@b", "b\x81\x40", "aa", "bab",
                                            "\x82\xa0\x82\xa0", "a@", "ca", "cb"};
    const std::vector<std::string> pieces = {"a", "b", "c", "@", "\n", "\r\n", "\x82\xa0", "\x81\x40", "\x82",
                                             "1", "2 "};
    TempTextFile file("");
    int checked = 0, found = 0;
    for (int round = 0; round < 300; ++round) {
        std::string expr;
        const int n = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) expr += (i ? "|" : "") + words[rng() % words.size()];
        switch (rng() % 4) {
            case 0: expr = "[0-9]+ *(" + expr + ")"; break;
            case 1: expr = "^(" + expr + ")"; break;
            case 2: expr = "(" + expr + ")$"; break;
            default: break;
        }
        std::string text;
        const int len = static_cast<int>(rng() % 60);
        for (int i = 0; i < len; ++i) text += pieces[rng() % pieces.size()];
        file.Write(text);
        if (!SearchAll(expr, file.Path(), "expression '" + expr + "'").empty()) ++found;
        ++checked;
    }
    EXPECT_EQ(checked, 300);
    EXPECT_GT(found, 60);
}

TEST(Grep, LiteralGivesTheLinesOfTheQuotedExpression) {
    // SetLiteral against SetRegExp(QuoteRegExp(...)) on random strings and texts: the same
    // lines on every path and block size, the same spans, the same error for a lead byte at
    // the end. Trail bytes that look like ASCII (ソ, 表 end in a backslash) never start a match.
    std::mt19937 rng(2312);
    const std::vector<std::string> patternPieces = {"a", "b", "\\", ".", "*", "\n", "\r", "\x83\x5c", "\x82\xa0",
                                                    "\x95\x5c", "@", " ", "\x82"};
    const std::vector<std::string> textPieces = {"a", "b", "\\", ".", "\n", "\r\n", "\r", std::string(1, '\0'),
                                                 "\x83\x5c", "\x82\xa0", "\x95\x5c", "\x82", "@", " ", "ab\\"};
    TempTextFile file("");
    const std::pair<std::size_t, std::size_t> blocks[] = {{TTxtFile::DefaultBuffSize, std::size_t{4} << 20}, {3, 5}};
    int compared = 0;
    for (int round = 0; round < 400; ++round) {
        std::string pattern;
        const int n = static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) pattern += patternPieces[rng() % patternPieces.size()];
        std::string text;
        const int len = static_cast<int>(rng() % 40);
        for (int i = 0; i < len; ++i) text += textPieces[rng() % textPieces.size()];
        file.Write(text);
        const std::string what = "pattern '" + pattern + "' text '" + text + "'";
        TGrep quoted;
        int quotedError = 0;
        try {
            quoted.SetRegExp(TGrep::QuoteRegExp(pattern));
        } catch (const ERegExpParser &e) {
            quotedError = e.ErrorPos;
        }
        TGrep literal;
        int literalError = 0;
        try {
            literal.SetLiteral(pattern);
        } catch (const ERegExpParser &e) {
            literalError = e.ErrorPos;
        }
        ASSERT_EQ(literalError, quotedError) << what;
        if (quotedError != 0) continue;
        ++compared;
        for (bool fast : {false, true}) {
            for (auto [block, scan] : blocks) {
                for (TGrep *g : {&quoted, &literal}) {
                    g->UseFastPath = fast;
                    g->BlockSize = block;
                    g->ScanBlockSize = scan;
                }
                EXPECT_EQ(Search(literal, file.Path()), Search(quoted, file.Path())) << what << " fast " << fast;
            }
        }
        std::string line = text.substr(0, text.find('\n'));
        EXPECT_EQ(literal.MatchSpans(line), quoted.MatchSpans(line)) << what;
    }
    EXPECT_GT(compared, 200);
    // The lines lent to OnMatchText are those copied to OnMatch.
    TGrep grep;
    grep.SetLiteral("\x83\x5c");
    file.Write("a\\b\n\x83\x5c\n\x95\x5c\\\n");
    Lines lent;
    grep.OnMatchText = [&lent](TGrep &, std::string_view line, std::int64_t lineNo) { lent.emplace_back(lineNo, line); };
    grep.Grep(file.Path());
    EXPECT_EQ(lent, (Lines{{2, "\x83\x5c"}}));
}

TEST(Grep, LiteralOfAnyLength) {
    // Far past what an expression may hold: searched, not refused, on both paths.
    std::mt19937 rng(100000);
    std::string plain;
    for (int i = 0; i < 100000; ++i) plain += static_cast<char>('a' + rng() % 26);
    TempTextFile file("x" + plain + "x\n" + plain.substr(1) + "\n" + plain.substr(0, 99999) + "\n");
    for (bool fast : {false, true}) {
        TGrep grep;
        grep.UseFastPath = fast;
        grep.SetLiteral(plain);
        EXPECT_EQ(Search(grep, file.Path()).size(), 1u) << fast;
    }
}

}  // namespace
