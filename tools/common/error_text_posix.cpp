// The C library's error texts in the user's language: glibc translates them through the
// locale's LC_MESSAGES; the text comes in UTF-8, the console's encoding.
#include <clocale>
#include <cstring>
#include <locale.h>

#include "message_language.h"

namespace qv::tools {
namespace {

// The locale of the environment's messages with UTF-8 characters, or none where the system
// does not have it (an unknown name, a locale not generated).
locale_t MessagesLocale()
{
    locale_t messages = newlocale(LC_MESSAGES_MASK, "", static_cast<locale_t>(nullptr));
    if (messages == static_cast<locale_t>(nullptr)) return messages;
    locale_t both = newlocale(LC_CTYPE_MASK, "C.UTF-8", messages);
    if (both == static_cast<locale_t>(nullptr)) freelocale(messages);
    return both;
}

}  // namespace

std::string ErrorText(int error)
{
    if (UserLanguage() == Language::Japanese) {
        // Made once and kept for the life of the process, as the C library keeps its own.
        static const locale_t messages = MessagesLocale();
        if (messages != static_cast<locale_t>(nullptr)) return strerror_l(error, messages);
    }
    return std::strerror(error);
}

}  // namespace qv::tools
