// Takes the documentation's pictures of the two dialog pages and the progress window under
// Wine, as users see them: this program is a host that loads the plug-in DLL given to it (the
// shipping 32-bit one), runs its command on a small folder with sample settings, and copies
// each window from the screen into a BMP file (scripts/wine-screenshots.sh turns them into PNG).
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "mailstore/mail_folder.h"
#include "stand_in_host.h"
#include "ui/win32/win32_control_ids.h"
#include "win_host.h"
#include "wine_support.h"

namespace {

namespace ids = qv::ui::ids;

bool SaveWindowImage(HWND window, const std::string& path)
{
    RECT rect;
    ::GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::GdiFlush();
    const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) & ~3u);
    const DWORD imageSize = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + imageSize;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    bytes.append(static_cast<const char*>(bits), imageSize);
    qvtest::WriteFile(path, bytes);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return qvtest::Exists(path);
}


// The label text during the write pass, and where the progress window's picture goes.
const char kWritingMails[] = "メールをエクスポートしています。";
std::string g_progressPicture;
bool g_progressSaved = false;

// Copies the progress window once its label shows the write pass's text (after the label has
// taken the text, so the picture shows it).
LRESULT CALLBACK SnapProgressWindow(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && !g_progressSaved && call->message == WM_SETTEXT && call->lParam &&
        ::GetDlgCtrlID(call->hwnd) == ids::LabelMessage &&
        std::string(reinterpret_cast<const char*>(call->lParam)) == kWritingMails) {
        HWND window = ::GetParent(call->hwnd);
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        // Wine hands a window's drawing to the X server when the thread looks at its queue.
        for (int i = 0; i < 10; ++i) {
            MSG message;
            ::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
            ::Sleep(50);
        }
        g_progressSaved = SaveWindowImage(window, g_progressPicture);
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// The sample folder: a few unread mails, enough for a write pass.
void WriteSampleFolder(const std::string& dir)
{
    std::string state = "name=受信箱\r\n";
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "0" + std::to_string(i) + ".eml";
        qvtest::WriteFile(dir + "\\" + name, "From: a@example.jp\r\nSubject: 請求書\r\n\r\n請求書を送付します。\r\n");
        state += name + " -\r\n";
    }
    qvtest::WriteFile(dir + "\\" + TMailFolder::kStateFileName, state);
}

// The answers the pictures show, as the plug-in's settings file beside the DLL holds them.
const char kSampleSettings[] =
    "[DirHistory]\r\nCount=2\r\nHistory0=C:\\Mail\\Export\\\r\nHistory1=D:\\Backup\\メール\\\r\n"
    "[FindHistory]\r\nCount=1\r\nHistory0=請求書\r\n"
    "[State]\r\nCloseMailOnly=1\r\nMailOpen=1\r\nSelectMail=0\r\nFindPos=1\r\nUpperCase=0\r\nRegexp=0\r\n";

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: wine_screenshots OUTPUT_DIR PLUGIN_DLL\n", stderr);
        return 1;
    }
    const std::string out = ToWindowsPath(argv[1]);
    g_progressPicture = out + "\\progress-window.bmp";
    qvtest::TTempDir pluginDir, mails, target;
    const std::string dll = pluginDir / "qvexport.dll";
    if (!::CopyFileA(ToWindowsPath(argv[2]).c_str(), dll.c_str(), FALSE)) {
        std::fprintf(stderr, "cannot copy %s\n", argv[2]);
        return 1;
    }
    qvtest::WriteFile(pluginDir / "qvexport.ini", kSampleSettings);
    WriteSampleFolder(mails.Path());
    TMailFolder folder(mails.Path());
    TStandInHost host(folder);
    TWinHost win(host);
    if (!win.Load(dll)) {
        std::fprintf(stderr, "the plug-in did not load (error %lu)\n", static_cast<unsigned long>(win.LoadError()));
        return 1;
    }
    win.MenuInit(0);
    const auto items = win.SubMenuItems(4);
    if (items.empty()) {
        std::fputs("the plug-in added no menu item\n", stderr);
        return 1;
    }

    qvtest::TDriver driver([&](qvtest::TDriver& d) {
        HWND dialog = qvtest::WaitForWindow([](HWND w) { return qvtest::WindowText(w) == "エクスポート受信箱"; });
        if (!d.Check(dialog != nullptr, "no dialog")) return;
        ::Sleep(500);
        d.Check(SaveWindowImage(dialog, out + "\\export-dialog-page1.bmp"), "page 1 not saved");
        ::PostMessageA(qvtest::FocusOf(dialog), WM_SYSCHAR, '2', 1 << 29);
        ::Sleep(500);
        d.Check(SaveWindowImage(dialog, out + "\\export-dialog-page2.bmp"), "page 2 not saved");
        // Confirmed into a scratch folder, so that the write pass shows the progress window.
        ::SendMessageA(qvtest::FindControl(dialog, ids::ComboBoxDir), WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(target.Path().c_str()));
        ::PostMessageA(qvtest::FocusOf(dialog), WM_KEYDOWN, VK_RETURN, 0);
        d.Check(qvtest::WaitUntil([&] { return !::IsWindow(dialog); }), "the dialog did not close");
    });
    HHOOK hook = ::SetWindowsHookExA(WH_CALLWNDPROCRET, SnapProgressWindow, nullptr, ::GetCurrentThreadId());
    const bool ran = win.RunCommand(items.back().Id);
    ::UnhookWindowsHookEx(hook);
    driver.Join();
    int failures = static_cast<int>(driver.Problems().size()) + (ran ? 0 : 1) + (g_progressSaved ? 0 : 1);
    std::fputs(driver.Report().c_str(), stderr);
    if (!g_progressSaved) std::fputs("progress window not saved\n", stderr);
    win.Unload();
    std::printf("screenshots: %d failure(s)\n", failures);
    return failures ? 1 : 0;
}
