// The export dialog's table: the layout, captions and settings keys it holds, and the ways a row
// can be wrong that no single use of the table would notice (a duplicate id or key, a column that
// does not fit the row's kind, an accelerator taken twice, a value that does not round-trip).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>

#include "ui/export_dialog_rows.h"
#include "ui/headless/headless_toolkit.h"
#include "ui/temp_dir.h"

namespace {

using qv::ui::ControlKind;
using qv::ui::ControlOf;
using qv::ui::ExportDialogRows;
using qv::ui::TExportDialogRow;

// Names used by Dump. A value outside the listed kinds gives "?".
const char* KindName(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Form: return "form";
    case ControlKind::GlyphButton: return "glyph-button";
    case ControlKind::SpeedButton: return "speed-button";
    case ControlKind::PageControl: return "page-control";
    case ControlKind::Page: return "page";
    case ControlKind::Label: return "label";
    case ControlKind::ComboBox: return "combo-box";
    case ControlKind::CheckBox: return "check-box";
    case ControlKind::RadioGroup: return "radio-group";
    case ControlKind::RadioItem: return "radio-item";
    }
    return "?";
}

// kind page/index id left,top,width,height caption [section/key=default]
std::string Dump(const TExportDialogRow& row)
{
    std::ostringstream out;
    out << KindName(row.Kind) << " " << row.Page << "/" << row.Index << " " << row.Id << " " << row.Rect.Left << ","
        << row.Rect.Top << "," << row.Rect.Width << "," << row.Rect.Height << " " << qv::ui::CaptionOf(row);
    // Combo boxes have a section but no key, so they show only [DirHistory] or [FindHistory].
    if (row.Setting.Section) {
        out << " [" << row.Setting.Section;
        if (row.Setting.Key) out << "/" << row.Setting.Key << "=" << row.Setting.Default;
        out << "]";
    }
    return out.str();
}

}  // namespace

TEST(ExportDialogRows, HoldTheDialogsLayoutCaptionsAndSettingsKeys)
{
    // The whole table in order, so a row moved, added or changed breaks the comparison. Page -1
    // marks rows on the form itself; page rows and radio items carry their position in Index.
    const std::vector<std::string> expected = {
        "form -1/0 0 0,0,409,228 エクスポート",
        "glyph-button -1/0 1 224,192,83,25 OK",
        "glyph-button -1/0 2 312,192,81,25 キャンセル",
        "page-control -1/0 100 8,8,393,169 ",
        "page -1/0 101 0,0,0,0 エクスポート(&1)",
        "page -1/1 102 0,0,0,0 条件指定(&2)",
        "label 0/0 110 8,8,147,12 メールを保存するフォルダ(&F)",
        "combo-box 0/0 111 8,24,297,20  [DirHistory]",
        "speed-button 0/0 112 312,24,57,22 参照(&R)",
        "check-box 0/0 113 8,56,225,17 未開封のメールのみエクスポートする(&A) [State/CloseMailOnly=0]",
        "check-box 0/0 114 8,80,249,17 エクスポートしたメールは開封済みにする(&B) [State/MailOpen=0]",
        "check-box 0/0 115 8,104,249,17 選択状態のメールのみエクスポートする(&C) [State/SelectMail=0]",
        "label 1/0 120 8,8,76,12 検索文字列(&N)",
        "combo-box 1/0 121 8,24,361,20  [FindHistory]",
        "radio-group 1/0 122 8,56,161,73 検索対象 [State/FindPos=0]",
        "radio-item 1/0 123 16,72,145,17 本文＋ヘッダ(&E)",
        "radio-item 1/1 124 16,89,145,17 本文のみ(&Y)",
        "radio-item 1/2 125 16,106,145,17 ヘッダのみ(&H)",
        "check-box 1/0 126 176,64,161,17 英大小文字を区別する(&C) [State/UpperCase=0]",
        "check-box 1/0 127 176,88,97,17 正規表現(&R) [State/Regexp=0]",
    };
    std::vector<std::string> dumped;
    for (const TExportDialogRow& row : ExportDialogRows()) dumped.push_back(Dump(row));
    EXPECT_EQ(dumped, expected);
}

TEST(ExportDialogRows, IdsAndSettingsKeysAreDistinct)
{
    // The form row, with id 0, is skipped; every other id must be non-zero and unique. A key is
    // Section/Key, so a combo box's history section counts as DirHistory/.
    std::set<int> ids;
    std::set<std::string> keys;
    for (const TExportDialogRow& row : ExportDialogRows()) {
        if (row.Kind == ControlKind::Form) continue;
        EXPECT_NE(row.Id, 0) << Dump(row);
        EXPECT_TRUE(ids.insert(row.Id).second) << "id taken twice: " << Dump(row);
        if (!row.Setting.Section) continue;
        const std::string key = std::string(row.Setting.Section) + "/" + (row.Setting.Key ? row.Setting.Key : "");
        EXPECT_TRUE(keys.insert(key).second) << "settings key taken twice: " << Dump(row);
    }
}

