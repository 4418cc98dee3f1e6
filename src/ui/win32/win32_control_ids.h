// Control identifiers of the Win32 windows; the Wine tests find the controls by them. The export
// dialog's come with its table.
#pragma once

#include "ui/export_dialog_rows.h"

namespace qv::ui::ids {

constexpr int LabelMessage = 200;  // the progress window's label

}  // namespace qv::ui::ids
