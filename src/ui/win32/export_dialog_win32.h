// The Win32 window of the export dialog: a fixed dialog frame with a two-page tab control, the
// controls of both pages laid out in 96-dpi pixels, OK (default, Enter) and Cancel (Esc, close
// box) with glyphs, and a modal loop of its own that also handles the page accelerators.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "ui/toolkit.h"
#include "ui/win32/win32_common.h"

class TFormExport;

namespace qv::ui {

struct TExportDialogRow;

class TWin32Toolkit;

class TWin32ExportDialog final : public TExportDialogView {
public:
    TWin32ExportDialog(TFormExport& form, TWin32Toolkit& toolkit);
    ~TWin32ExportDialog() override;
    TWin32ExportDialog(const TWin32ExportDialog&) = delete;
    TWin32ExportDialog& operator=(const TWin32ExportDialog&) = delete;

    void ShowModal() override;
    void Close() override;
    void BringToFront() override;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK GlyphButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR id, DWORD_PTR data);
    static LRESULT CALLBACK SpeedButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR id, DWORD_PTR data);

    void CreateControls();
    void CreatePage(const TExportDialogRow& row);
    HWND CreateLabel(HWND page, const TExportDialogRow& row, const char* caption);
    void SelectPage(int index);
    int CurrentPage() const;
    HWND PageWindow(int index) const;
    HWND ParentOf(const TExportDialogRow& row) const;
    HWND ControlOfRow(const TExportDialogRow& row) const;
    void PushToControls();
    void PullFromControls();
    void RunHandler(bool okButton);
    void DrawGlyphButton(const DRAWITEMSTRUCT& item);
    bool PreTranslate(MSG& msg);
    std::vector<HWND> TabOrder() const;

    TFormExport& form_;
    TWin32Toolkit& toolkit_;
    TFormFont font_;
    HWND window_ = nullptr;
    HWND tabs_ = nullptr;
    std::vector<HWND> pages_;  // by page index
    bool closing_ = false;
    bool defaultIsOk_ = true;  // which glyph button the dialog manager made the default
    std::map<int, std::vector<std::string>> comboItems_;  // each combo box's list as last filled, by id
};

}  // namespace qv::ui
