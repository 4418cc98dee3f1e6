// The text-file reader: line ends, zero bytes, line numbers, lines and characters across
// block boundaries, the end of the file on both cursors, and the errors.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linesearch/txtfile.h"
#include "temp_text_file.h"

namespace {

using regexp_test::TempTextFile;
using namespace std::string_literals;

// Block sizes run from one byte up to the default, so at sizes 1 and 2 every CR LF pair and
// double-byte character straddles a block boundary, while the default size reads these short texts
// in one block.
const std::size_t kBlockSizes[] = {1, 2, 3, 5, 8, TTxtFile::DefaultBuffSize};

// Collects (line number, line) pairs until EEndOfFile ends the loop. It relies on each read of a
// line leaving the base at that line's end, so the next AdvanceBase yields the following line's
// leading line feed.
std::vector<std::pair<std::int64_t, std::string>> AllLines(TTxtFile &file, bool lent) {
    std::vector<std::pair<std::int64_t, std::string>> lines;
    std::string scratch;
    try {
        for (;;) {
            file.AdvanceBase();
            if (lent) {
                // With lent, the line comes back as a view that may use scratch, so it is copied
                // into a std::string before the next step.
                const std::string_view line = file.ThisLine(scratch);
                lines.emplace_back(file.LineNo(), std::string(line));
            } else {
                RE_LineInfo_t info = file.GetThisLine();
                lines.emplace_back(info.LineNo, info.Line);
            }
        }
    } catch (const EEndOfFile &) {
    }
    return lines;
}

// Each call opens its own reader with a fresh cancel flag, no message dispatch and the given block
// size.
std::vector<std::pair<std::int64_t, std::string>> AllLines(const std::string &path, std::size_t block, bool lent = false) {
    bool cancel = false;
    TTxtFile file(path, cancel, TProcessMessages(), block);
    return AllLines(file, lent);
}

// The bytes read where they lie, with three bytes of room after them.
struct InPlace {
    // buffer and cancel are declared before file, so both exist when file is built with a pointer
    // into buffer and a reference to cancel. Only bytes.size() is passed as the length, and the 0
    // gives line numbers from 1, matching the file cases.
    explicit InPlace(const std::string &bytes) : buffer(bytes + "???"), file(&buffer[0], bytes.size(), cancel, 0) {}
    std::string buffer;
    bool cancel = false;
    TTxtFile file;
};

// The codes include the line feed that the first AdvanceBase returns before any character of the
// file.
std::vector<WChar_t> BaseCodes(const std::string &path, std::size_t block) {
    bool cancel = false;
    TTxtFile file(path, cancel, TProcessMessages(), block);
    std::vector<WChar_t> codes;
    try {
        for (;;) codes.push_back(file.AdvanceBase());
    } catch (const EEndOfFile &) {
    }
    return codes;
}

struct LinesCase {
    const char *name;
    std::string bytes;
    std::vector<std::pair<std::int64_t, std::string>> lines;
};

TEST(TxtFile, HandsOutEveryLineWithItsNumberWhateverTheLineEndsAndBlockSize) {
    // 300 bytes is far beyond blocks of 1 to 8, so the line is assembled over many refills.
    const std::string longLine(300, 'x');
    // In "CR CR LF", the first CR ends "ab" and the CR LF then ends an empty second line.
    const LinesCase cases[] = {
        {"LF", "ab\ncd\n", {{1, "ab"}, {2, "cd"}}},
        {"last line without line end", "ab\ncd", {{1, "ab"}, {2, "cd"}}},
        {"CR LF", "ab\r\ncd\r\n", {{1, "ab"}, {2, "cd"}}},
        {"lone CR", "ab\rcd\r", {{1, "ab"}, {2, "cd"}}},
        {"CR CR LF is a lone CR and a CR LF", "ab\r\r\ncd", {{1, "ab"}, {2, ""}, {3, "cd"}}},
        {"empty lines", "\n\nx\n", {{1, ""}, {2, ""}, {3, "x"}}},
        {"zero bytes kept in their lines", std::string("a\0b\n\0", 5), {{1, std::string("a\0b", 3)}, {2, std::string(1, '\0')}}},
        {"double-byte characters", "\x82\xa0\x82\xa2\n\x95\x5c", {{1, "\x82\xa0\x82\xa2"}, {2, "\x95\x5c"}}},
        {"a line longer than any small block", longLine + "\nz", {{1, longLine}, {2, "z"}}},
    };
    // Each case is read from a file at every block size, once copied and once lent, and then in
    // place.
    for (const LinesCase &c : cases) {
        TempTextFile file(c.bytes);
        for (std::size_t block : kBlockSizes) {
            EXPECT_EQ(AllLines(file.Path(), block), c.lines) << c.name << ", block " << block;
            EXPECT_EQ(AllLines(file.Path(), block, true), c.lines) << c.name << ", lent, block " << block;
        }
        InPlace text(c.bytes);
        EXPECT_EQ(AllLines(text.file, true), c.lines) << c.name << ", in place";
    }
}

TEST(TxtFile, BaseReadsLineEndsAsOneLineFeedAndDoubleByteCharactersWhole) {
    // The s suffix keeps the zero byte, which a plain literal would end at. The split literal
    // keeps b out of the hex escape. Traced: 0x82 0xA0 becomes 0x82A0, CR LF becomes one 0x0A, a
    // lone CR becomes 0x0A, and the zero byte becomes RE_NUL_WCHAR.
    TempTextFile file("a\x82\xa0" "b\r\nc\rd\0e"s);
    const std::vector<WChar_t> expected = {0x0A, 'a', 0x82A0, 'b', 0x0A, 'c', 0x0A, 'd', RE_NUL_WCHAR, 'e'};
    for (std::size_t block : kBlockSizes) EXPECT_EQ(BaseCodes(file.Path(), block), expected) << block;
    InPlace text("\0a\x82\xa0" "b\r\nc\rd\0e"s);
    std::vector<WChar_t> codes;
    try {
        for (;;) codes.push_back(text.file.AdvanceBase());
    } catch (const EEndOfFile &) {
    }
    std::vector<WChar_t> withZero = expected;
    // The in-place text starts with a zero byte, which shows up right after the leading line feed.
    withZero.insert(withZero.begin() + 1, RE_NUL_WCHAR);
    EXPECT_EQ(codes, withZero) << "in place, a zero byte first";
}

TEST(TxtFile, LookAheadReadsOnFromTheBaseAndReturnsZeroAtTheEnd) {
    TempTextFile file("a\x82\xa0\r\nb\rc");
    for (std::size_t block : kBlockSizes) {
        bool cancel = false;
        TTxtFile txt(file.Path(), cancel, TProcessMessages(), block);
        EXPECT_EQ(txt.AdvanceBase(), 0x0A);
        std::vector<WChar_t> ahead;
        // Nine reads pass the end: after 'c', which has no line end, the look-ahead gives one 0x0A
        // and then zeros.
        for (int i = 0; i < 9; ++i) ahead.push_back(txt.GetWChar());
        const std::vector<WChar_t> expected = {'a', 0x82A0, 0x0A, 'b', 0x0A, 'c', 0x0A, 0, 0};
        EXPECT_EQ(ahead, expected) << block;
        // The base is where it was: the look-ahead does not count lines.
        EXPECT_EQ(txt.LineNo(), 1);
        EXPECT_EQ(txt.GetThisLine().Line, "a\x82\xa0");
    }
}

TEST(TxtFile, AfterTheLastLineTheBaseRaisesEndOfFileEachTime) {
    TempTextFile file("ab");
    bool cancel = false;
    TTxtFile txt(file.Path(), cancel);
    // The base gives no line feed after the final 'b'. It raises instead, and the character reads
    // then answer 0.
    EXPECT_EQ(txt.AdvanceBase(), 0x0A);
    EXPECT_EQ(txt.AdvanceBase(), 'a');
    EXPECT_EQ(txt.AdvanceBase(), 'b');
    EXPECT_THROW(txt.AdvanceBase(), EEndOfFile);
    EXPECT_THROW(txt.AdvanceBase(), EEndOfFile);
    EXPECT_EQ(txt.GetChar(), 0);
    EXPECT_EQ(txt.GetWChar(), 0);
}

TEST(TxtFile, MissingFileEmptyFileAndCancel) {
    bool cancel = false;
    // Both failures surface from the constructor itself, so no reader object ever exists.
    EXPECT_THROW(TTxtFile("/nonexistent/qvgrep/file.txt", cancel), EFileNotFound);
    TempTextFile empty("");
    EXPECT_THROW(TTxtFile(empty.Path(), cancel), EEndOfFile);

    TempTextFile text("a\nb\nc\n");
    int dispatched = 0;
    // cancel is held by reference, so setting it after construction still stops the next
    // GetThisLine.
    TTxtFile txt(text.Path(), cancel, [&] { ++dispatched; }, 2);
    EXPECT_GT(dispatched, 0);  // after the first block
    txt.AdvanceBase();
    cancel = true;
    EXPECT_THROW(txt.GetThisLine(), EGrepCancel);
}

TEST(TxtFile, ReadsFromASourceAfterBytesAlreadyTaken) {
    TempTextFile file("cd\nef\n");
    TTxtSource rest(file.Path());
    bool cancel = false;
    TTxtFile txt(TTxtSource("ab\n", rest.Release()), cancel, 10, TProcessMessages(), 2);
    std::vector<std::pair<std::int64_t, std::string>> lines;
    try {
        for (;;) {
            txt.AdvanceBase();
            RE_LineInfo_t info = txt.GetThisLine();
            lines.emplace_back(info.LineNo, info.Line);
        }
    } catch (const EEndOfFile &) {
    }
    const std::vector<std::pair<std::int64_t, std::string>> expected = {{11, "ab"}, {12, "cd"}, {13, "ef"}};
    EXPECT_EQ(lines, expected);
}

// StepBase is AdvanceBase without the exception: the same characters and line numbers in the
// same order, then false where AdvanceBase raises, each time, with the look-ahead at its end.
TEST(TxtFile, StepBaseReadsWhatAdvanceBaseReadsAndAnswersFalseAtTheEnd) {
    const std::string texts[] = {"ab\ncd\n", "ab\r\rcd", std::string("a\0\x82\xa0\n\0", 6), "\x82\xa0\x82", "\n", "x"};
    for (const std::string &bytes : texts) {
        TempTextFile file(bytes);
        for (std::size_t block : kBlockSizes) {
            bool cancel = false;
            TTxtFile thrown(file.Path(), cancel, TProcessMessages(), block);
            TTxtFile stepped(TTxtFile::EmptyAtEnd, TTxtSource(file.Path()), cancel, 0, TProcessMessages(), block);
            for (;;) {
                // The 0xFFFF sentinel shows that StepBase leaves c untouched when it answers
                // false.
                WChar_t c = 0xFFFF;
                const bool more = stepped.StepBase(c);
                if (!more) {
                    EXPECT_EQ(c, 0xFFFF);
                    EXPECT_THROW(thrown.AdvanceBase(), EEndOfFile);
                    break;
                }
                // ASSERT_NO_THROW ends the test if thrown runs out before stepped does.
                ASSERT_NO_THROW(EXPECT_EQ(thrown.AdvanceBase(), c) << block);
                EXPECT_EQ(stepped.LineNo(), thrown.LineNo());
                EXPECT_FALSE(stepped.AtEnd());
            }
            // Further calls after the end keep the same answers, and the line number stays where
            // the last line left it.
            EXPECT_TRUE(stepped.AtEnd());
            WChar_t c = 0;
            EXPECT_FALSE(stepped.StepBase(c));
            EXPECT_THROW(stepped.AdvanceBase(), EEndOfFile);
            EXPECT_EQ(stepped.GetWChar(), 0);
            EXPECT_EQ(stepped.LineNo(), thrown.LineNo());
        }
    }
}

// An empty source read with EmptyAtEnd gives a reader that stands where one stands after
// its last line; the constructors without it raise EEndOfFile as before.
TEST(TxtFile, EmptySourceWithEmptyAtEndIsAReaderAtItsEnd) {
    TempTextFile empty("");
    bool cancel = false;
    // The 7 is the starting line number, which an empty source keeps as its LineNo.
    EXPECT_THROW(TTxtFile(TTxtSource(empty.Path()), cancel, 7), EEndOfFile);
    TTxtFile txt(TTxtFile::EmptyAtEnd, TTxtSource(empty.Path()), cancel, 7);
    EXPECT_TRUE(txt.AtEnd());
    WChar_t c = 0;
    EXPECT_FALSE(txt.StepBase(c));
    EXPECT_THROW(txt.AdvanceBase(), EEndOfFile);
    // GetThisLine also raises here, since there is no line for the base to stand on.
    EXPECT_THROW(txt.GetThisLine(), EEndOfFile);
    EXPECT_EQ(txt.GetChar(), 0);
    EXPECT_EQ(txt.GetWChar(), 0);
    EXPECT_EQ(txt.LineNo(), 7);
}

}  // namespace
