// The export dialog's table (compiled with the CP932 execution charset for the captions).
#include "ui/export_dialog_rows.h"

#include "ui/headless/headless_toolkit.h"

namespace qv::ui {

// Built once, on the first call, as a function-local static. Page rows both name PageControl1 and
// differ only by Index 0 and 1; RadioItem rows name the group with Index 0 to 2. ApplyRows and
// CaptionIn reach the right list entry through that Index. Check boxes and the radio group keep a
// key in section State with default 0. Combo boxes give only a history section, so their Key stays
// null. Rows follow creation order, so each PageControl or RadioGroup row comes before the Page or
// RadioItem rows that fill its list.
const std::vector<TExportDialogRow>& ExportDialogRows()
{
    using K = ControlKind;
    using F = TFormExport;
    using O = ExportOptions;
    using S = THeadlessDialogSnapshot;
    // kind, page, index, id, place, text, accelerator,
    //     member, settings section / key / default, options field, snapshot field
    static const std::vector<TExportDialogRow> rows = {
        {K::Form, -1, 0, 0, {0, 0, 409, 228}, "エクスポート", 0,
            &F::Caption, {}, {}, &S::Caption},
        {K::GlyphButton, -1, 0, ids::BtnOK, {224, 192, 83, 25}, "OK", 0,
            &F::BtnOK, {}, {}, {}},
        {K::GlyphButton, -1, 0, ids::BitBtn1, {312, 192, 81, 25}, "キャンセル", 0,
            &F::BitBtn1, {}, {}, {}},
        {K::PageControl, -1, 0, ids::PageControl1, {8, 8, 393, 169}, nullptr, 0,
            &F::PageControl1, {}, {}, &S::ActivePage},
        {K::Page, -1, 0, ids::TabSheet1, {}, "エクスポート", '1',
            &F::PageControl1, {}, {}, {}},
        {K::Page, -1, 1, ids::TabSheet2, {}, "条件指定", '2',
            &F::PageControl1, {}, {}, {}},

        {K::Label, 0, 0, ids::LabelDir, {8, 8, 147, 12}, "メールを保存するフォルダ", 'F',
            &F::LabelDir, {}, {}, {}},
        {K::ComboBox, 0, 0, ids::ComboBoxDir, {8, 24, 297, 20}, nullptr, 0,
            &F::ComboBoxDir, {"DirHistory"}, &O::TargetDir, TComboShot{&S::DirText, &S::DirItems}},
        {K::SpeedButton, 0, 0, ids::BtnDir, {312, 24, 57, 22}, "参照", 'R',
            &F::BtnDir, {}, {}, {}},
        {K::CheckBox, 0, 0, ids::CheckBoxCloseMailOnly, {8, 56, 225, 17}, "未開封のメールのみエクスポートする", 'A',
            &F::CheckBoxCloseMailOnly, {"State", "CloseMailOnly", 0}, &O::UnreadOnly, &S::CloseMailOnly},
        {K::CheckBox, 0, 0, ids::CheckBoxMailOpen, {8, 80, 249, 17}, "エクスポートしたメールは開封済みにする", 'B',
            &F::CheckBoxMailOpen, {"State", "MailOpen", 0}, &O::MarkAsRead, &S::MailOpen},
        {K::CheckBox, 0, 0, ids::CheckBoxSelectMail, {8, 104, 249, 17}, "選択状態のメールのみエクスポートする", 'C',
            &F::CheckBoxSelectMail, {"State", "SelectMail", 0}, &O::SelectedOnly, &S::SelectMail},

        {K::Label, 1, 0, ids::Label1, {8, 8, 76, 12}, "検索文字列", 'N',
            &F::Label1, {}, {}, {}},
        {K::ComboBox, 1, 0, ids::ComboBoxFindStr, {8, 24, 361, 20}, nullptr, 0,
            &F::ComboBoxFindStr, {"FindHistory"}, &O::FindStr, TComboShot{&S::FindText, &S::FindItems}},
        {K::RadioGroup, 1, 0, ids::RadioGroupFindPos, {8, 56, 161, 73}, "検索対象", 0,
            &F::RadioGroupFindPos, {"State", "FindPos", 0}, &O::FindPos, &S::FindPos},
        {K::RadioItem, 1, 0, ids::RadioFindPos0, {16, 72, 145, 17}, "本文＋ヘッダ", 'E',
            &F::RadioGroupFindPos, {}, {}, {}},
        {K::RadioItem, 1, 1, ids::RadioFindPos1, {16, 89, 145, 17}, "本文のみ", 'Y',
            &F::RadioGroupFindPos, {}, {}, {}},
        {K::RadioItem, 1, 2, ids::RadioFindPos2, {16, 106, 145, 17}, "ヘッダのみ", 'H',
            &F::RadioGroupFindPos, {}, {}, {}},
        {K::CheckBox, 1, 0, ids::CheckBoxUpperCase, {176, 64, 161, 17}, "英大小文字を区別する", 'C',
            &F::CheckBoxUpperCase, {"State", "UpperCase", 0}, &O::CaseSensitive, &S::UpperCase},
        {K::CheckBox, 1, 0, ids::CheckBoxRegexp, {176, 88, 97, 17}, "正規表現", 'R',
            &F::CheckBoxRegexp, {"State", "Regexp", 0}, &O::Regexp, &S::Regexp},
    };
    // Every caller gets a reference to the same vector. It lives until the program ends, so
    // references to rows kept across calls stay valid.
    return rows;
}

}  // namespace qv::ui
