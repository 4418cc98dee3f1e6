/*
 * Turns a table row into its caption and finds where the form stores that caption. The row's
 * Member variant picks the form member, and its Kind decides whether the caption is that member, a
 * control's Caption, or a list entry picked by row.Index.
 */
#include "ui/export_dialog_rows.h"

namespace qv::ui {

std::string CaptionOf(const TExportDialogRow& row)
{
    std::string caption = row.Text ? row.Text : "";
    // For Text "Find" with Accel 'N' the caption is "Find(&N)"; Accel 0 leaves the text alone.
    if (row.Accel) caption += std::string("(&") + row.Accel + ")";
    return caption;
}

std::string* CaptionIn(TFormExport& form, const TExportDialogRow& row)
{
    auto entry = [&](std::vector<std::string>& list) {
        const auto index = static_cast<std::size_t>(row.Index);
        // A negative or too large index gives null instead of touching the vector, so the list
        // must be sized first.
        return row.Index >= 0 && index < list.size() ? &list[index] : nullptr;
    };
    switch (row.Kind) {
    case ControlKind::Form: return &(form.*std::get<std::string TFormExport::*>(row.Member));
    case ControlKind::GlyphButton:
    case ControlKind::SpeedButton: return &ControlOf<TButton>(form, row).Caption;
    case ControlKind::Label: return &ControlOf<TLabel>(form, row).Caption;
    case ControlKind::Page: return entry(ControlOf<TPageControl>(form, row).PageCaptions);
    case ControlKind::CheckBox: return &ControlOf<TCheckBox>(form, row).Caption;
    case ControlKind::RadioGroup: return &ControlOf<TRadioGroup>(form, row).Caption;
    case ControlKind::RadioItem: return entry(ControlOf<TRadioGroup>(form, row).Items);
    case ControlKind::PageControl:
    case ControlKind::ComboBox: return nullptr;
    }
    return nullptr;
}

const std::string* CaptionIn(const TFormExport& form, const TExportDialogRow& row)
{
    // Shares the non-const lookup; only a const pointer is handed back.
    return CaptionIn(const_cast<TFormExport&>(form), row);
}

}  // namespace qv::ui
