// A stand-in for the UI engine, for running the Windows program without one.
// Its view paints one colour; it records what the program gives it in the
// file named by ZUMBEL_STANDIN_RECORD and, when asked through environment
// variables, fails its view (ZUMBEL_STANDIN_FAIL_VIEW=1), handles messages
// (ZUMBEL_STANDIN_HANDLE=number,...), answers a DPI (ZUMBEL_STANDIN_DPI) and
// acts on the window after its first frame (ZUMBEL_STANDIN_ACTIONS=action,...:
// dpi=left:top:right:bottom, light=0|1, theme, fontchange, rect, close).
#include "../engine_api.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Its address is the handle a plugin receives; the engine's map owns it.
struct ZumbelPluginRegistrar {
    std::string name;
};

struct ZumbelView {
    HWND window = nullptr;
};

// The state behind one engine handle. Registrars sit behind unique_ptr and are not removed one by
// one, so a handle given out stays valid until the engine is deleted.
struct ZumbelEngine {
    std::map<std::string, std::unique_ptr<ZumbelPluginRegistrar>> registrars;
    // Taken by viewProc on the first frame only, so it has to be set before that frame's message
    // is handled.
    ZumbelFrameCallback nextFrame = nullptr;
    void *nextFrameData = nullptr;
    bool drewFrame = false;
};

// Owns the engine. The view is a plain member, so a view handle points into this object and ends
// with it.
struct ZumbelViewController {
    std::unique_ptr<ZumbelEngine> engine;
    ZumbelView view;
};