// Each row's member, settings key, option field and snapshot field are of the sort its kind uses;
// a mismatch would otherwise surface only when that row's value is first read.
TEST(ExportDialogRows, EveryColumnFitsTheRowsKind)
{
    // A headless form gives real controls for ControlOf to look up for each row.
    THeadlessToolkit toolkit;
    TFormExport form(toolkit);
    int pages = 0;
    const TExportDialogRow* group = nullptr;
    for (const TExportDialogRow& row : ExportDialogRows()) {
        SCOPED_TRACE(Dump(row));
        // Combo boxes, check boxes and radio groups, and only they, carry a settings section and
        // an option field. Only check boxes and the radio group carry a key, since a combo box
        // keeps a history section.
        const bool valued = row.Kind == ControlKind::ComboBox || row.Kind == ControlKind::CheckBox ||
                            row.Kind == ControlKind::RadioGroup;
        EXPECT_EQ(row.Setting.Section != nullptr, valued);
        EXPECT_EQ(row.Setting.Key != nullptr, valued && row.Kind != ControlKind::ComboBox);
        EXPECT_EQ(!std::holds_alternative<std::monostate>(row.Option), valued);
        // -1 for form-level rows, 0 or 1 for the two pages.
        EXPECT_GE(row.Page, -1);
        EXPECT_LT(row.Page, 2);
        switch (row.Kind) {
        case ControlKind::Form:
            EXPECT_TRUE(std::holds_alternative<std::string TFormExport::*>(row.Member));
            EXPECT_TRUE(std::holds_alternative<std::string THeadlessDialogSnapshot::*>(row.Shot));
            break;
        case ControlKind::GlyphButton:
        // These pass only when ControlOf yields a control of the row's type without throwing.
        case ControlKind::SpeedButton: EXPECT_NO_THROW(ControlOf<TButton>(form, row)); break;
        case ControlKind::PageControl:
            EXPECT_NO_THROW(ControlOf<TPageControl>(form, row));
            EXPECT_TRUE(std::holds_alternative<int THeadlessDialogSnapshot::*>(row.Shot));
            break;
        case ControlKind::Page:
            EXPECT_NO_THROW(ControlOf<TPageControl>(form, row));
            // Pages must come in order, numbered 0 then 1.
            EXPECT_EQ(row.Index, pages++);
            EXPECT_EQ(row.Page, -1);
            break;
        case ControlKind::Label: EXPECT_NO_THROW(ControlOf<TLabel>(form, row)); break;
        case ControlKind::ComboBox:
            EXPECT_NO_THROW(ControlOf<TComboBox>(form, row));
            EXPECT_TRUE(std::holds_alternative<std::string ExportOptions::*>(row.Option));
            EXPECT_TRUE(std::holds_alternative<qv::ui::TComboShot>(row.Shot));
            break;
        case ControlKind::CheckBox:
            EXPECT_NO_THROW(ControlOf<TCheckBox>(form, row));
            EXPECT_TRUE(std::holds_alternative<bool ExportOptions::*>(row.Option));
            EXPECT_TRUE(std::holds_alternative<bool THeadlessDialogSnapshot::*>(row.Shot));
            break;
        case ControlKind::RadioGroup:
            EXPECT_NO_THROW(ControlOf<TRadioGroup>(form, row));
            EXPECT_TRUE(std::holds_alternative<FindPosition ExportOptions::*>(row.Option));
            EXPECT_TRUE(std::holds_alternative<int THeadlessDialogSnapshot::*>(row.Shot));
            group = &row;
            break;
        case ControlKind::RadioItem:
            // Items follow their group, numbered from 0, on its page.
            ASSERT_NE(group, nullptr);
            EXPECT_TRUE(row.Member == group->Member);
            EXPECT_EQ(row.Page, group->Page);
            // Items sit right after their group in the table, so their offset numbers them. Group
            // 122 with item 124 two rows on gives index 1.
            EXPECT_EQ(row.Index, static_cast<int>(&row - group) - 1);
            break;
        }
        // Any other row ends the run, so an item placed after it finds no group and fails the
        // assert.
        if (row.Kind != ControlKind::RadioGroup && row.Kind != ControlKind::RadioItem) group = nullptr;
        // Only the page control and combo boxes go without a caption; every other row needs text
        // in the table and on the built form.
        if (row.Kind != ControlKind::PageControl && row.Kind != ControlKind::ComboBox) {
            EXPECT_NE(row.Text, nullptr);
            EXPECT_NE(qv::ui::CaptionIn(form, row), nullptr);
        }
    }
    EXPECT_EQ(pages, 2);
}

