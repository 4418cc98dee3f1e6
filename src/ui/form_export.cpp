/*
 * Runs the export dialog's logic by looping over the dialog's table instead of naming each
 * control. The constructor takes captions and defaults from the rows, and LoadSettings reads the
 * histories and State values. Options and SetOption map between controls and ExportOptions through
 * each row's option field. The OK step tests the folder, then saves the histories and state before
 * closing the view. LoadHistory, SaveHistory and SaveState each open the settings file named by
 * IniFileName, which LoadSettings sets. view_ points at a window only while ShowModal runs.
 */
#include "ui/form_export.h"

#include <algorithm>
#include <climits>
#include <map>
#include <stdexcept>

#include "platform/platform.h"
#include "platform/strutil.h"
#include "ui/export_dialog_rows.h"
#include "ui/form_texts.h"
#include "ui/ini_file.h"
#include "ui/toolkit.h"

namespace {

using qv::ui::ControlKind;
using qv::ui::ControlOf;
using qv::ui::ExportDialogRows;
using qv::ui::TExportDialogRow;

// The most entries SaveHistory writes back; any beyond the tenth are dropped.
constexpr std::size_t kMaxHistory = 10;

// The index of a key History<n> (n decimal without leading zeros, case ignored), or -1.
int HistoryKeyIndex(const std::string& key)
{
    static const std::string prefix = "History";
    // Needs at least one character after the prefix, so "History" alone gives -1. The prefix is
    // compared without case, so "history3" gives 3.
    if (key.size() <= prefix.size() || qv::platform::CompareTextIgnoreCase(key.substr(0, prefix.size()), prefix) != 0)
        return -1;
    const std::string digits = key.substr(prefix.size());
    // "History01" is refused so it cannot stand for index 1; a lone "0" is accepted.
    if (digits.size() > 1 && digits[0] == '0') return -1;
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        // Checked after every digit, so a long digit string stops before the long long overflows;
        // "History2147483648" gives -1.
        if (value > INT_MAX) return -1;
    }
    return static_cast<int>(value);
}

// Captions, items and initial values as the dialog's table gives them.
void ApplyRows(TFormExport& form)
{
    // A PageControl or RadioGroup row clears its list before its Page or RadioItem rows resize it,
    // so each entry exists when CaptionIn looks it up in the same pass.
    for (const TExportDialogRow& row : ExportDialogRows()) {
        switch (row.Kind) {
        case ControlKind::PageControl: ControlOf<TPageControl>(form, row).PageCaptions.clear(); break;
        case ControlKind::Page: {
            std::vector<std::string>& captions = ControlOf<TPageControl>(form, row).PageCaptions;
            // Only grows: for Index 1 a list of size 1 becomes size 2, and a later lower index
            // leaves the size as it is.
            captions.resize(std::max(captions.size(), static_cast<std::size_t>(row.Index) + 1));
            break;
        }
        case ControlKind::CheckBox: ControlOf<TCheckBox>(form, row).Checked = row.Setting.Default != 0; break;
        case ControlKind::RadioGroup: {
            TRadioGroup& group = ControlOf<TRadioGroup>(form, row);
            group.Items.clear();
            group.ItemIndex = row.Setting.Default;
            break;
        }
        case ControlKind::RadioItem: {
            std::vector<std::string>& items = ControlOf<TRadioGroup>(form, row).Items;
            items.resize(std::max(items.size(), static_cast<std::size_t>(row.Index) + 1));
            break;
        }
        default: break;
        }
        // Set after the sizing above, since CaptionIn gives null for an entry past the end of its
        // list.
        if (std::string* caption = qv::ui::CaptionIn(form, row)) *caption = qv::ui::CaptionOf(row);
    }
}

// The row whose control fills `field` of ExportOptions.
template <class Field>
const TExportDialogRow& RowFilling(Field ExportOptions::*field)
{
    for (const TExportDialogRow& row : ExportDialogRows()) {
        const auto* target = std::get_if<Field ExportOptions::*>(&row.Option);
        // Compares pointers to members: &ExportOptions::Regexp matches only the row whose option
        // holds that same pointer.
        if (target && *target == field) return row;
    }
    // Reached for a field that no row fills, such as OkPressed.
    throw std::invalid_argument("no control of the export dialog fills this option");
}

}  // namespace

