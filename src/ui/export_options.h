// What the export dialog yields to the export run: the confirmed answers, one field per control
// that carries a value (the dialog's table, export_dialog_rows.h, says which control fills which
// field), and the named search positions as the settings file stores them.
#pragma once

#include <string>

// Where the search string is looked for; the values are the radio group's item indexes and the
// numbers kept under FindPos in the settings file.
enum class FindPosition {
    None = -1,  // no item selected: no text is examined, so no mail passes a search
    BodyAndHeader = 0,
    Body = 1,
    Header = 2,
};

// The values the export dialog yields.
struct ExportOptions {
    bool OkPressed = false;
    std::string TargetDir;  // ends in a backslash after OK
    bool UnreadOnly = false;
    bool MarkAsRead = false;
    bool SelectedOnly = false;
    std::string FindStr;  // as typed in the dialog, trimmed by the export run; empty: no text condition
    FindPosition FindPos = FindPosition::BodyAndHeader;
    bool CaseSensitive = false;
    bool Regexp = false;
};
