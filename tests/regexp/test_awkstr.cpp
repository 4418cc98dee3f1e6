// The AWK-style matcher: Sub, GSub, Split and escape decoding on worked cases, the loops
// that must always advance (zero bytes, CR before a double-byte character), and GSub and
// Split against the rules applied to a reference matcher on random expressions and texts.
// Match's positions are checked with every other matcher's in test_match_cases.cpp.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "regexp/awkstr.h"
#include "regexp/parser.h"
#include "regexp_reference.h"
#include "regexp_test_support.h"

namespace {

// Used wherever a test must show that a backslash-valued trail byte stays inside its character: in
// escape decoding, in replacement text, in Split and in the loop that steps past an empty match.
const char kSo[] = "\x83\x5C";    // ソ: its trail byte is a backslash
const char kKan[] = "\x8A\xBF";   // 漢

// A matcher set to one expression.
struct Matcher : TAWKStr {
    // Defaults to mcls_CRLF, under which the reference below moves past CR LF as one character;
    // the LF-only cases pass mcls_LF.
    explicit Matcher(const std::string &expr, TMatchCORE_LineSeparator mode = mcls_CRLF) {
        LineSeparator = mode;
        SetRegExp(expr);
    }
};

// With no expression set, the empty string matches at the first character, and GSub puts one
// replacement before each character but none after the last: "ab" becomes "-a-b", a count of 2,
// the same as the "x*" case further down.
TEST(AWKStr, BeforeAnyExpressionEverythingMatchesEmpty) {
    TAWKStr m;
    int start = 0, len = 0;
    EXPECT_EQ(m.Match("abc", start, len), 1);
    EXPECT_EQ(len, 0);
    std::string s = "ab";
    EXPECT_EQ(m.GSub("-", s), 2);
    EXPECT_EQ(s, "-a-b");
}

// The procedure is picked when the expression is set: "^a" selects MatchEX, "a$b" selects MatchStd
// again.
TEST(AWKStr, AnchorsChooseTheLineAwareProcedureAndAFailedSetKeepsIt) {
    TAWKStr m;
    EXPECT_EQ(m.MatchProc, &TMatchCORE::MatchStd);
    m.SetRegExp("^a");
    EXPECT_EQ(m.MatchProc, &TMatchCORE::MatchEX);
    // The unclosed group throws; afterwards MatchProc still holds MatchEX while RegExp() reads
    // empty, so the procedure and the stored text are not reset together.
    EXPECT_THROW(m.SetRegExp("(a"), ERegExpParser);
    EXPECT_EQ(m.MatchProc, &TMatchCORE::MatchEX);
    EXPECT_EQ(m.RegExp(), "");
    m.SetRegExp("a$b");
    EXPECT_EQ(m.MatchProc, &TMatchCORE::MatchStd);
    // The built-in equivalent characters are there, switched off until asked for.
    EXPECT_EQ(m.GetListOfFuzzyCharDic().size(), 1u);
    EXPECT_FALSE(m.GetUseFuzzyCharDic());
}

// A hex value above 0xFF, as in "\x8140", comes out as the two bytes of a double-byte character. A
// backslash before a whole double-byte character yields that character, and kSo without a
// backslash passes through unchanged.
TEST(AWKStr, ProcessEscSeq) {
    TAWKStr m;
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\\tb", "a\tb"}, {"\\x41", "A"}, {"\\101", "A"}, {"\\n\\r\\b", "\n\r\b"},
        {"\\\\", "\\"}, {"\\&", "&"}, {"\\x8140", "\x81\x40"}, {"\\0", std::string(1, '\0')},
        {std::string("\\") + kKan, kKan}, {kSo, kSo}, {"plain", "plain"}, {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(m.ProcessEscSeq(c.in), c.out) << c.in;

    // "C:\xyz" fails because 'y' is no hex digit, "\777777" overflows sixteen bits, and "ab\x81"
    // ends on a lone lead byte.
    struct Bad {
        std::string in;
        RE_ErrorKind kind;
    } bad[] = {
        {"abc\\", RE_ErrorKind::NeedCharAfterYen}, {"C:\\xyz", RE_ErrorKind::InvalidHex},
        {"\\777777", RE_ErrorKind::InvalidOct}, {"ab\x81", RE_ErrorKind::InvalidDBCS},
    };
    for (const Bad &b : bad) {
        try {
            m.ProcessEscSeq(b.in);
            // ADD_FAILURE rather than FAIL, so the cases after a missing error are still checked.
            ADD_FAILURE() << b.in << ": no error";
        } catch (const ERegExpParser &e) {
            EXPECT_EQ(e.Kind(), b.kind) << b.in;
        }
    }
}

// Traced from the table: "&" is the matched text, "\&" a literal ampersand, the text backslash
// backslash ampersand also gives "&", three backslashes and an ampersand give "\&", and two
// backslashes alone give one.
TEST(AWKStr, ReplacementText) {
    TAWKStr m;
    struct Case {
        std::string repl, out;
    } cases[] = {
        {"&", "M"}, {"[&]", "[M]"}, {"\\&", "&"}, {"\\\\&", "&"}, {"\\\\\\&", "\\&"},
        {"\\n", "\n"}, {"\\x41&", "AM"}, {"\\\\", "\\"}, {"&&", "MM"}, {"", ""},
        {std::string(kSo) + "&", std::string(kSo) + "M"},  // a trail backslash is no escape
    };
    for (const Case &c : cases) EXPECT_EQ(m.Substitute_MatchStr_For_ANDChar(c.repl, "M"), c.out) << c.repl;
    // A trailing backslash and "\x" without a hex digit throw, as they do in ProcessEscSeq.
    EXPECT_THROW(m.Substitute_MatchStr_For_ANDChar("ab\\", "M"), ERegExpParser);
    EXPECT_THROW(m.Substitute_MatchStr_For_ANDChar("\\xg", "M"), ERegExpParser);
}

// Trace of "b*" on "abc": an empty match at 0 gives "-", the search steps over 'a', "b" is
// replaced by "-", and an empty match before 'c' gives "-". That is "-a--c" with a count of 3, and
// no match is taken after the last character. "$" on "a\r\nb" matches before the CR LF and at the
// end of the text.
TEST(AWKStr, SubAndGSub) {
    struct Case {
        std::string expr, repl, in;
        TMatchCORE_LineSeparator mode;
        int count;
        std::string out;
    } cases[] = {
        {"b", "[&]", "abc", mcls_CRLF, 1, "a[b]c"},  // Sub replaces the first
        {"b", "-", "abcb", mcls_CRLF, 2, "a-c-"},
        {"x*", "-", "abc", mcls_CRLF, 3, "-a-b-c"},
        {"b*", "-", "abc", mcls_CRLF, 3, "-a--c"},
        {"x*", "Z", "", mcls_CRLF, 1, "Z"},
        {"z", "-", "abc", mcls_CRLF, 0, "abc"},
        {"$", "!", "a\r\nb", mcls_CRLF, 2, "a!\r\nb!"},
        {"$", "!", "a\nb", mcls_LF, 2, "a!\nb!"},
        {"^", ">", "a\r\nb", mcls_CRLF, 2, ">a\r\n>b"},
        {"^a", "", "aa\naa", mcls_CRLF, 2, "a\na"},
        {kKan, "&&", std::string("x") + kKan, mcls_CRLF, 1, std::string("x") + kKan + kKan},
        {"x*", "-", std::string(kSo) + "a", mcls_CRLF, 2, std::string("-") + kSo + "-a"},
        // Only the text before a zero byte is searched; the rest is kept as it is.
        {"x*", "-", std::string("ab\0x*", 5), mcls_CRLF, 2, std::string("-a-b\0x*", 7)},
        {"x*", "-", std::string("\0abc", 4), mcls_CRLF, 1, std::string("-\0abc", 5)},
        // A lone CR goes alone, so the double-byte character after it stays whole.
        {"$", "!", std::string("a\r") + kKan, mcls_CRLF, 2, std::string("a!\r") + kKan + "!"},
        {"", "-", std::string("\r") + kKan, mcls_CRLF, 2, std::string("-\r-") + kKan},
    };
    for (const Case &c : cases) {
        Matcher m(c.expr, c.mode);
        std::string s = c.in;
        EXPECT_EQ(m.GSub(c.repl, s), c.count) << c.expr << " in " << c.in;
        EXPECT_EQ(s, c.out) << c.expr << " in " << c.in;
    }
    // Sub replaces only the first match and returns false when there is none, leaving the string
    // as it was.
    Matcher m("b");
    std::string s = "abcb";
    EXPECT_TRUE(m.Sub("[&]", s));
    EXPECT_EQ(s, "a[b]cb");
    s = "xyz";
    EXPECT_FALSE(m.Sub("[&]", s));
    EXPECT_EQ(s, "xyz");
}

// The string stays unchanged, and the streaming form passes nothing to its callback, so the
// replacement is rejected before the first piece is handed out.
TEST(AWKStr, ABadReplacementLeavesTheStringWhole) {
    Matcher m("b");
    for (const std::string repl : {"oops\\", "\\x"}) {
        std::string s = "abcb";
        EXPECT_THROW(m.Sub(repl, s), ERegExpParser);
        EXPECT_EQ(s, "abcb");
        EXPECT_THROW(m.GSub(repl, s), ERegExpParser);
        EXPECT_EQ(s, "abcb");
        std::string written;
        EXPECT_THROW(m.GSub(repl, s, [&](const char *p, std::size_t n) { written.append(p, n); }), ERegExpParser);
        EXPECT_EQ(written, "") << "a bad replacement writes nothing";
    }
}

// Empty matches never end a field ("x*" keeps "abc" whole), a trailing delimiter gives an empty
// last field, and empty input gives no fields.
TEST(AWKStr, Split) {
    struct Case {
        std::string expr, in;
        std::vector<std::string> fields;
    } cases[] = {
        {",", "a,b,c", {"a", "b", "c"}},
        {",", "a,b,", {"a", "b", ""}},
        {",", ",a", {"", "a"}},
        {",", "", {}},
        {"x*", "abc", {"abc"}},
        {"b*", "abc", {"a", "c"}},
        {",+", "a,,,b", {"a", "b"}},
        {"\\\\", std::string(kSo) + "\\" + kSo, {kSo, kSo}},  // only the real backslash splits
        {"^a", "aaXa", {"", "", "Xa"}},  // every piece is searched as beginning a line
    };
    for (const Case &c : cases) {
        Matcher m(c.expr);
        // The preloaded "stale" entry shows that Split replaces the vector's contents rather than
        // appending to them.
        std::vector<std::string> fields = {"stale"};
        EXPECT_EQ(m.Split(c.in, fields), static_cast<int>(c.fields.size())) << c.expr << " in " << c.in;
        EXPECT_EQ(fields, c.fields) << c.expr << " in " << c.in;
    }
}

// The rules of GSub and Split applied to matches found by simulating the NFA.
struct Reference {
    TREParser parser;
    TMatchCORE_LineSeparator mode;
    std::unique_ptr<regexp_test::TNFAReference> nfa;

    // Run must come before the reference NFA is built from the parsed expression.
    Reference(const std::string &expr, TMatchCORE_LineSeparator m) : parser(expr), mode(m) {
        parser.Run();
        nfa = std::make_unique<regexp_test::TNFAReference>(parser);
    }

    // Every match from left to right; each later search starts where the last one ended, and
    // after an empty match one character (CR LF as one) further on.
    std::pair<std::string, int> GSub(const std::string &text) {
        // offsets maps each code index to its byte offset and has one more entry for the end, so
        // bytes(from, n) is valid.
        const regexp_test::Text t = regexp_test::Decode(text.c_str());
        const std::size_t n = t.codes.size();
        auto bytes = [&](std::size_t from, std::size_t to) {
            return text.substr(t.offsets[from], t.offsets[to] - t.offsets[from]);
        };
        auto found = nfa->Find(t, mode);
        // When nothing matches, the text is unchanged with a count of 0; an empty text that
        // matches gives one empty match, "<>".
        if (found.first < 0) return {text, 0};
        if (n == 0) return {"<>", 1};
        std::string out;
        int count = 0;
        std::size_t p = 0;
        for (;;) {
            auto s = static_cast<std::size_t>(found.first);
            auto e = static_cast<std::size_t>(found.second);
            // The brackets mirror the "<&>" replacement the random test passes to TAWKStr::GSub.
            out += bytes(p, s) + "<" + bytes(s, e) + ">";
            // After an empty match, one character is copied so the next search starts beyond it.
            // In CRLF mode a CR LF pair moves as one, so "$" is never found between them: "$" on
            // "a\r\nb" gives "a<>\r\nb<>".
            if (s == e && e < n) {
                const bool pair = mode == mcls_CRLF && t.codes[e] == 13 && e + 1 < n && t.codes[e + 1] == 10;
                out += bytes(e, e + (pair ? 2 : 1));
                e += pair ? 2 : 1;
            }
            ++count;
            p = e;
            // Reaching the end stops the loop, so the end is not searched again after an empty
            // match on the last character: "x*" on "ab" gives "<>a<>b", two matches.
            if (p == n) break;
            found = nfa->Find(t, mode, p);
            if (found.first < 0) break;
        }
        return {out + bytes(p, n), count};
    }

    // Each remainder is searched afresh from its own start, which is why "^" can match at the
    // start of every piece. Trace of "b*" on "abc": the empty match at 0 moves "a" into pending,
    // "b" at 0 ends the field "a", the empty match moves "c" into pending, and the leftover
    // pending becomes the last field.
    std::vector<std::string> Split(std::string str) {
        std::vector<std::string> fields;
        std::string pending;
        while (!str.empty()) {
            const regexp_test::Text t = regexp_test::Decode(str.c_str());
            const auto found = nfa->Find(t, mode);
            if (found.first < 0) {
                fields.push_back(pending + str);
                pending.clear();
                break;
            }
            const std::size_t s = t.offsets[static_cast<std::size_t>(found.first)];
            const std::size_t e = t.offsets[static_cast<std::size_t>(found.second)];
            // str is non-empty here, so offsets[1], the byte length of the first character,
            // exists.
            if (s == 0 && e == 0) {
                pending += str.substr(0, t.offsets[1]);
                str.erase(0, t.offsets[1]);
                continue;
            }
            fields.push_back(pending + str.substr(0, s));
            pending.clear();
            str.erase(0, e);
            // A match that reaches the end of the text leaves an empty last field: "a,b," gives
            // "a", "b", "".
            if (str.empty()) fields.emplace_back();
        }
        // Characters moved into pending by empty matches until the text ran out still form a final
        // field.
        if (!pending.empty()) fields.push_back(pending);
        return fields;
    }
};

// The fixed seed makes each failure reproducible.
TEST(AWKStr, GSubAndSplitFollowTheRulesOnRandomInput) {
    std::mt19937 rng(909);
    // Anchors, CR and LF escapes and the empty group "()" bring in line ends and empty matches;
    // the letters include a lone CR, a lone LF, the pair CR LF and kSo.
    const std::vector<std::string> atoms = {"a", "b", kKan, ".", "[ab]", "[^a]", "^", "$", "\\r", "\\n", "()"};
    const std::vector<std::string> letters = {"a", "b", kKan, "\r", "\n", "\r\n", kSo};
    int checked = 0;
    for (int round = 0; round < 300; ++round) {
        const std::string expr = regexp_test::RandomExpression(rng, atoms, 6, 3);
        for (TMatchCORE_LineSeparator mode : {mcls_CRLF, mcls_LF}) {
            TAWKStr m;
            m.LineSeparator = mode;
            try {
                m.SetRegExp(expr);
            } catch (const ERegExpParser &) {
                // Leaving the mode loop means an expression rejected under mcls_CRLF is not tried
                // under mcls_LF.
                break;
            }
            Reference ref(expr, mode);
            for (int i = 0; i < 6; ++i) {
                std::string text;
                const int n = static_cast<int>(rng() % 6);
                for (int k = 0; k < n; ++k) text += letters[rng() % letters.size()];
                std::string s = text;
                const int count = m.GSub("<&>", s);
                const auto expected = ref.GSub(text);
                ASSERT_EQ(s, expected.first) << "expr " << expr << " text " << text << " mode " << mode;
                ASSERT_EQ(count, expected.second) << "expr " << expr << " text " << text;
                // Handed out in pieces, the same result (the text itself when nothing matched).
                std::string streamed;
                // The streaming form runs on the untouched text, since s now holds the result of
                // the first call.
                ASSERT_EQ(m.GSub("<&>", text, [&](const char *p, std::size_t n) { streamed.append(p, n); }), count);
                ASSERT_EQ(streamed, expected.first) << "expr " << expr << " text " << text << " mode " << mode;
                std::vector<std::string> fields;
                m.Split(text, fields);
                ASSERT_EQ(fields, ref.Split(text)) << "expr " << expr << " text " << text << " mode " << mode;
                std::vector<std::string> handed;
                // The callback form gets each field as an rvalue and must hand out the same list
                // as the vector form.
                m.Split(text, [&](std::string &&f) { handed.push_back(std::move(f)); });
                ASSERT_EQ(handed, fields) << "expr " << expr << " text " << text << " mode " << mode;
                ++checked;
            }
        }
    }
    // At most 3600 checks are possible (300 rounds, 2 modes, 6 texts); requiring over 1000 keeps
    // parse failures from quietly emptying the test.
    EXPECT_GT(checked, 1000);
}

}  // namespace
