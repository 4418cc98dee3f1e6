// The tools' language from the locale variables, and texts and system errors in it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "message_language.h"
#include "tools/locale_env.h"

namespace {

using qv::tools::Language;

// Each row gives LC_ALL, LC_MESSAGES and LANG in that order of precedence, with nullptr meaning
// unset; for example, {"", "ja_JP.UTF-8", "C"} yields Japanese because LC_MESSAGES is the first
// non-empty one.
TEST(MessageLanguage, TheFirstSetNonEmptyVariableNamesTheLanguage)
{
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        // Together the rows show that "ja" counts only as a whole language part before '_', '.' or
        // '@', so "jav_ID" stays English.
        Language expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, Language::English},
        {nullptr, nullptr, "ja_JP.UTF-8", Language::Japanese},
        {nullptr, nullptr, "ja_JP.SJIS", Language::Japanese},
        {nullptr, nullptr, "ja", Language::Japanese},
        {nullptr, nullptr, "ja.UTF-8", Language::Japanese},
        {nullptr, nullptr, "ja_JP@cjknarrow", Language::Japanese},
        {nullptr, nullptr, "C", Language::English},
        {nullptr, nullptr, "POSIX", Language::English},
        {nullptr, nullptr, "en_US.UTF-8", Language::English},
        {nullptr, nullptr, "jav_ID", Language::English},  // Javanese, not Japanese
        {"C", nullptr, "ja_JP.UTF-8", Language::English},  // LC_ALL first
        {"", nullptr, "ja_JP.UTF-8", Language::Japanese},  // an empty one is passed over
        {"", "ja_JP.UTF-8", "C", Language::Japanese},
        {nullptr, "en_GB", "ja_JP.UTF-8", Language::English},
        {"ja_JP.eucJP", "C", "C", Language::Japanese},
    };
    for (const auto& c : cases) {
        // Shows unset and empty apart, so a failing row tells which variable was missing and which
        // was set to nothing.
        const auto show = [](const char* v) { return v == nullptr ? std::string("(unset)") : "'" + std::string(v) + "'"; };
        EXPECT_EQ(qv::tools::LanguageFromLocale(c.lcAll, c.lcMessages, c.lang), c.expected)
            << show(c.lcAll) << " " << show(c.lcMessages) << " " << show(c.lang);
    }
}

TEST(MessageLanguage, TextsAndErrorsFollowTheEnvironment)
{
    {
        // Each block holds its own environment object, so that object's lifetime ends before the
        // next block makes another.
        tools_test::LocaleEnv env("");
        // UserLanguage takes no arguments, unlike LanguageFromLocale, so it answers from the
        // environment this block set up.
        EXPECT_EQ(qv::tools::UserLanguage(), Language::English);
        EXPECT_EQ(qv::tools::Localized("read error", "読み込みエラー"), "read error");
        // In English, ErrorText gives the same text as strerror for the same code.
        EXPECT_EQ(qv::tools::ErrorText(ENOENT), std::strerror(ENOENT));
    }
    {
        tools_test::LocaleEnv env("ja_JP.UTF-8");
        EXPECT_EQ(qv::tools::UserLanguage(), Language::Japanese);
        EXPECT_EQ(qv::tools::Localized("read error", "読み込みエラー"), "読み込みエラー");
        // The C library's translation where it has one, its English text otherwise: never empty.
        EXPECT_FALSE(qv::tools::ErrorText(ENOENT).empty());
    }
}

}  // namespace
