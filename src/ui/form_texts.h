// The Japanese texts of the forms (messages, the progress window's captions) in CP932, kept in
// one unit so that every view shows the same strings; the export dialog's captions are in its
// table (export_dialog_rows.h).
#pragma once

#include <string>

class TFormMessage;

namespace qv::form_texts {

// Sets the caption and placeholder label text of the progress window.
void ApplyMessageResource(TFormMessage& form);

std::string DirNotFound();        // "指定されたフォルダが見つかりませんでした。" LF "処理を終了します。"
std::string WarningCaption();     // "警告"
std::string FolderBrowserTitle(); // "フォルダの選択"
std::string IniValueWithLineBreak(const std::string& key);

}  // namespace qv::form_texts
