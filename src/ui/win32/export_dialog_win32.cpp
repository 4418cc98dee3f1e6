/*
 * Builds and runs the export dialog as Win32 windows laid out from the rows of ExportDialogRows,
 * whose order fixes which parent exists when each control is created. ShowModal creates the
 * dialog, whose WM_INITDIALOG creates every control; PushToControls copies the form's values into
 * them, and its own message loop runs until Close or the window's destruction. Each OK or folder
 * button click runs RunHandler: PullFromControls copies the controls back, the form's handler
 * runs, and the controls are refreshed from the form. PreTranslate takes over Tab, Ctrl+Tab and
 * page accelerators, since the pages lie above the page control and the window order would give
 * the wrong sequence. The OK and Cancel buttons are owner-drawn, with defaultIsOk_ shared between
 * their subclass procedure and the drawing code.
 */
#include "ui/win32/export_dialog_win32.h"

#include <commctrl.h>

#include <optional>

#include "ui/export_dialog_rows.h"
#include "ui/form_export.h"
#include "ui/win32/win32_control_ids.h"
#include "ui/win32/win32_toolkit.h"

namespace qv::ui {
namespace {

// The glyph cell's side in design pixels, scaled with ScaleToScreen when drawn.
constexpr int kGlyphSize = 18;
// A drop-down combo box's window height includes its list, so this is added to the row's height
// when the combo is created.
constexpr int kComboDropHeight = 160;  // the drop-down list below the 20-pixel field

// Reads the pointer DialogProc stores at WM_INITDIALOG; before that the slot gives null.
TWin32ExportDialog* Self(HWND window)
{
    return reinterpret_cast<TWin32ExportDialog*>(::GetWindowLongPtrA(window, DWLP_USER));
}

std::string WindowText(HWND window)
{
    // The buffer holds one extra byte for the terminator, and is then cut to the count actually
    // copied, so a failed copy yields an empty string.
    const int length = ::GetWindowTextLengthA(window);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int copied = ::GetWindowTextA(window, &text[0], length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

void FillCombo(HWND combo, const std::vector<std::string>& items)
{
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

// Gives a drop-down combo box its closed height by sizing its selection field: the natural
// height follows the font's metrics, which differ between fonts of the same pixel size.
void FitComboHeight(HWND combo, int height)
{
    // Systems differ in what the field height reported and the one set include, so step from
    // the height set last by the difference measured.
    LRESULT field = ::SendMessageA(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    // The loop steps the field height by the measured error, at most three times. For a target of
    // 20 with a window of 24 and a field of 18, the excess is 4 and the field is set to 14 before
    // measuring again. A negative excess grows the field, and a step that would bring the field to
    // zero or below stops the loop.
    if (field == CB_ERR) return;
    for (int attempt = 0; attempt < 3; ++attempt) {
        RECT rect;
        ::GetWindowRect(combo, &rect);
        const LRESULT excess = (rect.bottom - rect.top) - height;
        if (excess == 0 || field - excess <= 0) return;
        field -= excess;
        ::SendMessageA(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
    }
}

// The check mark of the OK button and the cross of the Cancel button, drawn in an 18 by 18 cell.
void DrawGlyph(HDC dc, int left, int top, bool okGlyph, bool enabled)
{
    // Grey for a disabled button, otherwise green for the check mark and red for the cross.
    const COLORREF colour = !enabled ? ::GetSysColor(COLOR_GRAYTEXT) : okGlyph ? RGB(0, 128, 0) : RGB(192, 0, 0);
    // Widths of 3 and 2 design pixels are scaled like the points, so the glyph keeps its
    // proportions at any scale.
    HPEN pen = ::CreatePen(PS_SOLID, ScaleToScreen(okGlyph ? 3 : 2) , colour);
    HGDIOBJ old = ::SelectObject(dc, pen);
    // Maps a point of the 18 by 18 design cell to screen pixels from the cell's top-left corner.
    auto point = [&](int x, int y) { return POINT{left + ScaleToScreen(x), top + ScaleToScreen(y)}; };
    if (okGlyph) {
        const POINT mark[] = {point(3, 9), point(7, 13), point(15, 4)};
        ::Polyline(dc, mark, 3);
    } else {
        const POINT a[] = {point(4, 4), point(14, 14)};
        const POINT b[] = {point(14, 4), point(4, 14)};
        ::Polyline(dc, a, 2);
        ::Polyline(dc, b, 2);
    }
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
}

// The window styles of a row's control beyond WS_CHILD | WS_VISIBLE. Every check box and the
// first item of a radio group start a group, so that arrow keys stay within one control.
DWORD StyleOf(const TExportDialogRow& row)
{
    switch (row.Kind) {
    case ControlKind::GlyphButton: return BS_OWNERDRAW | WS_TABSTOP;
    case ControlKind::SpeedButton: return BS_PUSHBUTTON;
    case ControlKind::PageControl: return WS_TABSTOP | WS_CLIPSIBLINGS;
    case ControlKind::Label: return SS_LEFTNOWORDWRAP;
    case ControlKind::ComboBox: return CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
    case ControlKind::CheckBox: return BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP;
    case ControlKind::RadioGroup: return BS_GROUPBOX | WS_GROUP;
    // Only the first item of a group gets WS_GROUP and WS_TABSTOP, so the following items belong
    // to its group and are reached with the arrow keys.
    case ControlKind::RadioItem: return BS_AUTORADIOBUTTON | (row.Index == 0 ? WS_GROUP | WS_TABSTOP : 0);
    case ControlKind::Form:
    case ControlKind::Page: break;
    }
    // Form and Page rows get no control from this style; the dialog and its pages are created with
    // CreateEmptyDialog.
    return 0;
}

// The first Form row gives the dialog's design size; with none, the first row is used rather than
// failing.
const TExportDialogRow& FormRow()
{
    for (const TExportDialogRow& row : ExportDialogRows())
        if (row.Kind == ControlKind::Form) return row;
    return ExportDialogRows().front();
}

}  // namespace

TWin32ExportDialog::TWin32ExportDialog(TFormExport& form, TWin32Toolkit& toolkit) : form_(form), toolkit_(toolkit)
{
    // Registers the tab control and standard control classes before any window of this dialog is
    // created.
    INITCOMMONCONTROLSEX init{sizeof init, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&init);
}

TWin32ExportDialog::~TWin32ExportDialog()
{
    // Destroys a window ShowModal did not get to destroy itself.
    if (window_) ::DestroyWindow(window_);
}

void TWin32ExportDialog::CreateControls()
{
    // Called from WM_INITDIALOG, once window_ is set.
    HFONT font = font_.Handle();
    ::SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    // In the rows' order: OK, Cancel, the page control, its pages, then each page's controls.
    // A label's accelerator focuses the control created right after it.
    for (const TExportDialogRow& row : ExportDialogRows()) {
        // A control on a page needs that page's row earlier in the loop; otherwise ParentOf finds
        // no window.
        HWND parent = ParentOf(row);
        const TRect96& r = row.Rect;
        const std::string* captionIn = CaptionIn(form_, row);
        // Rows without a caption get an empty text.
        const char* caption = captionIn ? captionIn->c_str() : "";
        switch (row.Kind) {
        case ControlKind::Form: break;
        case ControlKind::GlyphButton: {
            // The subclass gets this object as its data, so GlyphButtonProc can read and set
            // defaultIsOk_.
            HWND button = CreateControl(parent, "BUTTON", caption, StyleOf(row), row.Id, r.Left, r.Top, r.Width,
                                        r.Height, font);
            ::SetWindowSubclass(button, GlyphButtonProc, 0, reinterpret_cast<DWORD_PTR>(this));
            break;
        }
        case ControlKind::SpeedButton: {
            HWND button = CreateControl(parent, "BUTTON", caption, StyleOf(row), row.Id, r.Left, r.Top, r.Width,
                                        r.Height, font);
            ::SetWindowSubclass(button, SpeedButtonProc, 0, 0);
            break;
        }
        case ControlKind::PageControl: {
            // tabs_ is kept because CreatePage measures and restacks it, so the page control's row
            // must come before its pages.
            tabs_ = CreateControl(parent, WC_TABCONTROLA, "", StyleOf(row), row.Id, r.Left, r.Top, r.Width, r.Height,
                                  font);
            const std::vector<std::string>& captions = ControlOf<TPageControl>(form_, row).PageCaptions;
            for (std::size_t i = 0; i < captions.size(); ++i) {
                TCITEMA item{};
                item.mask = TCIF_TEXT;
                // The cast only fits TCITEMA's non-const field; inserting at index i appends the
                // captions in order.
                item.pszText = const_cast<char*>(captions[i].c_str());
                ::SendMessageA(tabs_, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
            }
            break;
        }
        case ControlKind::Page: CreatePage(row); break;
        case ControlKind::Label: CreateLabel(parent, row, caption); break;
        case ControlKind::ComboBox: {
            HWND combo = CreateControl(parent, "COMBOBOX", "", StyleOf(row), row.Id, r.Left, r.Top, r.Width,
                                       r.Height + kComboDropHeight, font);
            ::SendMessageA(combo, CB_SETITEMHEIGHT, 0, ScaleToScreen(12));
            FitComboHeight(combo, ScaleToScreen(r.Height));
            break;
        }
        case ControlKind::CheckBox:
        case ControlKind::RadioGroup:
        case ControlKind::RadioItem:
            CreateControl(parent, "BUTTON", caption, StyleOf(row), row.Id, r.Left, r.Top, r.Width, r.Height, font);
            break;
        }
    }
    ::SendMessageA(window_, DM_SETDEFID, ids::BtnOK, 0);
}

// The tab control's screen rectangle is mapped into the dialog's client coordinates, then
// TCM_ADJUSTRECT with FALSE shrinks it to the display area under the tabs.
void TWin32ExportDialog::CreatePage(const TExportDialogRow& row)
{
    // The page fills the page control's display area and lies above it.
    RECT area;
    ::GetWindowRect(tabs_, &area);
    ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&area), 2);
    ::SendMessageA(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    // WS_EX_CONTROLPARENT lets the dialog manager step into the page's controls for keyboard
    // navigation; the page is its own dialog window run by PageProc.
    HWND page = CreateEmptyDialog(WS_CHILD | DS_CONTROL | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, window_, PageProc,
                                  reinterpret_cast<LPARAM>(this));
    ::SetWindowLongPtrA(page, GWLP_ID, row.Id);
    ::SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                   SWP_NOACTIVATE);
    ::SetWindowPos(tabs_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Pages are stored by their row's Index, growing the list as needed: Index 2 on an empty list
    // gives three slots, with slots 0 and 1 null until their rows run.
    if (pages_.size() <= static_cast<std::size_t>(row.Index)) pages_.resize(static_cast<std::size_t>(row.Index) + 1);
    pages_[static_cast<std::size_t>(row.Index)] = page;
}

HWND TWin32ExportDialog::CreateLabel(HWND page, const TExportDialogRow& row, const char* caption)
{
    const TRect96& r = row.Rect;
    const int width = r.Width;
    const int height = r.Height;
    // The label is created first so its own DC can be used to measure the caption in the dialog's
    // font.
    HWND label = CreateControl(page, "STATIC", caption, StyleOf(row), row.Id, r.Left, r.Top, width, height,
                               font_.Handle());
    // Labels size themselves to their text: with a font wider than the design font, the text
    // still shows whole rather than being wrapped away.
    HDC dc = ::GetDC(label);
    HGDIOBJ old = ::SelectObject(dc, font_.Handle());
    RECT text{0, 0, 0, 0};
    ::DrawTextA(dc, caption, -1, &text, DT_CALCRECT | DT_SINGLELINE);
    ::SelectObject(dc, old);
    ::ReleaseDC(label, dc);
    // The measured width is in screen pixels, so it is compared with the scaled design width; a
    // label is only ever widened, and its height is set to the scaled design height.
    if (text.right > ScaleToScreen(width))
        ::SetWindowPos(label, nullptr, 0, 0, text.right, ScaleToScreen(height), SWP_NOMOVE | SWP_NOZORDER);
    return label;
}

void TWin32ExportDialog::SelectPage(int index)
{
    // With no pages created there is nothing to show, and the form's index is left alone.
    const int count = static_cast<int>(pages_.size());
    if (count == 0) return;
    // An index out of range falls back to the first page: with three pages, 3 becomes 0, which is
    // how Ctrl+Tab wraps.
    if (index < 0 || index >= count) index = 0;
    ::SendMessageA(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    HWND focus = ::GetFocus();
    bool focusOnHidden = false;
    // Whether the focus sits on a page about to be hidden must be checked before any page is
    // hidden.
    for (int i = 0; i < count; ++i)
        if (i != index && focus && ::IsChild(PageWindow(i), focus)) focusOnHidden = true;
    ::ShowWindow(PageWindow(index), SW_SHOW);
    for (int i = 0; i < count; ++i)
        if (i != index) ::ShowWindow(PageWindow(i), SW_HIDE);
    // Focus left on a hidden control would take keystrokes nobody sees, so it moves to the tab
    // control.
    if (focusOnHidden) ::SendMessageA(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tabs_), TRUE);
    // The form's page index is updated here, so every page change from a click, a key or a handler
    // reaches the form.
    form_.PageControl1.ActivePageIndex = index;
}

int TWin32ExportDialog::CurrentPage() const
{
    // TCM_GETCURSEL gives -1 with no selection; that and any index beyond the pages read as page
    // 0.
    const int index = static_cast<int>(::SendMessageA(tabs_, TCM_GETCURSEL, 0, 0));
    return index >= 0 && index < static_cast<int>(pages_.size()) ? index : 0;
}

HWND TWin32ExportDialog::PageWindow(int index) const
{
    // Gives null for any index without a page.
    return index >= 0 && index < static_cast<int>(pages_.size()) ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

HWND TWin32ExportDialog::ParentOf(const TExportDialogRow& row) const
{
    // A negative Page means the control is a direct child of the dialog.
    return row.Page < 0 ? window_ : PageWindow(row.Page);
}

HWND TWin32ExportDialog::ControlOfRow(const TExportDialogRow& row) const
{
    // Form and Page rows have no control ID to look up; they map straight to the dialog and page
    // windows.
    if (row.Kind == ControlKind::Form) return window_;
    if (row.Kind == ControlKind::Page) return PageWindow(row.Index);
    HWND parent = ParentOf(row);
    // Controls are found by their row's ID under the parent, so IDs must be unique within one
    // parent.
    return parent ? ::GetDlgItem(parent, row.Id) : nullptr;
}

void TWin32ExportDialog::PushToControls()
{
    auto check = [](HWND button, bool on) { ::SendMessageA(button, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); };
    for (const TExportDialogRow& row : ExportDialogRows()) {
        HWND control = ControlOfRow(row);
        switch (row.Kind) {
        case ControlKind::Form: ::SetWindowTextA(window_, form_.Caption.c_str()); break;
        case ControlKind::ComboBox: {
            const TComboBox& combo = ControlOf<TComboBox>(form_, row);
            // comboItems_ remembers the list last filled per control ID. CB_RESETCONTENT also
            // clears a drop-down combo's edit field, so the list is refilled only when the form's
            // items differ.
            std::vector<std::string>& shown = comboItems_[row.Id];
            if (combo.Items != shown) {
                shown = combo.Items;
                FillCombo(control, shown);
            }
            // Text already equal is not set again, which leaves the caret and selection of a field
            // being edited where they are.
            if (WindowText(control) == combo.Text) break;
            ::SetWindowTextA(control, combo.Text.c_str());
            // A field without the focus shows no selection.
            HWND focus = ::GetFocus();
            if (focus != control && !::IsChild(control, focus))
                ::SendMessageA(control, CB_SETEDITSEL, 0, MAKELPARAM(-1, 0));
            break;
        }
        case ControlKind::CheckBox: check(control, ControlOf<TCheckBox>(form_, row).Checked); break;
        // An ItemIndex of -1 unchecks every item of the group.
        case ControlKind::RadioItem: check(control, ControlOf<TRadioGroup>(form_, row).ItemIndex == row.Index); break;
        default: break;
        }
    }
}

void TWin32ExportDialog::PullFromControls()
{
    // Without a window there are no controls, so the form keeps its values.
    if (!window_) return;
    auto checked = [](HWND button) { return ::SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED; };
    // A radio group's row comes before its items: no item checked leaves no index.
    for (const TExportDialogRow& row : ExportDialogRows()) {
        HWND control = ControlOfRow(row);
        switch (row.Kind) {
        case ControlKind::PageControl:
            ControlOf<TPageControl>(form_, row).ActivePageIndex =
                static_cast<int>(::SendMessageA(tabs_, TCM_GETCURSEL, 0, 0));
            break;
        case ControlKind::ComboBox: ControlOf<TComboBox>(form_, row).Text = WindowText(control); break;
        case ControlKind::CheckBox: ControlOf<TCheckBox>(form_, row).Checked = checked(control); break;
        // The group's index is cleared first, and each of its checked items then sets it to that
        // item's Index.
        case ControlKind::RadioGroup: ControlOf<TRadioGroup>(form_, row).ItemIndex = -1; break;
        case ControlKind::RadioItem:
            if (checked(control)) ControlOf<TRadioGroup>(form_, row).ItemIndex = row.Index;
            break;
        default: break;
        }
    }
}

void TWin32ExportDialog::RunHandler(bool okButton)
{
    // The handler sees what the user typed and picked, not the values pushed earlier.
    PullFromControls();
    form_.Click(okButton ? TFormExport::Button::OK : TFormExport::Button::Browse);
    // After the handler, the form's possibly changed values are shown again, as long as window_ is
    // still set.
    if (window_) PushToControls();
}

void TWin32ExportDialog::ShowModal()
{
    window_ = CreateEmptyDialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN,
                                WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, nullptr, DialogProc,
                                reinterpret_cast<LPARAM>(this));
    if (!window_) return;
    // The client area takes the form row's design size, scaled to the screen.
    SetClientSize(window_, ScaleToScreen(FormRow().Rect.Width), ScaleToScreen(FormRow().Rect.Height), false);
    CenterOnScreen(window_);
    PushToControls();
    // The page the form names is shown and the others hidden; an invalid index shows the first.
    SelectPage(form_.PageControl1.ActivePageIndex);

    // Cleared before the loop, so a Close from an earlier run does not end this one at once.
    closing_ = false;
    // The optional lets the object be ended at a chosen point before the dialog is hidden, instead
    // of at scope exit.
    std::optional<TDisabledThreadWindows> disabled(std::in_place, window_);
    // The toolkit is told of this window for the loop's lifetime and told again with null
    // afterwards.
    toolkit_.SetModalWindow(window_);
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
    ::SendMessageA(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(window_, ids::BtnOK)), TRUE);
    // Activation may have passed through the first field and selected its text on the way.
    for (const TExportDialogRow& row : ExportDialogRows())
        if (row.Kind == ControlKind::ComboBox) ::SendMessageA(ControlOfRow(row), CB_SETEDITSEL, 0, MAKELPARAM(-1, 0));

    MSG msg;
    while (!closing_ && ::IsWindow(window_)) {
        // GetMessage gives -1 on failure, which ends the loop, and 0 when it has taken WM_QUIT.
        const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {
            // The host's quit request belongs to its own loop.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // PreTranslate must run before IsDialogMessageA, which would otherwise handle Tab in
        // window order.
        if (PreTranslate(msg)) continue;
        if (::IsDialogMessageA(window_, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }

    // Values are read back on every way out of the loop, Cancel included, while the window still
    // exists.
    if (::IsWindow(window_)) PullFromControls();
    else window_ = nullptr;  // destroyed from outside: nothing left to read
    toolkit_.SetModalWindow(nullptr);
    disabled.reset();  // the host's windows take the activation back before the dialog goes
    if (window_) {
        ::ShowWindow(window_, SW_HIDE);
        ::DestroyWindow(window_);
        window_ = nullptr;
    }
}

void TWin32ExportDialog::Close()
{
    // The loop checks this flag between messages, so the dialog closes once the current message
    // has been handled.
    closing_ = true;
    // GetMessage might otherwise wait for input that never comes before the flag is seen.
    if (window_) ::PostMessageA(window_, WM_NULL, 0, 0);  // wakes the loop if it waits
}

void TWin32ExportDialog::BringToFront()
{
    // Without a window, nothing is shown.
    if (!window_) return;
    ::ShowWindow(window_, SW_SHOW);
    ::SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(window_);
}

namespace {

// Asks the control itself whether it is a radio button, so it works for any window.
bool IsRadio(HWND window) { return (::SendMessageA(window, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0; }

}  // namespace

std::vector<HWND> TWin32ExportDialog::TabOrder() const
{
    // The tab stops of the form (OK, Cancel, the page control), then those of the visible page,
    // in the rows' order. The pages lie above the page control so that they paint over it, so
    // the window order cannot give this order.
    const int page = CurrentPage();
    std::vector<HWND> order;
    for (const TExportDialogRow& row : ExportDialogRows()) {
        // Only rows whose style carries WS_TABSTOP count, so each radio group enters through its
        // first item's row, and rows of pages other than the current one are skipped.
        if (!(StyleOf(row) & WS_TABSTOP) || (row.Page >= 0 && row.Page != page)) continue;
        HWND control = ControlOfRow(row);
        if (!control) continue;
        const LONG_PTR style = ::GetWindowLongPtrA(control, GWL_STYLE);
        // A page's controls are skipped when hidden or disabled; controls on the dialog itself are
        // kept regardless.
        if (row.Page >= 0 && (!(style & WS_VISIBLE) || (style & WS_DISABLED))) continue;
        if (row.Kind != ControlKind::RadioItem) {
            order.push_back(control);
            continue;
        }
        // A radio group is one stop: its checked item, else its first (the one with the tab stop).
        HWND stop = control;
        // All rows are scanned for a checked item of the same group member; if several are
        // checked, the last one found wins.
        for (const TExportDialogRow& item : ExportDialogRows())
            if (item.Kind == ControlKind::RadioItem && item.Member == row.Member &&
                ::SendMessageA(ControlOfRow(item), BM_GETCHECK, 0, 0) == BST_CHECKED)
                stop = ControlOfRow(item);
        order.push_back(stop);
    }
    return order;
}

bool TWin32ExportDialog::PreTranslate(MSG& msg)
{
    // Messages for other windows, such as the host's, pass through untouched.
    if (msg.hwnd != window_ && !::IsChild(window_, msg.hwnd)) return false;
    // Alt with a page's accelerator selects the page.
    if (msg.message == WM_SYSCHAR) {
        for (const TExportDialogRow& row : ExportDialogRows()) {
            // The character in wParam must equal the page's Accel exactly.
            if (row.Kind != ControlKind::Page || !row.Accel || msg.wParam != static_cast<WPARAM>(row.Accel)) continue;
            SelectPage(row.Index);
            ::SendMessageA(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tabs_), TRUE);
            return true;
        }
    }
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB) return false;
    if (::GetKeyState(VK_CONTROL) < 0) {
        // Ctrl+Tab steps to the next page, and SelectPage wraps past the last.
        SelectPage(CurrentPage() + 1);  // past the last page: the first
        return true;
    }
    const std::vector<HWND> order = TabOrder();
    HWND focus = ::GetFocus();
    // A value equal to the count means the focus was not found in the order.
    std::size_t current = order.size();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const bool sameRadioGroup = focus && IsRadio(focus) && IsRadio(order[i]) &&
                                    ::GetParent(focus) == ::GetParent(order[i]);
        // Focus counts as on a stop when it is the stop, lies inside it, such as a combo box's
        // edit field, or is a radio button sharing a parent with a radio stop, so an unchecked
        // item reached by arrows still places the focus on its group.
        if (order[i] == focus || ::IsChild(order[i], focus) || sameRadioGroup) current = i;
    }
    const std::size_t n = order.size();
    const bool back = ::GetKeyState(VK_SHIFT) < 0;
    // With four stops, Tab from index 3 goes to (3+1)%4 = 0 and Shift+Tab from 0 to (0+3)%4 = 3.
    // When the focus was not found, Tab starts at the first stop and Shift+Tab at the last.
    const std::size_t next = current == n ? (back ? n - 1 : 0) : (back ? current + n - 1 : current + 1) % n;
    ::SendMessageA(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(order[next]), TRUE);
    return true;
}

void TWin32ExportDialog::DrawGlyphButton(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool enabled = !(item.itemState & ODS_DISABLED);
    // The comparison is true for OK when defaultIsOk_ is set and for Cancel when it is clear, so
    // exactly one of the two draws the default frame.
    const bool isDefault = (item.CtlID == static_cast<UINT>(ids::BtnOK)) == defaultIsOk_;
    if (isDefault) {
        ::FrameRect(dc, &rect, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        ::InflateRect(&rect, -1, -1);
    }
    ::DrawFrameControl(dc, &rect, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED | DFCS_FLAT : 0));
    if (pressed) {
        ::FrameRect(dc, &rect, ::GetSysColorBrush(COLOR_BTNSHADOW));
    }

    // Captions longer than 63 bytes are cut short.
    char text[64] = {};
    ::GetWindowTextA(item.hwndItem, text, sizeof text);
    HGDIOBJ oldFont = ::SelectObject(dc, font_.Handle());
    SIZE extent{};
    ::GetTextExtentPoint32A(dc, text, lstrlenA(text), &extent);
    const int glyph = ScaleToScreen(kGlyphSize);
    const int spacing = ScaleToScreen(4);
    const int shift = pressed ? 1 : 0;
    // The glyph, the spacing and the text are centred as one block: a 100-pixel button with a
    // 40-pixel text gives (100 - 18 - 4 - 40) / 2 = 19 pixels before the glyph at 100% scale. A
    // pressed button shifts everything one pixel right and down.
    const int left = item.rcItem.left + (item.rcItem.right - item.rcItem.left - glyph - spacing - extent.cx) / 2 + shift;
    const int middle = (item.rcItem.top + item.rcItem.bottom) / 2 + shift;
    DrawGlyph(dc, left, middle - glyph / 2, item.CtlID == static_cast<UINT>(ids::BtnOK), enabled);
    RECT textRect{left + glyph + spacing, middle - extent.cy / 2, left + glyph + spacing + extent.cx,
                  middle - extent.cy / 2 + extent.cy};
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    ::DrawTextA(dc, text, -1, &textRect, DT_SINGLELINE | DT_LEFT | DT_VCENTER);
    ::SelectObject(dc, oldFont);
    if (item.itemState & ODS_FOCUS) {
        // The focus rectangle is drawn 3 scaled pixels inside the face.
        RECT focusRect = rect;
        ::InflateRect(&focusRect, -ScaleToScreen(3), -ScaleToScreen(3));
        ::DrawFocusRect(dc, &focusRect);
    }
}

INT_PTR CALLBACK TWin32ExportDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrA(window, DWLP_USER, lParam);
        auto* self = reinterpret_cast<TWin32ExportDialog*>(lParam);
        // window_ must be set before CreateControls, which creates the controls under it.
        self->window_ = window;
        self->CreateControls();
        // FALSE keeps the system from choosing the focus; ShowModal moves it to OK itself.
        return FALSE;
    }
    TWin32ExportDialog* self = Self(window);
    // Messages that arrive before WM_INITDIALOG find no pointer and get the default handling.
    if (!self) return FALSE;
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case ids::BtnOK:
            // Only BN_CLICKED runs the handler, and the other notifications of these buttons are
            // still reported as handled.
            if (HIWORD(wParam) == BN_CLICKED) self->RunHandler(true);
            return TRUE;
        case ids::BitBtn1:
            // BitBtn1 closes the dialog without running any handler of the form.
            if (HIWORD(wParam) == BN_CLICKED) self->Close();
            return TRUE;
        case ids::BtnDir:
            if (HIWORD(wParam) == BN_CLICKED) self->RunHandler(false);
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == self->tabs_ && header->code == TCN_SELCHANGE)
            self->SelectPage(static_cast<int>(::SendMessageA(self->tabs_, TCM_GETCURSEL, 0, 0)));
        return FALSE;
    }
    case WM_DRAWITEM:
        // Only glyph buttons are created with BS_OWNERDRAW, so every WM_DRAWITEM here is for one
        // of them.
        self->DrawGlyphButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK TWin32ExportDialog::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrA(window, DWLP_USER, lParam);
        return FALSE;
    }
    if (message == WM_COMMAND) {
        // The pages' buttons are handled by the dialog.
        ::SendMessageA(::GetParent(window), WM_COMMAND, wParam, lParam);
        return TRUE;
    }
    // Everything else gets the default dialog handling.
    return FALSE;
}

LRESULT CALLBACK TWin32ExportDialog::GlyphButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                     DWORD_PTR data)
{
    // The data is the dialog pointer given to SetWindowSubclass in CreateControls.
    auto* self = reinterpret_cast<TWin32ExportDialog*>(data);
    const bool isOk = ::GetDlgCtrlID(window) == ids::BtnOK;
    switch (message) {
    case WM_GETDLGCODE:
        // Take part in the dialog manager's default-button handling like a push button.
        return DLGC_BUTTON | ((isOk == self->defaultIsOk_) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_SETSTYLE:
        // The dialog manager moves the default here; keep the owner-drawn style.
        if ((wParam & 0x0F) == BS_DEFPUSHBUTTON) self->defaultIsOk_ = isOk;
        ::InvalidateRect(::GetDlgItem(self->window_, ids::BtnOK), nullptr, TRUE);
        ::InvalidateRect(::GetDlgItem(self->window_, ids::BitBtn1), nullptr, TRUE);
        // Returning without DefSubclassProc keeps BS_OWNERDRAW; both buttons are repainted so the
        // default frame moves to the right one.
        return 0;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK TWin32ExportDialog::SpeedButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                     DWORD_PTR)
{
    // A speed button never takes the focus: hand it straight back.
    if (message == WM_SETFOCUS) {
        HWND previous = reinterpret_cast<HWND>(wParam);
        // wParam names the window that lost the focus; with none, or one already destroyed, the
        // focus stays here.
        if (previous && ::IsWindow(previous)) ::SetFocus(previous);
        return 0;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

std::unique_ptr<TExportDialogView> TWin32Toolkit::CreateExportDialog(TFormExport& form)
{
    // The dialog holds references to the form and toolkit, so both must outlive it.
    return std::make_unique<TWin32ExportDialog>(form, *this);
}

}  // namespace qv::ui
