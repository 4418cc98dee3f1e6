// awkstr's messages in English and Japanese.
#include "awkstr_messages.h"

#include "message_language.h"
#include "regexp/errors.h"
#include "text_convert.h"

namespace qv::awkstr_messages {
namespace {

using qv::tools::Language;
using qv::tools::Localized;

// True only when the user's language is English. The functions that build a sentence around a
// number use it to pick the language themselves instead of passing both texts to Localized.
bool English() { return qv::tools::UserLanguage() == Language::English; }

// A CP932 text in the console's encoding.
std::string Console(const std::string& cp932) { return QV_CONSOLE_CP932 ? cp932 : qv::text::Cp932ToUtf8(cp932); }

// The position suffix added after error texts: character 7 gives " (position 7)" in English. The
// number is formatted once and shared by both languages.
std::string At(std::size_t character)
{
    const std::string n = std::to_string(character);
    if (English()) return " (position " + n + ")";
    return Localized(Language::Japanese, "", ("（" + n + " 文字目）").c_str());
}

}  // namespace

std::string HelpHint()
{
    return Localized("run with --help for more information.", "詳しくは --help を付けて実行してください。");
}

std::string TextAndFilesExclusive()
{
    return Localized("-s TEXT and FILE operands exclude each other", "-s TEXT と FILE は同時に指定できません");
}

std::string HexNeedsText() { return Localized("--hex needs -s TEXT", "--hex には -s TEXT が必要です"); }

std::string InPlaceSubOnly() { return Localized("-i works with sub and gsub only", "-i は sub と gsub でだけ使えます"); }

std::string InPlaceNotText() { return Localized("-i edits FILEs, not -s TEXT", "-i が編集するのは FILE で、-s TEXT ではありません"); }

std::string InPlaceNeedsFiles() { return Localized("-i needs FILE operands", "-i には FILE が必要です"); }

std::string StdinNotEditable()
{
    return Localized("standard input cannot be edited in place", "標準入力はその場で編集できません");
}

std::string NotRegularFile(const std::string& file)
{
    return file + Localized(": not a regular file: not edited in place", ": 通常のファイルではないため、その場で編集しません");
}

std::string CannotRead(const std::string& label, std::size_t lineNo)
{
    const std::string n = std::to_string(lineNo);
    if (English()) return "cannot read " + label + " after line " + n;
    return label + Localized(Language::Japanese, "", (" の " + n + " 行目より後を読めません").c_str());
}

// Wraps `lookalike` in a warning that it is not a back-reference and that '&' stands for the whole
// matched text.
std::string LookalikeWarning(const std::string& lookalike)
{
    return Localized("warning: ", "警告: ") + lookalike +
           Localized(", not a back-reference (there are none; '&' is the matched text)",
                     " は後方参照ではありません（後方参照はありません。'&' が一致したテキストです）");
}

// `doing` is put in parentheses after the out-of-memory text, so "x" gives "out of memory (x)".
std::string OutOfMemory(const std::string& doing)
{
    return Localized("out of memory (", "メモリが足りません（") + doing + Localized(")", "）");
}

// ErrorText supplies the system's text for the errno value, in the user's language where the
// platform has one.
std::string WriteError(int error) { return Localized("write error: ", "書き込みエラー: ") + qv::tools::ErrorText(error); }

std::string FileError(const std::string& file, int error) { return file + ": " + qv::tools::ErrorText(error); }

// English users get the engine's English text for e's kind. Others get e's own CP932 message
// through Console, which passes it through when the console uses CP932 and converts it to UTF-8
// otherwise.
std::string EngineError(const ERegExpParser& e, std::size_t character)
{
    return (English() ? std::string(RE_ErrorMessageEnglish(e.Kind())) : Console(e.Message())) + At(character);
}

// Awkstr's own checks: the CP932 text goes through Console, then the same position suffix as
// engine errors.
std::string SyntaxError(const std::string& cp932, std::size_t character) { return Console(cp932) + At(character); }

}  // namespace qv::awkstr_messages
