// The language the command-line tools speak, decided from the locale variables.
#include "message_language.h"

#include <cstdlib>
#include <cstring>

#include "text_convert.h"

namespace qv::tools {

Language LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang) noexcept
{
    const char* name = nullptr;
    // The first candidate that is set and non-empty wins, so an empty LC_ALL falls through to
    // LC_MESSAGES rather than forcing English.
    for (const char* candidate : {lcAll, lcMessages, lang}) {
        if (candidate != nullptr && *candidate != '\0') {
            name = candidate;
            break;
        }
    }
    // Reading name[2] stays in bounds because strncmp has just matched two non-NUL bytes. For
    // example, "ja_JP.UTF-8" gives '_' and so Japanese, while "java" gives 'v' and so English.
    if (name == nullptr || std::strncmp(name, "ja", 2) != 0) return Language::English;
    const char after = name[2];
    return after == '\0' || after == '_' || after == '.' || after == '@' ? Language::Japanese : Language::English;
}

Language UserLanguage() noexcept
{
    return LanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::string Localized(Language language, const char* en, const char* ja)
{
    if (language == Language::English) return en;
    // The Japanese text is converted from UTF-8 only when the console takes CP932; otherwise it is
    // returned unchanged.
    return QV_CONSOLE_CP932 ? qv::text::Utf8ToCp932(ja) : std::string(ja);
}

// The environment is read again on each call, so each message follows the current locale
// variables.
std::string Localized(const char* en, const char* ja) { return Localized(UserLanguage(), en, ja); }

}  // namespace qv::tools
