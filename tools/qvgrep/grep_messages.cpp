// qvgrep's messages in English and Japanese.
#include "grep_messages.h"

#include <cerrno>

#include "message_language.h"
#include "regexp/errors.h"
#include "text_convert.h"

namespace qv::grep_messages {

using qv::tools::Localized;

std::string UsageHint()
{
    return Localized("Usage: qvgrep [OPTIONS] PATTERN [FILE...]; --help for more.",
                     "使い方: qvgrep [オプション] パターン [ファイル...]（詳しくは --help）");
}

std::string InvalidOption(const std::string& letter)
{
    // The closing quote is added after the localized text and is shared by both languages; for the
    // letter x the English text is "invalid option -- 'x'".
    return Localized("invalid option -- '", "無効なオプションです -- '") + letter + "'";
}

std::string UnrecognizedOption(const std::string& argument)
{
    return Localized("unrecognized option '", "認識できないオプションです '") + argument + "'";
}

std::string AmbiguousOption(const std::string& argument)
{
    return Localized("option '", "オプション '") + argument +
           Localized("' is ambiguous; possibilities:", "' は曖昧です。候補:");
}

std::string NoArgumentAllowed(const std::string& longName)
{
    return Localized("option '--", "オプション '--") + longName +
           Localized("' doesn't allow an argument", "' は引数を取りません");
}

std::string UnknownDevicesMethod() { return Localized("unknown devices method", "不明なデバイスの扱い方です"); }

std::string TooManyThreads(int most)
{
    // With most = 8 this gives "-j: at most 8 threads", or "-j: スレッドは最大 8 個です" in Japanese.
    return Localized("-j: at most ", "-j: スレッドは最大 ") + std::to_string(most) + Localized(" threads", " 個です");
}

std::string InvalidMatcher(const std::string& name)
{
    return Localized("invalid matcher ", "無効なマッチャーです: ") + name;
}

std::string ConflictingMatchers() { return Localized("conflicting matchers specified", "マッチャーの指定が矛盾しています"); }

std::string PerlUnsupported()
{
    return Localized("-P (Perl syntax) is not supported; -E takes POSIX extended syntax",
                     "-P（Perl の構文）には対応していません。-E は POSIX 拡張正規表現を受け付けます");
}

std::string OutOfMemory() { return Localized("out of memory", "メモリが足りません"); }

// The system's text for the error number follows the localized prefix.
std::string WriteError(int error) { return Localized("write error: ", "書き込みエラー: ") + qv::tools::ErrorText(error); }

std::string ReadError() { return Localized("read error", "読み込みエラー"); }

// No wording of its own: only the system's text for EISDIR.
std::string IsADirectory() { return qv::tools::ErrorText(EISDIR); }

std::string RecursiveLoop()
{
    return Localized("warning: recursive directory loop", "警告: ディレクトリの再帰的なループです");
}

std::string BinaryFileMatches(const std::string& label)
{
    // The label and ": " go in front of the localized text; label a.txt gives "a.txt: binary file
    // matches".
    return Localized("binary file matches", "バイナリファイルが一致しました").insert(0, label + ": ");
}

std::string LooksUtf8(const std::string& label)
{
    return label + Localized(": looks like UTF-8 text; --encoding=utf8 or auto reads it as such",
                             ": UTF-8 のテキストのようです。--encoding=utf8 または auto で UTF-8 として読みます");
}

std::string InputIsOutput() { return Localized("input file is also the output", "入力ファイルが出力先でもあります"); }

std::string PatternUnconvertible(std::size_t number, bool numbered, const std::string& reason)
{
    // With numbered false the number is left out, as in "pattern: reason"; with number 2 the text
    // is "pattern 2: reason".
    const std::string n = numbered ? " " + std::to_string(number) : "";
    return Localized("pattern", "パターン") + n + ": " + reason;
}

std::string EngineError(const ERegExpParser& e)
{
    // English takes the engine's English text for the error kind. Japanese takes e.Message(),
    // converted from CP932 to UTF-8 unless QV_CONSOLE_CP932 is set.
    if (qv::tools::UserLanguage() == qv::tools::Language::English) return RE_ErrorMessageEnglish(e.Kind());
    return QV_CONSOLE_CP932 ? e.Message() : qv::text::Cp932ToUtf8(e.Message());
}

std::string Position(std::size_t character, std::size_t number, std::size_t count)
{
    const std::string at = std::to_string(character);
    const std::string of = std::to_string(number);
    // Character 5, number 2 and count 3 give " (position 5 of pattern 2)"; with count 1 the text
    // is " (position 5)".
    if (qv::tools::UserLanguage() == qv::tools::Language::English)
        return " (position " + at + (count > 1 ? " of pattern " + of : "") + ")";
    // Japanese puts the pattern before the position, as in "（パターン 2 の 5 文字目）", with full-width
    // parentheses.
    const std::string ja = "（" + (count > 1 ? "パターン " + of + " の " : std::string()) + at + " 文字目）";
    return Localized(qv::tools::Language::Japanese, "", ja.c_str());
}

std::string InPattern(std::size_t number)
{
    // Number 3 gives " (pattern 3)", or "（パターン 3）" in Japanese.
    return Localized(" (pattern ", "（パターン ") + std::to_string(number) + Localized(")", "）");
}

std::string AwkSyntaxHint()
{
    // The text starts with "; " in English and "。" in Japanese, so it can follow an error text
    // directly.
    return Localized("; -E takes POSIX extended syntax", "。-E は POSIX 拡張正規表現を受け付けます");
}

}  // namespace qv::grep_messages
