/*
 * Loads a plug-in DLL and drives its exported callbacks against a Win32 main window and menu bar
 * that are built on first use. MenuInit passes the menu bar to QVC_OnMenuInit and, when the host's
 * RegisteredCommands grew, maps a command id to the host's LastCommand. RunCommand sends that id
 * as WM_COMMAND, and WindowProc finds the owning TWinHost through GWLP_USERDATA and calls the
 * stored callback. Unload clears the map, so commands are reachable only after a MenuInit on the
 * current module.
 */
#include "win_host.h"

#include "stand_in_host.h"

namespace {

const char kWindowClass[] = "QuarvelStandInHost";
// Sub-menu captions of the stand-in main window; the plug-in appends to the fifth.
const char* const kSubMenus[TWinHost::kSubMenuCount] = {"&File", "&Edit", "&View", "&Mail", "&Tools", "&Help"};

}  // namespace

std::string ToWindowsPath(const std::string& path)
{
    // Only a path starting with '/' changes: "/home/a/b" becomes "Z:\home\a\b"; empty and relative
    // paths pass through unchanged.
    if (path.empty() || path[0] != '/') return path;
    std::string result = "Z:" + path;
    for (char& c : result)
        if (c == '/') c = '\\';
    return result;
}

TWinHost::TWinHost(TStandInHost& host) : host_(host) {}

TWinHost::~TWinHost()
{
    Unload();
    if (window_) ::DestroyWindow(window_);  // destroys the menu bar with it
    else if (menu_) ::DestroyMenu(menu_);
}

bool TWinHost::Load(const std::string& dllPath)
{
    // A second Load first frees the previous module and its commands; loadError_ is 0 on success
    // and keeps GetLastError only on failure.
    Unload();
    module_ = ::LoadLibraryA(dllPath.c_str());
    loadError_ = module_ ? 0 : ::GetLastError();
    return module_ != nullptr;
}

void TWinHost::Unload()
{
    if (module_) ::FreeLibrary(module_);
    module_ = nullptr;
    commands_.clear();
}

FARPROC TWinHost::Callback(const char* name) const { return module_ ? ::GetProcAddress(module_, name) : nullptr; }

std::vector<unsigned char> TWinHost::DescriptionRecord(std::size_t size, unsigned char fill)
{
    // Bytes the plug-in does not write keep the fill value, and without the export the record
    // comes back fully filled; the callback is given no size.
    std::vector<unsigned char> record(size, fill);
    if (auto info = HostAddressCast<int(WINAPI*)(char*)>(Callback("QVC_OnPlugInInfo")))
        info(reinterpret_cast<char*>(record.data()));
    return record;
}

HWND TWinHost::MainWindow()
{
    // The window is built once and returned again until WM_NCDESTROY clears window_.
    if (window_) return window_;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassA(&windowClass);  // fails harmlessly when already registered
    // Passing this as the creation parameter lets WindowProc store it at WM_NCCREATE.
    window_ = ::CreateWindowExA(0, kWindowClass, "Quarvel (stand-in host)", WS_OVERLAPPEDWINDOW, 40, 40, 640, 400,
                                nullptr, MenuBar(), ::GetModuleHandleA(nullptr), this);
    return window_;
}

HMENU TWinHost::MenuBar()
{
    if (menu_) return menu_;
    menu_ = ::CreateMenu();
    // Each popup starts with one grayed item, id 1000, so a sub-menu holding more than one item
    // has had something appended.
    for (const char* caption : kSubMenus) {
        HMENU sub = ::CreatePopupMenu();
        ::AppendMenuA(sub, MF_STRING | MF_GRAYED, 1000, "(stand-in)");
        ::AppendMenuA(menu_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), caption);
    }
    return menu_;
}

int TWinHost::MenuInit(int target)
{
    auto menuInit = HostAddressCast<int(WINAPI*)(INT_PTR, HMENU, int)>(Callback("QVC_OnMenuInit"));
    if (!menuInit) return -1;
    const std::size_t before = host_.RegisteredCommands.size();
    const int result = menuInit(0, MenuBar(), target);
    if (host_.RegisteredCommands.size() > before) {
        // The id is kCommandIdBase plus the new count: the first registration gets kCommandIdBase
        // + 1.
        const int id = TStandInHost::kCommandIdBase + static_cast<int>(host_.RegisteredCommands.size());
        commands_[static_cast<UINT>(id)] = host_.LastCommand;
    }
    return result;
}

std::vector<TWinHost::TMenuEntry> TWinHost::SubMenuItems(int position)
{
    std::vector<TMenuEntry> items;
    HMENU sub = ::GetSubMenu(MenuBar(), position);
    const int count = sub ? ::GetMenuItemCount(sub) : 0;
    for (int i = 0; i < count; ++i) {
        char caption[256] = {};
        ::GetMenuStringA(sub, static_cast<UINT>(i), caption, sizeof caption, MF_BYPOSITION);
        items.push_back({::GetMenuItemID(sub, i), caption});
    }
    return items;
}

bool TWinHost::RunCommand(UINT id)
{
    // Only ids recorded by MenuInit run; SendMessage returns after the command has finished.
    if (!commands_.count(id)) return false;
    ::SendMessageA(MainWindow(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return true;
}

LRESULT CALLBACK TWinHost::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages before WM_NCCREATE find no pointer stored and go straight to DefWindowProc.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TWinHost*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    // A high word of 0 marks a menu command; accelerator and control notifications are passed on.
    if (message == WM_COMMAND && self && HIWORD(wParam) == 0) {
        const auto it = self->commands_.find(LOWORD(wParam));
        if (it != self->commands_.end() && it->second) {
            it->second(0, 0);
            return 0;
        }
    }
    // The menu bar dies with the window, so both are cleared; the next MainWindow or MenuBar call
    // builds fresh ones, and the destructor does not destroy them twice.
    if (message == WM_NCDESTROY && self) self->window_ = nullptr, self->menu_ = nullptr;
    return ::DefWindowProcA(window, message, wParam, lParam);
}
