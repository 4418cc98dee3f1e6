// The export dialog as one table: a row per control, in creation order, with its kind, page, id,
// place at 96 dpi, caption, accelerator, settings key and default, and the ExportOptions and
// snapshot fields it fills. The form, both toolkits and the layout test loop over these rows.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "ui/controls.h"
#include "ui/export_options.h"
#include "ui/form_export.h"

struct THeadlessDialogSnapshot;

namespace qv::ui {

// Control identifiers of the Win32 window; the Wine tests find the controls by them.
namespace ids {
constexpr int BtnOK = 1;    // IDOK: the default button, also Enter
constexpr int BitBtn1 = 2;  // IDCANCEL: Cancel, also Esc and the close box
constexpr int PageControl1 = 100;
constexpr int TabSheet1 = 101;
constexpr int TabSheet2 = 102;
constexpr int LabelDir = 110;
constexpr int ComboBoxDir = 111;
constexpr int BtnDir = 112;
constexpr int CheckBoxCloseMailOnly = 113;
constexpr int CheckBoxMailOpen = 114;
constexpr int CheckBoxSelectMail = 115;
constexpr int Label1 = 120;
constexpr int ComboBoxFindStr = 121;
constexpr int RadioGroupFindPos = 122;  // the group box; its items follow
constexpr int RadioFindPos0 = 123;
constexpr int RadioFindPos1 = 124;
constexpr int RadioFindPos2 = 125;
constexpr int CheckBoxUpperCase = 126;
constexpr int CheckBoxRegexp = 127;
}  // namespace ids

enum class ControlKind {
    Form,         // the window itself: its caption and client size
    GlyphButton,  // OK (the default) or Cancel: a tab stop on the form, drawn with a glyph
    SpeedButton,  // a push button that takes no focus and is no tab stop
    PageControl,  // the tab control holding the pages
    Page,         // one page of the page control, filling its display area
    Label,        // its accelerator focuses the control in the next row
    ComboBox,     // editable, unsorted drop-down list with a history
    CheckBox,
    RadioGroup,   // the group box; its items are the RadioItem rows right after it
    RadioItem,
};

// A place in the parent's client area, in pixels at 96 dots per inch.
struct TRect96 {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

// Where a control's value is kept in the settings file. A combo box keeps its history in a
// section of its own (Key null); a check box or radio group keeps one key with a default
// (0 or 1 for a check box, the item index for a radio group), which is also its initial value.
struct TSettingKey {
    const char* Section = nullptr;  // null: not kept
    const char* Key = nullptr;
    int Default = 0;
};

// The form's member behind a row; its type follows the kind (a Page row names the page control,
// a RadioItem row its group).
using TFormMember = std::variant<std::monostate, std::string TFormExport::*, TButton TFormExport::*,
                                 TLabel TFormExport::*, TPageControl TFormExport::*, TComboBox TFormExport::*,
                                 TCheckBox TFormExport::*, TRadioGroup TFormExport::*>;

// The ExportOptions field a row's value goes to: a combo box's text, a check box's state, a
// radio group's item index.
using TOptionField = std::variant<std::monostate, std::string ExportOptions::*, bool ExportOptions::*,
                                  FindPosition ExportOptions::*>;

// The snapshot fields a row's value is recorded in when the headless dialog opens.
struct TComboShot {
    std::string THeadlessDialogSnapshot::*Text;
    std::vector<std::string> THeadlessDialogSnapshot::*Items;
};
using TShotField = std::variant<std::monostate, std::string THeadlessDialogSnapshot::*,
                                bool THeadlessDialogSnapshot::*, int THeadlessDialogSnapshot::*, TComboShot>;

struct TExportDialogRow {
    ControlKind Kind;
    int Page;          // the page the control lies on; -1: on the form itself
    int Index;         // a Page: its index; a RadioItem: its index in the group; otherwise 0
    int Id;            // Win32 control id (0: the form)
    TRect96 Rect;      // a Page fills the page control and has none
    const char* Text;  // the caption without its accelerator, CP932; null: none
    char Accel;        // the accelerator character, shown as "(&X)" after the text; 0: none
    TFormMember Member;
    TSettingKey Setting;
    TOptionField Option;
    TShotField Shot;
};

// Every control of the export dialog, in creation order (which is also the tab order and the
// order of the State keys in the settings file).
const std::vector<TExportDialogRow>& ExportDialogRows();

// The caption the form resource gives a row: its text followed by "(&X)" for its accelerator.
std::string CaptionOf(const TExportDialogRow& row);

// The form's control behind a row, as the type its kind implies (std::bad_variant_access when a
// row names a member of another type).
template <class T>
T& ControlOf(TFormExport& form, const TExportDialogRow& row)
{
    return form.*std::get<T TFormExport::*>(row.Member);
}
template <class T>
const T& ControlOf(const TFormExport& form, const TExportDialogRow& row)
{
    return form.*std::get<T TFormExport::*>(row.Member);
}

// Where the form keeps a row's caption (the window caption, a control's caption, a page's or a
// radio item's entry); null for a row without one or an entry the form's lists do not hold.
std::string* CaptionIn(TFormExport& form, const TExportDialogRow& row);
const std::string* CaptionIn(const TFormExport& form, const TExportDialogRow& row);

}  // namespace qv::ui
