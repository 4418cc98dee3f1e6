// The quick base64 and quoted-printable decoders: usual content decoded, and everything they
// might read differently from GMime's decoders refused (the mail-level comparison with the full
// parser, in test_mime_decoder_cp932.cpp, covers what comes out then).
#include <gtest/gtest.h>

#include <string>

#include "mailstore/transfer_decoding.h"

namespace {

// An encoded text, whether the quick decoder takes it, and what it gives.
struct DecodeCase {
    // Names the case in failure messages; for Base64 the name "all 64 digits" also selects the
    // byte-by-byte check instead of comparing with `out`.
    const char* what;
    std::string in;
    // The return value the decoder must give: true when the quick decoder takes the text, false
    // when it must refuse it.
    bool decoded;
    // Compared only when `decoded` is true; refused cases leave it empty, and what the decoder
    // leaves in its output on refusal is not checked.
    std::string out;
};

}  // namespace

// Base64 cases: line breaks (LF or CR LF) and blanks between groups are skipped, and the padding
// may be split across lines; short groups, misplaced pads, data after a pad and any byte outside
// the standard digits are refused.
TEST(TransferDecoding, Base64)
{
    const DecodeCase cases[] = {
        {"empty", "", true, ""},
        {"one group", "YWJj", true, "abc"},
        {"lines, LF and CR LF, blanks", "YWJj\nZGVm\r\n Z2hp\t\n", true, "abcdefghi"},
        {"one pad", "YWI=", true, "ab"},
        {"two pads", "YQ==", true, "a"},
        {"pads split by a line break, then blanks", "YQ=\n=\r\n \n", true, "a"},
        {"all 64 digits", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==", true, ""},
        {"cut short", "YWJjZ", false, ""},
        {"two digits, no pad", "YQ", false, ""},
        {"one pad too few", "YQ=", false, ""},
        {"pad after a whole group", "YWJj=", false, ""},
        {"pad after one digit", "Y===", false, ""},
        {"data after the pad", "YQ==YWJj", false, ""},
        {"three pads", "YQ===", false, ""},
        {"a byte that is no digit", "YW*j", false, ""},
        {"URL-safe digits", "YW-_", false, ""},
        {"a zero byte", std::string("YW\0j", 4), false, ""},
        {"eight-bit byte", "YW\xe3j", false, ""},
    };
    for (const DecodeCase& c : cases) {
        std::string out;
        // ASSERT stops the whole test at the first wrong accept or refuse, so a later output check
        // never reads output from a mis-answered case.
        ASSERT_EQ(qv::mime::DecodeBase64(c.in, out), c.decoded) << c.what;
        if (!c.decoded) continue;
        // This case keeps `out` empty; instead the decoded bytes must be 0 through 255 in order,
        // 256 bytes in all.
        if (std::string(c.what) == "all 64 digits") {
            ASSERT_EQ(out.size(), 256u);
            for (int i = 0; i < 256; ++i) EXPECT_EQ(static_cast<unsigned char>(out[i]), i);
        } else {
            EXPECT_EQ(out, c.out) << c.what;
        }
    }
}

// Quoted-printable cases: hex escapes in either case and soft breaks are decoded, other bytes pass
// unchanged, and an '=' not followed by two hex digits or a line break is refused.
TEST(TransferDecoding, QuotedPrintable)
{
    const DecodeCase cases[] = {
        {"empty", "", true, ""},
        {"plain text and line ends kept", "a b\r\nc \n", true, "a b\r\nc \n"},
        {"escapes, either case", "=89=EF=8bc", true, "\x89\xef\x8b" "c"},
        {"soft breaks, LF and CR LF", "ab=\ncd=\r\nef=\n", true, "abcdef"},
        {"an encoded '='", "a=3D=3Db", true, "a==b"},
        {"eight-bit and zero bytes pass", std::string("\x82\xa0\0x", 4), true, std::string("\x82\xa0\0x", 4)},
        {"'=' at the end", "trailing=", false, ""},
        {"'=' and one digit at the end", "a=4", false, ""},
        {"'=' before no hex digit", "a=ZZb", false, ""},
        {"'=' before blanks and a break", "soft =  \nbreak", false, ""},
        {"'=' before a lone CR", "a=\rb", false, ""},
        {"'=' CR at the end", "a=\r", false, ""},
    };
    for (const DecodeCase& c : cases) {
        std::string out;
        ASSERT_EQ(qv::mime::DecodeQuotedPrintable(c.in, out), c.decoded) << c.what;
        if (c.decoded) {
            EXPECT_EQ(out, c.out) << c.what;
        }
    }
}