namespace {

// Both are posted to the view, not sent, so a frame and the actions after it run from the message
// loop, once the code that asked for them has returned.
constexpr UINT kDrawFrame = WM_APP + 1;
constexpr UINT kRunActions = WM_APP + 2;
constexpr wchar_t kViewClass[] = L"ZumbelStandinView";
constexpr COLORREF kViewColour = RGB(0x9D, 0xC4, 0x9C);

// Gives an empty string for a variable that is unset, empty or too long. The buffer holds 1023
// characters and the terminator; for a longer value Windows returns the size needed, which is
// above 1023 and fails the test.
std::wstring environment(const wchar_t *name)
{
    wchar_t value[1024];
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// Works per UTF-16 unit, so a character outside the basic plane becomes two question marks.
std::string narrow(const std::wstring &text)
{
    std::string result;
    for (wchar_t c : text)
        result.push_back(c < 128 ? static_cast<char>(c) : '?');
    return result;
}

// Opens and closes the file for each line, so a line can be read as soon as the call returns.
// Binary append keeps "\n" a single byte.
void record(const std::string &line)
{
    const std::wstring path = environment(L"ZUMBEL_STANDIN_RECORD");
    if (path.empty())
        return;
    if (FILE *file = _wfopen(path.c_str(), L"ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// Gives two digits per byte: "é" in UTF-8 is C3 A9 and becomes "c3a9". The unsigned loop variable
// keeps bytes above 127 from giving a negative index.
std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string result;
    for (unsigned char c : bytes) {
        result.push_back(digits[c >> 4]);
        result.push_back(digits[c & 15]);
    }
    return result;
}

std::vector<std::string> listFromEnvironment(const wchar_t *name)
{
    std::vector<std::string> items;
    std::stringstream stream(narrow(environment(name)));
    std::string item;
    // Empty items are dropped, so "rect,,close" gives two.
    while (std::getline(stream, item, ','))
        if (!item.empty())
            items.push_back(item);
    return items;
}

// Asks the top-level window, because the view itself is created with WS_VISIBLE.
bool visible(HWND view)
{
    return ::IsWindowVisible(::GetAncestor(view, GA_ROOT)) != FALSE;
}

void recordWindowRect(HWND top)
{
    RECT rect{};
    ::GetWindowRect(top, &rect);
    std::ostringstream line;
    line << "window " << rect.left << ' ' << rect.top << ' ' << rect.right << ' ' << rect.bottom;
    record(line.str());
}

// Writes the current user's real setting, the one ApplySystemTheme reads; anything but "1" means
// dark. The window is not told, so a "theme" action has to follow before its title bar changes.
void setLightTheme(const std::string &value)
{
    const DWORD light = value == "1" ? 1 : 0;
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                      L"AppsUseLightTheme", REG_DWORD, &light, sizeof light);
}

void runActions(HWND view)
{
    HWND top = ::GetAncestor(view, GA_ROOT);
    // Sent messages are finished before the next action starts, so "rect" after "dpi=" records the
    // moved window. WM_CLOSE is posted instead, so actions listed after "close" still run first.
    // Unknown actions are passed over.
    for (const std::string &action : listFromEnvironment(L"ZUMBEL_STANDIN_ACTIONS")) {
        if (action.rfind("dpi=", 0) == 0) {
            RECT suggested{};
            // The text after "dpi=" is the suggested rectangle: "dpi=10:20:810:620" makes the
            // window's WM_DPICHANGED handler move it to (10, 20) at 800 by 600. Fields that cannot
            // be read stay 0.
            std::sscanf(action.c_str() + 4, "%ld:%ld:%ld:%ld", &suggested.left, &suggested.top, &suggested.right,
                        &suggested.bottom);
            ::SendMessageW(top, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
        } else if (action.rfind("light=", 0) == 0) {
            setLightTheme(action.substr(6));
        } else if (action == "theme") {
            ::SendMessageW(top, 0x320, 0, 0);
        } else if (action == "fontchange") {
            ::SendMessageW(top, WM_FONTCHANGE, 0, 0);
        } else if (action == "rect") {
            recordWindowRect(top);
        } else if (action == "close") {
            ::PostMessageW(top, WM_CLOSE, 0, 0);
        }
    }
}

// Paints through GetDC because a hidden window gets no WM_PAINT, and the first frame has to come
// before the window is shown.
void drawFrame(HWND view)
{
    if (HDC dc = ::GetDC(view)) {
        RECT area{};
        ::GetClientRect(view, &area);
        HBRUSH brush = ::CreateSolidBrush(kViewColour);
        ::FillRect(dc, &area, brush);
        ::DeleteObject(brush);
        ::ReleaseDC(view, dc);
    }
}

LRESULT CALLBACK viewProc(HWND view, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Null for messages that arrive while the window is still being created, as the pointer is
    // stored only afterwards.
    auto *engine = reinterpret_cast<ZumbelEngine *>(::GetWindowLongPtrW(view, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint also marks the area as painted; without it Windows would keep sending
        // WM_PAINT.
        HDC dc = ::BeginPaint(view, &paint);
        HBRUSH brush = ::CreateSolidBrush(kViewColour);
        ::FillRect(dc, &paint.rcPaint, brush);
        ::DeleteObject(brush);
        ::EndPaint(view, &paint);
        return 0;
    }
    case kDrawFrame:
        drawFrame(view);
        // Later frames only paint: the callback, the two records and the actions belong to the
        // first one.
        if (engine && !engine->drewFrame) {
            engine->drewFrame = true;
            // Recorded on both sides of the callback, so a window that the callback reveals shows
            // as 0 and then 1.
            record(std::string("first-frame visible=") + (visible(view) ? "1" : "0"));
            if (auto callback = engine->nextFrame) {
                engine->nextFrame = nullptr;
                callback(engine->nextFrameData);
            }
            record(std::string("after-first-frame visible=") + (visible(view) ? "1" : "0"));
            ::PostMessageW(view, kRunActions, 0, 0);
        }
        return 0;
    case kRunActions:
        runActions(view);
        return 0;
    default:
        return ::DefWindowProcW(view, message, wparam, lparam);
    }
}

// Null for any other message, which keeps it out of the record even when it is handled.
const char *messageName(UINT message)
{
    switch (message) {
    case WM_CLOSE:
        return "close";
    case WM_FONTCHANGE:
        return "fontchange";
    case WM_DPICHANGED:
        return "dpichanged";
    case 0x320:
        return "colorizationchanged";
    default:
        return nullptr;
    }
}

} // namespace

extern "C" {

ZumbelEngineRef ZumbelEngineCreate(const ZumbelEngineProject *project)
{
    // A smaller struct_size means the caller's struct lacks fields that are read below.
    if (!project || project->struct_size < sizeof(ZumbelEngineProject))
        return nullptr;
    std::ostringstream line;
    line << "project " << narrow(project->assets_path) << ' ' << narrow(project->icu_data_path) << ' '
         << narrow(project->application_path) << " entry=" << (project->entry_point ? project->entry_point : "")
         << " gpu=" << project->gpu_preference << " ui=" << project->ui_thread_policy
         << " arguments=" << project->entry_point_argument_count;
    record(line.str());
    // Hex keeps an argument with spaces, line breaks or non-ASCII text on one plain line.
    for (size_t i = 0; i < project->entry_point_argument_count; ++i)
        record("argument " + hex(project->entry_point_arguments[i]));
    // The caller holds this engine until it passes it to ZumbelViewControllerCreate.
    return new ZumbelEngine;
}

ZumbelViewControllerRef ZumbelViewControllerCreate(int width, int height, ZumbelEngineRef engine)
{
    // Ownership is taken at once, so every failure below also deletes the engine; the caller must
    // not use it after a null result.
    std::unique_ptr<ZumbelEngine> owned(engine);
    record("view " + std::to_string(width) + ' ' + std::to_string(height));
    if (!owned || environment(L"ZUMBEL_STANDIN_FAIL_VIEW") == L"1") {
        std::fputs("Failed to create view controller.\n", stderr);
        std::fflush(stderr);
        return nullptr;
    }
    // The static's initialiser runs once per process. Its result is not checked, because without
    // the class the window creation below fails.
    static const bool registered = [] {
        WNDCLASSW viewClass{};
        viewClass.lpfnWndProc = &viewProc;
        viewClass.hInstance = ::GetModuleHandleW(nullptr);
        viewClass.lpszClassName = kViewClass;
        return ::RegisterClassW(&viewClass) != 0;
    }();
    (void)registered;
    // The view starts under the message-only parent, as no top-level window is known here;
    // AttachChild later moves it into the host window.
    HWND view = ::CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (!view) {
        std::fputs("Failed to create view controller.\n", stderr);
        std::fflush(stderr);
        return nullptr;
    }
    ::SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owned.get()));
    auto *controller = new ZumbelViewController;
    // The move changes the owner, not the engine's address, so the pointer stored in the window
    // stays right.
    controller->engine = std::move(owned);
    controller->view.window = view;
    return controller;
}

void ZumbelViewControllerDestroy(ZumbelViewControllerRef controller)
{
    if (!controller)
        return;
    // The window has to go before the engine: destroying it sends messages to viewProc, which
    // reads the engine's pointer from the window.
    record("controller-destroyed");
    ::DestroyWindow(controller->view.window);
    delete controller;
}

ZumbelEngineRef ZumbelViewControllerGetEngine(ZumbelViewControllerRef controller)
{
    return controller ? controller->engine.get() : nullptr;
}

ZumbelViewRef ZumbelViewControllerGetView(ZumbelViewControllerRef controller)
{
    return controller ? &controller->view : nullptr;
}

HWND ZumbelViewGetHwnd(ZumbelViewRef view)
{
    return view ? view->window : nullptr;
}

bool ZumbelViewControllerHandleTopLevelMessage(ZumbelViewControllerRef, HWND, UINT message, WPARAM, LPARAM,
                                               LRESULT *result)
{
    bool handled = false;
    // The list is read anew for each message. Base 0 accepts decimal and hex, so "16" and "0x10"
    // both match WM_CLOSE.
    for (const std::string &item : listFromEnvironment(L"ZUMBEL_STANDIN_HANDLE"))
        handled = handled || std::strtoul(item.c_str(), nullptr, 0) == message;
    if (const char *name = messageName(message))
        record(std::string("message ") + name + (handled ? " handled" : " passed"));
    if (handled && result)
        *result = 0;
    return handled;
}

void ZumbelViewControllerForceRedraw(ZumbelViewControllerRef controller)
{
    // Frames are drawn whether or not the window shows, as a real engine does.
    if (controller)
        ::PostMessageW(controller->view.window, kDrawFrame, 0, 0);
}

void ZumbelEngineReloadSystemFonts(ZumbelEngineRef)
{
    record("reload-fonts");
}

void ZumbelEngineSetNextFrameCallback(ZumbelEngineRef engine, ZumbelFrameCallback callback, void *user_data)
{
    if (!engine)
        return;
    // There is one slot, so a later call replaces a callback that has not run yet.
    engine->nextFrame = callback;
    engine->nextFrameData = user_data;
}

ZumbelPluginRegistrarRef ZumbelEngineGetPluginRegistrar(ZumbelEngineRef engine, const char *plugin_name)
{
    // Recorded before the checks, so a request that gets null is still seen.
    record(std::string("registrar ") + (plugin_name ? plugin_name : ""));
    if (!engine || !plugin_name)
        return nullptr;
    // The lookup adds an empty entry for a new name; asking again for a name returns the same
    // registrar.
    auto &registrar = engine->registrars[plugin_name];
    if (!registrar)
        registrar = std::make_unique<ZumbelPluginRegistrar>(ZumbelPluginRegistrar{plugin_name});
    return registrar.get();
}

UINT ZumbelGetDpiForMonitor(HMONITOR monitor)
{
    const std::wstring forced = environment(L"ZUMBEL_STANDIN_DPI");
    if (!forced.empty())
        return static_cast<UINT>(std::wcstoul(forced.c_str(), nullptr, 10));
    using GetDpiForMonitorCall = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    // 96 is the answer whenever the library, the function or the call fails. The function is
    // looked up at run time, so the program also starts on a Windows without it.
    UINT dpi = 96;
    if (HMODULE shcore = ::LoadLibraryW(L"shcore.dll")) {
        auto call = reinterpret_cast<GetDpiForMonitorCall>(
            reinterpret_cast<void *>(::GetProcAddress(shcore, "GetDpiForMonitor")));
        // The call needs a place for the vertical value, which is not used.
        UINT dpiY = 96;
        if (!call || call(monitor, 0, &dpi, &dpiY) != S_OK)
            dpi = 96;
        ::FreeLibrary(shcore);
    }
    return dpi;
}

void ZumbelResyncOutputStreams(void)
{
    record("resync-streams");
}

} // extern "C"
