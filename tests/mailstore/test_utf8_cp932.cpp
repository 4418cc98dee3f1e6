// The table-driven UTF-8 to CP932 conversion gives the C library converter's bytes for every
// character (〓 where it has none), and refuses what is not strictly well-formed UTF-8.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "mailstore/utf8_cp932.h"

namespace {

std::string Utf8(std::uint32_t cp)
{
    std::string s;
    qv::mime::AppendUtf8(s, cp);
    return s;
}

// What the C library's converter makes of one character, 〓 when it refuses it.
std::string ByIconv(iconv_t cd, const std::string& utf8)
{
    char out[16];
    char* in = const_cast<char*>(utf8.data());
    char* o = out;
    std::size_t inLeft = utf8.size(), outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) return "\x81\xAC";
    return std::string(out, static_cast<std::size_t>(o - out));
}

}  // namespace

TEST(Utf8Cp932, EveryCharacterAsTheCLibraryConvertsIt)
{
    const iconv_t cd = iconv_open("CP932", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::vector<std::uint32_t> points;
    for (std::uint32_t cp = 0; cp < 0x10000; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF) points.push_back(cp);
    // Past the BMP: emoji, a character outside CP932, tag characters (which the converter drops).
    for (std::uint32_t cp : {0x10000u, 0x1F371u, 0x20BB7u, 0xE0001u, 0xE007Fu, 0x10FFFFu}) points.push_back(cp);
    // All at once in one text (each character converted alone must give the same), twice so the
    // second pass reads the remembered answers.
    std::string text, expected;
    for (std::uint32_t cp : points) {
        text += Utf8(cp);
        expected += ByIconv(cd, Utf8(cp));
    }
    iconv_close(cd);
    for (int pass = 0; pass < 2; ++pass) {
        std::string out;
        ASSERT_TRUE(qv::mime::Utf8ToCp932(text, out));
        ASSERT_EQ(out.size(), expected.size());
        EXPECT_TRUE(out == expected) << "pass " << pass;
    }
    // A few known ones, the converter aside.
    std::string out;
    ASSERT_TRUE(qv::mime::Utf8ToCp932("a\xE4\xBC\x9A\xE8\xAD\xB0\xEF\xBD\xB6\xE2\x91\xA0\xF0\x9F\x8D\xB1", out));
    EXPECT_EQ(out, "a\x89\xEF\x8B\x63\xB6\x87\x40\x81\xAC");  // a, 会議, half-width ｶ, ①, 〓 for 🍱
}

TEST(Utf8Cp932, RefusesWhatIsNotWellFormed)
{
    const std::string refused[] = {
        "a\x80",                  // a continuation byte alone
        "\xC0\xAF",               // overlong '/'
        "\xC1\xBF",               // overlong
        "\xE0\x80\xAF",           // overlong, three bytes
        "\xF0\x80\x80\xAF",       // overlong, four bytes
        "\xED\xA0\x80",           // a surrogate
        "\xF4\x90\x80\x80",       // past U+10FFFF
        "\xF5\x80\x80\x80",       // no such lead byte
        "\xFF",                   //
        "\xE4\xBC",               // cut short at the end
        "\xE4\xBC" "a",           // cut short before ASCII
        "\x82\xA0\x82\xA2",       // Shift_JIS
    };
    for (const std::string& bytes : refused) {
        std::string out;
        EXPECT_FALSE(qv::mime::Utf8ToCp932(bytes, out)) << bytes;
    }
    std::string out = "old";
    ASSERT_TRUE(qv::mime::Utf8ToCp932("", out));
    EXPECT_EQ(out, "");
}

// Threads that meet characters not asked for yet all get the converter's answer.
TEST(Utf8Cp932, ThreadsShareTheTable)
{
    std::string text;
    for (std::uint32_t cp = 0x4E00; cp < 0x5E00; ++cp) text += Utf8(cp);
    std::string first;
    std::vector<std::string> outs(4);
    std::vector<std::thread> threads;
    for (std::string& out : outs) threads.emplace_back([&text, &out] { qv::mime::Utf8ToCp932(text, out); });
    for (std::thread& t : threads) t.join();
    ASSERT_TRUE(qv::mime::Utf8ToCp932(text, first));
    for (const std::string& out : outs) EXPECT_TRUE(out == first);
}
