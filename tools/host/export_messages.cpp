// qvexport's own messages in English and Japanese.
#include "export_messages.h"

#include "message_language.h"
#include "regexp/errors.h"

namespace qv::export_messages {
namespace {

using qv::tools::Language;
using qv::tools::Localized;

// Only English picks the English text; any other user language gets the Japanese one.
bool English() { return qv::tools::UserLanguage() == Language::English; }

// Passes the UTF-8 text built at run time through Localized as its Japanese text, with an empty
// English text, for messages whose English side is built separately.
std::string Japanese(const std::string& utf8) { return Localized(Language::Japanese, "", utf8.c_str()); }

}  // namespace

std::string TryHelp() { return Localized("Try 'qvexport --help'.", "詳しくは 'qvexport --help' を見てください。"); }

std::string DirRequired()
{
    return Localized("--dir is required: the settings file names no existing directory",
                     "--dir が必要です: 設定ファイルには存在するディレクトリがありません");
}

std::string FilesWrittenBeforeError(std::size_t written)
{
    const std::string n = std::to_string(written);
    // Example: 1 gives "1 file written before the error", 3 gives "3 files written before the
    // error".
    if (English()) return n + (written == 1 ? " file" : " files") + " written before the error";
    return Japanese("エラーの前に " + n + " 個のファイルを書き出しました");
}

std::string NotExported(const std::string& what) { return Localized("not exported, ", "書き出していません: ") + what; }

std::string OutOfMemory(const std::string& activity)
{
    // An empty activity leaves out the " while ..." part, giving "out of memory; the files written
    // before it are whole".
    if (English())
        return "out of memory" + (activity.empty() ? std::string() : " while " + activity) +
               "; the files written before it are whole";
    return Japanese("メモリが足りません" + (activity.empty() ? std::string() : "（" + activity + "）") +
                    "。それまでに書き出したファイルは完全です");
}

std::string InterruptedBeforeRun(const std::string& signal)
{
    if (English()) return "interrupted by " + signal + " before the run began";
    return Japanese(signal + " により実行前に中断しました");
}

std::string EngineError(const ERegExpParser& e)
{
    // The English text is built from the error kind and ErrorPos; the Japanese text comes whole
    // from RE_ErrorText.
    if (English()) return RE_ErrorMessageEnglish(e.Kind()) + std::string(" (position ") + std::to_string(e.ErrorPos) + ")";
    return RE_ErrorText(e);
}

}  // namespace qv::export_messages
