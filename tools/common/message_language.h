// The language the command-line tools speak to their user: Japanese when the locale names it
// (LC_ALL, else LC_MESSAGES, else LANG, as gettext programs decide), English otherwise; and
// the texts of messages and of system errors in that language, in the console's encoding.
#pragma once

#include <string>

namespace qv::tools {

enum class Language { English, Japanese };

// The language named by the first of lcAll, lcMessages and lang that is set and non-empty:
// Japanese for "ja" and "ja_*" / "ja.*" / "ja@*", English for anything else or none.
Language LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang) noexcept;

// The language of the process environment, read at each call.
Language UserLanguage() noexcept;

// A message given in both languages (ja in UTF-8), in the user's language and the console's
// encoding (CP932 on Windows).
std::string Localized(const char* en, const char* ja);
std::string Localized(Language language, const char* en, const char* ja);

// The C library's text for errno value `error`: its translation for the user's locale where
// the library has one, its English text otherwise.
std::string ErrorText(int error);

}  // namespace qv::tools
