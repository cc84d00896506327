// Drives the program's window from inside wine the way a user would, for the
// tests and screenshots of the application under wine:
//   zumbel_window_driver type <text>   keys for the text, into the focused field
//   zumbel_window_driver key <tab|enter|escape>
//   zumbel_window_driver click <x> <y> a left click at client pixels
//   zumbel_window_driver close         asks the window to close (WM_CLOSE)
//   zumbel_window_driver layout        prints the engine view's client size and
//                                      where the application's window lies in it:
//                                      "view <w>x<h> content <x>,<y> <w>x<h>"
// Each command waits for the program's window (up to 30 seconds) and brings it
// to the front first. Exit code 0 on success, 1 when there is no window.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

HWND findProgramWindow()
{
    for (int attempt = 0; attempt < 300; ++attempt) {
        HWND window = FindWindowW(L"HOST_RUNNER_WIN32_WINDOW", nullptr);
        if (window && IsWindowVisible(window))
            return window;
        Sleep(100);
    }
    return nullptr;
}

void sendKey(WORD key, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, 0 /* MAPVK_VK_TO_VSC */));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof(input));
}

void pressKey(WORD key, bool shift)
{
    if (shift)
        sendKey(VK_SHIFT, false);
    sendKey(key, false);
    sendKey(key, true);
    if (shift)
        sendKey(VK_SHIFT, true);
    Sleep(20);
}

bool typeText(const char *text)
{
    for (const char *c = text; *c; ++c) {
        const SHORT scan = VkKeyScanW(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
        if (scan == -1) {
            std::fprintf(stderr, "zumbel_window_driver: no key for '%c'\n", *c);
            return false;
        }
        pressKey(static_cast<WORD>(LOBYTE(scan)), (HIBYTE(scan) & 1) != 0);
    }
    return true;
}

int layout(HWND window)
{
    HWND view = FindWindowExW(window, nullptr, L"ZUMBEL_ENGINE_VIEW", nullptr);
    HWND content = view ? GetWindow(view, GW_CHILD) : nullptr;
    if (!content) {
        std::fprintf(stderr, "zumbel_window_driver: no application window in the engine view\n");
        return 1;
    }
    RECT client{};
    GetClientRect(view, &client);
    RECT placed{};
    GetWindowRect(content, &placed);
    MapWindowPoints(HWND_DESKTOP, view, reinterpret_cast<POINT *>(&placed), 2);
    std::printf("view %ldx%ld content %ld,%ld %ldx%ld\n", client.right - client.left, client.bottom - client.top,
                placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top);
    return 0;
}

void click(HWND window, int x, int y)
{
    POINT point{x, y};
    ClientToScreen(window, &point);
    SetCursorPos(point.x, point.y);
    INPUT inputs[2]{};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, inputs, sizeof(INPUT));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zumbel_window_driver type <text> | key <name> | click <x> <y> | close | layout\n");
        return 2;
    }
    HWND window = findProgramWindow();
    if (!window) {
        std::fprintf(stderr, "zumbel_window_driver: the program's window is not shown\n");
        return 1;
    }
    const std::string command = argv[1];
    if (command == "close") {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (command == "layout")
        return layout(window);
    SetForegroundWindow(window);
    Sleep(100);
    if (command == "type" && argc == 3)
        return typeText(argv[2]) ? 0 : 1;
    if (command == "key" && argc == 3) {
        const std::string name = argv[2];
        const WORD key = name == "tab" ? VK_TAB : name == "enter" ? VK_RETURN : name == "escape" ? VK_ESCAPE : 0;
        if (!key)
            return 2;
        pressKey(key, false);
        return 0;
    }
    if (command == "click" && argc == 4) {
        click(window, std::atoi(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    return 2;
}
