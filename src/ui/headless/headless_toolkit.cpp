/*
 * Runs the export dialog and the progress window without any windows. CreateExportDialog and
 * CreateMessageWindow hand out views that share the toolkit: they append what would have been
 * shown to its public lists and counters. A dialog's ShowModal plays back the steps queued by
 * EnterValues and the Press methods, first in first out. The queue lives in the toolkit, so steps
 * left over after a Cancel serve the next ShowModal. PickFolder likewise consumes the choices
 * queued by QueueFolderChoice, and warnings and errors either pile up or, when stopOnMessage_ is
 * set, end the run by throwing THeadlessStop.
 */
#include "ui/headless/headless_toolkit.h"

#include "ui/export_dialog_rows.h"
#include "ui/form_export.h"
#include "ui/form_message.h"

namespace {

// Stores `value` in the snapshot field a row names, if any.
template <class V>
void Record(THeadlessDialogSnapshot& shot, const qv::ui::TShotField& field, const V& value)
{
    // The row's field is a variant of member pointers; the value is assigned only when it holds a
    // pointer to a member of type V, so a row whose field holds another alternative records
    // nothing. A check box row passes a bool, so it needs a bool member pointer.
    if (const auto* target = std::get_if<V THeadlessDialogSnapshot::*>(&field)) shot.*(*target) = value;
}

// What the dialog shows, as the rows of its table record it.
THeadlessDialogSnapshot Snapshot(const TFormExport& form)
{
    using namespace qv::ui;
    // Fields that no row names keep their default values.
    THeadlessDialogSnapshot shot;
    for (const TExportDialogRow& row : ExportDialogRows()) {
        switch (row.Kind) {
        // The form row records the caption string the row points at.
        case ControlKind::Form: Record(shot, row.Shot, *CaptionIn(form, row)); break;
        case ControlKind::PageControl:
            Record(shot, row.Shot, ControlOf<TPageControl>(form, row).ActivePageIndex);
            break;
        case ControlKind::CheckBox: Record(shot, row.Shot, ControlOf<TCheckBox>(form, row).Checked); break;
        case ControlKind::RadioGroup: Record(shot, row.Shot, ControlOf<TRadioGroup>(form, row).ItemIndex); break;
        case ControlKind::ComboBox:
            // Combo rows carry a TComboShot, a pair of member pointers that receive the text and
            // the item list.
            if (const auto* combo = std::get_if<TComboShot>(&row.Shot)) {
                shot.*(combo->Text) = ControlOf<TComboBox>(form, row).Text;
                shot.*(combo->Items) = ControlOf<TComboBox>(form, row).Items;
            }
            break;
        default: break;
        }
    }
    return shot;
}

}  // namespace

class THeadlessDialog final : public TExportDialogView {
public:
    // Only references are held, so the toolkit and the form must outlive the dialog.
    THeadlessDialog(THeadlessToolkit& toolkit, TFormExport& form) : toolkit_(toolkit), form_(form) {}

    void ShowModal() override
    {
        // The snapshot is taken before any step runs, so it shows the dialog as it first opened.
        toolkit_.DialogsShown.push_back(Snapshot(form_));

        closed_ = false;
        // The loop ends on a Cancel step, on Close called while a step runs, or when the queue
        // runs dry; steps not consumed stay queued.
        while (!closed_ && !toolkit_.steps_.empty()) {
            THeadlessToolkit::Step step = std::move(toolkit_.steps_.front());
            toolkit_.steps_.pop_front();
            switch (step.kind) {
            case THeadlessToolkit::Step::Kind::Edit: step.edit(form_); break;
            // OK and Browse make the same form calls as the Win32 dialog's buttons, with no
            // controls to read or write.
            case THeadlessToolkit::Step::Kind::OK: form_.Click(TFormExport::Button::OK); break;
            case THeadlessToolkit::Step::Kind::Browse: form_.Click(TFormExport::Button::Browse); break;
            // Cancel only stops the loop; no handler of the form runs.
            case THeadlessToolkit::Step::Kind::Cancel: closed_ = true; break;
            }
        }
    }
    void Close() override { closed_ = true; }
    void BringToFront() override { ++toolkit_.BringToFrontCalls; }

private:
    THeadlessToolkit& toolkit_;
    TFormExport& form_;
    bool closed_ = false;
};

class THeadlessMessageWindow final : public TMessageView {
public:
    explicit THeadlessMessageWindow(THeadlessToolkit& toolkit) : toolkit_(toolkit)
    {
        // Alive drops again in the destructor, so a count above zero after a run shows a window
        // still held.
        ++toolkit_.MessageWindowsCreated;
        ++toolkit_.MessageWindowsAlive;
    }
    ~THeadlessMessageWindow() override { --toolkit_.MessageWindowsAlive; }
    void Show() override { ++toolkit_.MessageWindowsShown; }
    void SetText(const std::string& text) override
    {
        // Every text is kept in order before the listener, if set, sees it.
        toolkit_.ProgressTexts.push_back(text);
        if (toolkit_.progressListener_) toolkit_.progressListener_(text);
    }

private:
    THeadlessToolkit& toolkit_;
};

void THeadlessToolkit::EnterValues(Edit edit) { steps_.push_back(Step{Step::Kind::Edit, std::move(edit)}); }
void THeadlessToolkit::PressOK() { steps_.push_back(Step{Step::Kind::OK, {}}); }
void THeadlessToolkit::PressBrowse() { steps_.push_back(Step{Step::Kind::Browse, {}}); }
void THeadlessToolkit::PressCancel() { steps_.push_back(Step{Step::Kind::Cancel, {}}); }
// A queued nullopt answers one PickFolder call as a cancelled browse.
void THeadlessToolkit::QueueFolderChoice(std::optional<std::string> path) { folderChoices_.push_back(std::move(path)); }

std::unique_ptr<TExportDialogView> THeadlessToolkit::CreateExportDialog(TFormExport& form)
{
    return std::make_unique<THeadlessDialog>(*this, form);
}

std::unique_ptr<TMessageView> THeadlessToolkit::CreateMessageWindow(TFormMessage&)
{
    return std::make_unique<THeadlessMessageWindow>(*this);
}

void THeadlessToolkit::ShowWarning(const std::string& text)
{
    // The throw happens before recording, so a stopped message is found in the exception, not in
    // Warnings.
    if (stopOnMessage_) throw THeadlessStop{text};
    Warnings.push_back(text);
}

void THeadlessToolkit::ShowError(const std::string& text)
{
    if (stopOnMessage_) throw THeadlessStop{text};
    Errors.push_back(text);
}

bool THeadlessToolkit::PickFolder(const std::string& title, std::string& path)
{
    // The title is recorded on every call, even when no choice is queued.
    FolderBrowserTitles.push_back(title);
    // An empty queue also answers as cancelled; `path` is left untouched whenever false is
    // returned.
    if (folderChoices_.empty()) return false;
    std::optional<std::string> choice = std::move(folderChoices_.front());
    folderChoices_.pop_front();
    if (!choice) return false;
    path = *choice;
    return true;
}

// Only counts the call; nothing is dispatched.
void THeadlessToolkit::ProcessMessages() { ++ProcessMessagesCalls; }
