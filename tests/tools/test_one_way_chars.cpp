// The characters Linux input methods type for CP932 ones (〜 U+301C for 81 60, and six more)
// take the same CP932 form in a typed pattern and in decoded mail text, while CP932 read back
// as UTF-8 keeps its usual reading.
#include <gtest/gtest.h>

#include <string>

#include "mailstore/utf8_cp932.h"
#include "text_convert.h"

namespace {

struct OneWayCase {
    const char* typed;    // UTF-8
    const char* cp932;    // the form iconv -t CP932 gives
    const char* readBack; // that CP932 character as UTF-8
};

const OneWayCase kCases[] = {
    {"\xE3\x80\x9C", "\x81\x60", "\xEF\xBD\x9E"},  // 〜 U+301C -> ～ U+FF5E
    {"\xE2\x88\x92", "\x81\x7C", "\xEF\xBC\x8D"},  // − U+2212 -> － U+FF0D
    {"\xE2\x80\x94", "\x81\x5C", "\xE2\x80\x95"},  // — U+2014 -> ― U+2015
    {"\xE2\x80\x96", "\x81\x61", "\xE2\x88\xA5"},  // ‖ U+2016 -> ∥ U+2225
    {"\xC2\xA2", "\x81\x91", "\xEF\xBF\xA0"},      // ¢ U+00A2 -> ￠ U+FFE0
    {"\xC2\xA3", "\x81\x92", "\xEF\xBF\xA1"},      // £ U+00A3 -> ￡ U+FFE1
    {"\xC2\xAC", "\x81\xCA", "\xEF\xBF\xA2"},      // ¬ U+00AC -> ￢ U+FFE2
};

}  // namespace

TEST(OneWayChars, PatternAndMailTextTakeTheSameCp932Form)
{
    for (const OneWayCase& c : kCases) {
        SCOPED_TRACE(c.typed);
        const std::string typed = std::string("10") + c.typed + "12";
        const std::string expected = std::string("10") + c.cp932 + "12";
        EXPECT_EQ(qv::text::Utf8ToCp932Exact(typed), expected);
        EXPECT_EQ(qv::text::Utf8ToCp932(typed), expected);
        std::string mail;
        ASSERT_TRUE(qv::mime::Utf8ToCp932(typed, mail));
        EXPECT_EQ(mail, expected);
        // One way: the CP932 character reads back as its own Unicode form.
        EXPECT_EQ(qv::text::Cp932ToUtf8(expected), std::string("10") + c.readBack + "12");
        EXPECT_EQ(qv::text::Utf8ToCp932Exact(std::string(c.readBack)), c.cp932);
    }
}

TEST(OneWayChars, OthersWithoutAnExactFormAreStillRefused)
{
    // ¥ U+00A5 and ‾ U+203E become 5C and 7E in iconv's table, which a pattern would read as a
    // backslash and a tilde; é has no CP932 form at all.
    for (const char* typed : {"a\xC2\xA5", "a\xE2\x80\xBE", "a\xC3\xA9"}) {
        SCOPED_TRACE(typed);
        try {
            qv::text::Utf8ToCp932Exact(typed);
            ADD_FAILURE() << "accepted";
        } catch (const qv::text::EUnconvertible& e) {
            EXPECT_EQ(e.Position(), 2u);
        }
    }
}

TEST(OneWayChars, InLosslessTextEachStaysItselfAndAPatternNamesIt)
{
    qv::text::LosslessText text;
    for (const OneWayCase& c : kCases) {
        SCOPED_TRACE(c.typed);
        const std::string line = std::string("a") + c.typed + c.readBack + "b";
        const std::string cp932 = text.ToCp932(line);
        const std::string pattern = text.ExactToCp932(c.typed);
        // A code of its own, not the look-alike's, found in the text as the pattern has it.
        EXPECT_NE(pattern, c.cp932);
        EXPECT_EQ(cp932, "a" + pattern + c.cp932 + "b");
        EXPECT_EQ(text.FromCp932(cp932), line);
        text.Clear();
        EXPECT_EQ(text.ExactToCp932(c.typed), pattern);
        EXPECT_EQ(text.ToCp932(c.typed), pattern);
    }
}
