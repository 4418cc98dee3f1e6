/*
 * Returns the export run's progress and error texts as fixed CP932 literals, splicing the
 * directory into the no-free-number message.
 */
#include "export/export_messages.h"

namespace qv::export_texts {

std::string CollectingMails() { return "エクスポートするメールを取得しています。"; }

std::string ExportingMails() { return "メールをエクスポートしています。"; }

std::string RegexpFailed()
{
    return "正規表現の処理でエラーが発生しました。";
}

std::string TooManyFiles(const std::string& dir)
{
    return "フォルダ " + dir + " に空いているファイル番号がありません。";
}

}  // namespace qv::export_texts