bool IsDirectoryExists(const std::string& path) { return qv::platform::DirectoryExists(path); }

TFormExport::TFormExport(TToolkit& toolkit) : toolkit_(toolkit)
{
    // ApplyRows runs first; the assignments after it then reset the fields the table does not
    // cover.
    ApplyRows(*this);
    IniFileName.clear();
    PageControl1.ActivePageIndex = 0;
    OkPressed = false;
}

TFormExport::~TFormExport() = default;

void TFormExport::LoadSettings(const std::string& iniPath)
{
    IniFileName = iniPath;
    // A combo box shows the most recent entry of its history.
    for (const TExportDialogRow& row : ExportDialogRows()) {
        if (row.Kind != ControlKind::ComboBox) continue;
        TComboBox& combo = ControlOf<TComboBox>(*this, row);
        // LoadHistory appends, so any items already in the list stay ahead of the loaded ones.
        LoadHistory(combo.Items, row.Setting.Section);
        if (!combo.Items.empty()) combo.Text = combo.Items.front();
    }

    const TIniFile ini(IniFileName);
    for (const TExportDialogRow& row : ExportDialogRows()) {
        const qv::ui::TSettingKey& key = row.Setting;
        if (row.Kind == ControlKind::CheckBox) {
            ControlOf<TCheckBox>(*this, row).Checked = ini.ReadBool(key.Section, key.Key, key.Default != 0);
        } else if (row.Kind == ControlKind::RadioGroup) {
            // Out of range: below the first item is no item, past the last the last.
            TRadioGroup& group = ControlOf<TRadioGroup>(*this, row);
            const int last = static_cast<int>(group.Items.size()) - 1;
            // With three items, last is 2: a stored 5 becomes 2 and a stored -4 becomes -1. With
            // no items, max(last, -1) keeps the range at [-1, -1], which std::clamp accepts.
            group.ItemIndex = std::clamp(ini.ReadInteger(key.Section, key.Key, key.Default), -1, std::max(last, -1));
        }
    }
}

void TFormExport::LoadHistory(std::vector<std::string>& entries, const std::string& section)
{
    const TIniFile ini(IniFileName);
    const int count = ini.ReadInteger(section, "Count", 0);
    // A missing or non-positive Count leaves entries untouched.
    if (count <= 0) return;
    // Same result as reading History0 .. History<Count-1> one key at a time (a key's value is
    // its first line), without walking a huge Count from a hand-edited file.
    std::map<int, std::string> byIndex;
    for (const auto& [key, value] : ini.ReadSection(section)) {
        const int index = HistoryKeyIndex(key);
        // emplace keeps the first value seen for an index, and the map orders by index: Count 3
        // with keys History2 and History0 gives History0's value, then History2's.
        if (index >= 0 && index < count) byIndex.emplace(index, value);
    }
    for (const auto& [index, value] : byIndex)
        if (!value.empty()) entries.push_back(value);
}

void TFormExport::SaveHistory(const std::string& text, const std::vector<std::string>& entries,
                              const std::string& section)
{
    // An empty text leaves the stored history, Count included, unchanged.
    if (text.empty()) return;
    std::vector<std::string> work(entries);
    const auto same = std::find_if(work.begin(), work.end(), [&](const std::string& entry) {
        return qv::platform::CompareTextIgnoreCase(entry, text) == 0;
    });
    // Only the first match is removed: for entries [a, B, c] and text "b" the result is [b, a, c].
    if (same != work.end()) work.erase(same);
    work.insert(work.begin(), text);
    // Ten entries plus a new text make eleven, of which ten are written and the oldest is left
    // out.
    const std::size_t n = std::min(work.size(), kMaxHistory);

    TIniFile ini(IniFileName);
    ini.WriteInteger(section, "Count", static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) ini.WriteString(section, "History" + std::to_string(i), work[i]);
    ini.UpdateFile();
}

