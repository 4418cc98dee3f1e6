// qvgrep's colours: GREP_COLORS and GREP_COLOR read as GNU grep 3.8 reads them.
#include <gtest/gtest.h>

#include <string>

#include "grep_colors.h"

namespace {

using qv::grep_command::ColorsFromEnvironment;
using qv::grep_command::GrepColors;

// The colours as one line, for comparing: ms mc sl cx fn ln bn se ("_" where empty), then rv and ne.
std::string Show(const GrepColors& c)
{
    std::string line;
    for (const std::string* s : {&c.selectedMatch, &c.contextMatch, &c.selectedLine, &c.contextLine, &c.fileName,
                                 &c.lineNumber, &c.byteOffset, &c.separator})
        line += (line.empty() ? "" : " ") + (s->empty() ? "_" : *s);
    return line + (c.reverse ? " rv" : "") + (c.noErase ? " ne" : "");
}

TEST(GrepColors, CapabilitiesAreReadAsGrepReadsThem)
{
    const struct {
        const char* grepColor;   // null: unset
        const char* grepColors;  // null: unset
        std::string colors;
        bool warns;
    } cases[] = {
        {nullptr, nullptr, "01;31 01;31 _ _ 35 32 32 36", false},
        {nullptr, "", "01;31 01;31 _ _ 35 32 32 36", false},
        {nullptr, "ms=34:mc=33:sl=1:cx=2:fn=4:ln=5:bn=6:se=7", "34 33 1 2 4 5 6 7", false},
        {nullptr, "mt=01;32", "01;32 01;32 _ _ 35 32 32 36", false},
        {nullptr, "ms=4:mt", "4 4 _ _ 35 32 32 36", false},        // mt without a value copies ms
        {nullptr, "ms=:fn=", "_ 01;31 _ _ _ 32 32 36", false},         // empty: not coloured
        {nullptr, "rv:ne", "01;31 01;31 _ _ 35 32 32 36 rv ne", false},
        {nullptr, "rv=1", "01;31 01;31 _ _ 35 32 32 36 rv", false},  // a boolean with a value still counts
        {nullptr, "zz=1:ln=34", "01;31 01;31 _ _ 35 34 32 36", false},  // unknown names are passed over
        {nullptr, "ln=34:ms=3x:fn=1", "01;31 01;31 _ _ 35 34 32 36", false},  // stops at a bad value, keeps what came before
        {nullptr, "ln=34:=1:fn=1", "01;31 01;31 _ _ 35 34 32 36", false},
        {nullptr, "ln=3=4:fn=1", "01;31 01;31 _ _ 35 32 32 36", false},
        {nullptr, "::ln=34", "01;31 01;31 _ _ 35 34 32 36", false},
        {"1;32", nullptr, "1;32 1;32 _ _ 35 32 32 36", true},
        {"1;x", nullptr, "01;31 01;31 _ _ 35 32 32 36", false},  // not an SGR: ignored, no warning
        {"", nullptr, "01;31 01;31 _ _ 35 32 32 36", false},
        {"1", "mt=4", "4 4 _ _ 35 32 32 36", false},  // GREP_COLORS wins: no warning
        {"1", "ms=4", "4 1 _ _ 35 32 32 36", true},   // mc still from GREP_COLOR
        {"1", "ms=4:mc=5", "4 5 _ _ 35 32 32 36", false},
        {"1", "mt=", "_ _ _ _ 35 32 32 36", false},
        {"1", "ms=4:mt", "4 4 _ _ 35 32 32 36", false},
        {"1", "ms=3x:mc=4", "1 1 _ _ 35 32 32 36", true},
    };
    for (const auto& c : cases) {
        GrepColors colors;
        const std::string warning = ColorsFromEnvironment(c.grepColor, c.grepColors, colors);
        const std::string what = std::string(c.grepColor ? c.grepColor : "-") + " / " + (c.grepColors ? c.grepColors : "-");
        EXPECT_EQ(Show(colors), c.colors) << what;
        EXPECT_EQ(warning.empty(), !c.warns) << what;
        if (c.warns) {
            EXPECT_EQ(warning, std::string("warning: GREP_COLOR='") + c.grepColor + "' is deprecated; use GREP_COLORS='mt=" +
                                   c.grepColor + "'");
        }
    }
}

TEST(GrepColors, SequencesWithAndWithoutErase)
{
    GrepColors c;
    EXPECT_EQ(c.Start("01;31"), "\x1b[01;31m\x1b[K");
    EXPECT_EQ(c.End("01;31"), "\x1b[m\x1b[K");
    EXPECT_EQ(c.Start(""), "");
    EXPECT_EQ(c.End(""), "");
    c.noErase = true;
    EXPECT_EQ(c.Start("1"), "\x1b[1m");
    EXPECT_EQ(c.End("1"), "\x1b[m");
}

}  // namespace
