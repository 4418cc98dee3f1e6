// Match cases on double-byte text, run through every matcher as in test_match_cases.cpp:
// searches start on character boundaries only, so a trail byte is never taken for the
// ASCII character it equals (ソ and 表 end in a backslash, the full-width space in '@'),
// and a lone lead byte before the terminator is a character of its own.
#include <gtest/gtest.h>

#include <string>

#include "match_cases.h"

namespace {

using regexp_test::At;
using regexp_test::kNoMatch;
using regexp_test::MatchRow;

constexpr TMatchCORE_LineSeparator CRLF = mcls_CRLF;

const MatchRow kDoubleByte[] = {
    {"@", CRLF, "　", kNoMatch},
    {"@", CRLF, "　@", At(2, 1)},
    {"\\\\", CRLF, "ソ\\", At(2, 1)},
    {"\\\\", CRLF, "xソ", kNoMatch},
    {"ソ+", CRLF, "aソソ", At(1, 4)},
    {"漢", CRLF, "a漢", At(1, 2)},
};

const MatchRow kLoneLeadByte[] = {
    {"a", CRLF, "\x81", kNoMatch},
    {".", CRLF, "x\x81", At(0, 1)},
    {"\\x81", CRLF, "a\x81", At(1, 1)},
};

class MatchCases : public ::testing::TestWithParam<MatchRow> {};

TEST_P(MatchCases, EveryMatcherAgrees) { EXPECT_TRUE(regexp_test::EveryMatcherAgrees(GetParam())); }

INSTANTIATE_TEST_SUITE_P(DoubleByte, MatchCases, ::testing::ValuesIn(kDoubleByte));
INSTANTIATE_TEST_SUITE_P(LoneLeadByte, MatchCases, ::testing::ValuesIn(kLoneLeadByte));

}  // namespace
