/*
 * Returns the forms' fixed Japanese strings as literals and sets the progress window's captions;
 * IniValueWithLineBreak splices the refused key's name into its message.
 */
#include "ui/form_texts.h"

#include "ui/form_message.h"

namespace qv::form_texts {

void ApplyMessageResource(TFormMessage& form)
{
    form.Caption = "エクスポート";
    form.LabelMessage.Caption = "LabelMessage";
}

std::string DirNotFound() { return "指定されたフォルダが見つかりませんでした。\n処理を終了します。"; }

std::string WarningCaption() { return "警告"; }

std::string FolderBrowserTitle() { return "フォルダの選択"; }

std::string IniValueWithLineBreak(const std::string& key)
{
    return "改行を含む値は設定ファイルに保存できません (" + key + ")。";
}

}  // namespace qv::form_texts
