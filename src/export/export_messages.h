// Texts the export run shows or raises, in CP932.
#pragma once

#include <string>

namespace qv::export_texts {

std::string CollectingMails();   // "エクスポートするメールを取得しています。"
std::string ExportingMails();    // "メールをエクスポートしています。"
std::string RegexpFailed();      // "正規表現の処理でエラーが発生しました。"
std::string TooManyFiles(const std::string& dir);  // no free file number is left

}  // namespace qv::export_texts