// Alt with a letter reaches the form's controls and those of the visible page: no two of them
// may share it. A label hands its accelerator to the control in the next row, which must be one
// that can take the focus.
TEST(ExportDialogRows, AcceleratorsAreUniqueOnEachPage)
{
    const std::vector<TExportDialogRow>& rows = ExportDialogRows();
    for (int page = 0; page < 2; ++page) {
        std::set<char> taken;
        for (const TExportDialogRow& row : rows) {
            if (!row.Accel || (row.Page != -1 && row.Page != page)) continue;
            // Alt matches a letter of either case, so accelerators are compared upper-cased.
            // Form-level rows (page -1) count on both pages.
            EXPECT_TRUE(taken.insert(static_cast<char>(std::toupper(static_cast<unsigned char>(row.Accel)))).second)
                << "page " << page << ": " << Dump(row);
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].Kind != ControlKind::Label) continue;
        // A label in the last row would hand its accelerator to no control.
        ASSERT_LT(i + 1, rows.size());
        EXPECT_EQ(rows[i + 1].Page, rows[i].Page) << Dump(rows[i]);
        EXPECT_EQ(rows[i + 1].Kind, ControlKind::ComboBox) << Dump(rows[i]);
    }
}

// Each value-bearing row on its own: a value other than its default survives the State section
// and reaches its own ExportOptions field, and only that one.
TEST(ExportDialogRows, EachValueRoundTripsThroughSettingsAndOptions)
{
    TempDir dir;
    const std::string ini = dir / "settings.ini";
    THeadlessToolkit toolkit;
    for (const TExportDialogRow& row : ExportDialogRows()) {
        if (row.Kind != ControlKind::CheckBox && row.Kind != ControlKind::RadioGroup) continue;
        SCOPED_TRACE(Dump(row));
        // Each row starts with no file, and the next lines expect every control at its table
        // default.
        std::filesystem::remove(ini);
        TFormExport form(toolkit);
        form.LoadSettings(ini);
        const ExportOptions defaults = form.Options();
        ExportOptions expected = defaults;
        if (row.Kind == ControlKind::CheckBox) {
            EXPECT_EQ(ControlOf<TCheckBox>(form, row).Checked, row.Setting.Default != 0);
            // The check box is set opposite its default, and the expected options flip just that
            // field.
            ControlOf<TCheckBox>(form, row).Checked = row.Setting.Default == 0;
            const auto field = std::get<bool ExportOptions::*>(row.Option);
            expected.*field = !(defaults.*field);
        } else {
            EXPECT_EQ(ControlOf<TRadioGroup>(form, row).ItemIndex, row.Setting.Default);
            // Item 2 is expected to read back as FindPosition::Header, and it differs from the
            // table default 0.
            ControlOf<TRadioGroup>(form, row).ItemIndex = 2;
            expected.*std::get<FindPosition ExportOptions::*>(row.Option) = FindPosition::Header;
        }
        // SaveState writes the controls to the file; a second form then reads them back on its
        // own.
        form.SaveState();

        TFormExport loaded(toolkit);
        loaded.LoadSettings(ini);
        const ExportOptions got = loaded.Options();
        // All six fields are compared, so a value written under another row's key or read into
        // another field fails.
        EXPECT_EQ(got.UnreadOnly, expected.UnreadOnly);
        EXPECT_EQ(got.MarkAsRead, expected.MarkAsRead);
        EXPECT_EQ(got.SelectedOnly, expected.SelectedOnly);
        EXPECT_EQ(got.FindPos, expected.FindPos);
        EXPECT_EQ(got.CaseSensitive, expected.CaseSensitive);
        EXPECT_EQ(got.Regexp, expected.Regexp);
    }
}

TEST(ExportDialogRows, SetOptionReachesTheControlThatFillsTheField)
{
    THeadlessToolkit toolkit;
    TFormExport form(toolkit);
    form.SetOption(&ExportOptions::TargetDir, "C:\\out\\");
    form.SetOption(&ExportOptions::FindStr, " 会議 ");
    form.SetOption(&ExportOptions::FindPos, FindPosition::None);
    form.SetOption(&ExportOptions::UnreadOnly, true);
    form.SetOption(&ExportOptions::MarkAsRead, true);
    form.SetOption(&ExportOptions::SelectedOnly, true);
    form.SetOption(&ExportOptions::CaseSensitive, true);
    form.SetOption(&ExportOptions::Regexp, true);
    EXPECT_EQ(form.ComboBoxDir.Text, "C:\\out\\");
    EXPECT_EQ(form.ComboBoxFindStr.Text, " 会議 ");
    // FindPosition::None leaves the radio group with no item chosen.
    EXPECT_EQ(form.RadioGroupFindPos.ItemIndex, -1);
    EXPECT_TRUE(form.CheckBoxCloseMailOnly.Checked && form.CheckBoxMailOpen.Checked && form.CheckBoxSelectMail.Checked &&
                form.CheckBoxUpperCase.Checked && form.CheckBoxRegexp.Checked);
    const ExportOptions options = form.Options();
    EXPECT_EQ(options.FindStr, " 会議 ");  // as typed: the export run trims it
    EXPECT_EQ(options.FindPos, FindPosition::None);
    EXPECT_FALSE(options.OkPressed);
    // No row's option is OkPressed, and SetOption throws for it.
    EXPECT_THROW(form.SetOption(&ExportOptions::OkPressed, true), std::invalid_argument);
}