void TFormExport::SaveState()
{
    TIniFile ini(IniFileName);
    for (const TExportDialogRow& row : ExportDialogRows()) {
        const qv::ui::TSettingKey& key = row.Setting;
        // Only check boxes and the radio group are written. An ItemIndex of -1 is stored as is,
        // and LoadSettings later clamps whatever it reads back.
        if (row.Kind == ControlKind::CheckBox)
            ini.WriteBool(key.Section, key.Key, ControlOf<TCheckBox>(*this, row).Checked);
        else if (row.Kind == ControlKind::RadioGroup)
            ini.WriteInteger(key.Section, key.Key, ControlOf<TRadioGroup>(*this, row).ItemIndex);
    }
    ini.UpdateFile();
}

ExportOptions TFormExport::Options() const
{
    ExportOptions options;
    options.OkPressed = OkPressed;
    for (const TExportDialogRow& row : ExportDialogRows()) {
        // The type held in a row's option variant picks the branch, and rows holding monostate
        // fill nothing. ItemIndex -1 becomes FindPosition::None because the enum values equal the
        // item indexes.
        if (const auto* text = std::get_if<std::string ExportOptions::*>(&row.Option))
            options.*(*text) = ControlOf<TComboBox>(*this, row).Text;
        else if (const auto* checked = std::get_if<bool ExportOptions::*>(&row.Option))
            options.*(*checked) = ControlOf<TCheckBox>(*this, row).Checked;
        else if (const auto* position = std::get_if<FindPosition ExportOptions::*>(&row.Option))
            options.*(*position) = static_cast<FindPosition>(ControlOf<TRadioGroup>(*this, row).ItemIndex);
    }
    return options;
}

void TFormExport::SetOption(bool ExportOptions::*field, bool value)
{
    // Writes only the control; the value reaches ExportOptions when Options() reads it back.
    ControlOf<TCheckBox>(*this, RowFilling(field)).Checked = value;
}

void TFormExport::SetOption(std::string ExportOptions::*field, const std::string& value)
{
    ControlOf<TComboBox>(*this, RowFilling(field)).Text = value;
}

void TFormExport::SetOption(FindPosition ExportOptions::*field, FindPosition value)
{
    ControlOf<TRadioGroup>(*this, RowFilling(field)).ItemIndex = static_cast<int>(value);
}

void TFormExport::ShowModal()
{
    std::unique_ptr<TExportDialogView> view = toolkit_.CreateExportDialog(*this);
    // Locals are destroyed in reverse order, so scope clears view_ before the unique_ptr destroys
    // the view. This happens even when ShowModal throws, so Close never reaches a destroyed
    // window.
    struct ViewScope {
        TExportDialogView*& slot;
        ~ViewScope() { slot = nullptr; }
    } scope{view_};
    view_ = view.get();
    view->ShowModal();
}

void TFormExport::Close()
{
    // Outside the modal loop there is no view, so nothing happens.
    if (view_) view_->Close();
}

void TFormExport::Click(Button button)
{
    // Only std::exception is caught and shown; Close is not reached, so the dialog stays open.
    try {
        if (button == Button::OK) BtnOKClick();
        else BtnDirClick();
    } catch (const std::exception& error) {
        toolkit_.ShowError(error.what());
    }
}

void TFormExport::BtnOKClick()
{
    // Tested before anything changes, so a missing folder leaves OkPressed false and saves
    // nothing.
    if (!IsDirectoryExists(ComboBoxDir.Text)) {
        toolkit_.ShowWarning(qv::form_texts::DirNotFound());
        return;
    }
    OkPressed = true;
    // Added before saving, so the directory history stores the path with its trailing delimiter.
    ComboBoxDir.Text = qv::IncludeTrailingPathDelimiter(ComboBoxDir.Text);
    try {
        for (const TExportDialogRow& row : ExportDialogRows()) {
            if (row.Kind != ControlKind::ComboBox) continue;
            const TComboBox& combo = ControlOf<TComboBox>(*this, row);
            SaveHistory(combo.Text, combo.Items, row.Setting.Section);
        }
        SaveState();
    } catch (...) {
        // The dialog stays open after a failed save; a later Cancel must not start the export.
        OkPressed = false;
        throw;
    }
    // Reached only after every save has succeeded.
    Close();
}

void TFormExport::BtnDirClick()
{
    std::string path;
    // A cancelled picker leaves the text unchanged; the view is brought to the front either way.
    if (toolkit_.PickFolder(qv::form_texts::FolderBrowserTitle(), path)) ComboBoxDir.Text = path;
    if (view_) view_->BringToFront();
}
