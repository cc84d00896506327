// Stands in for the system's dwmapi.dll under wine (loaded only when
// WINEDLLOVERRIDES asks for it): records the window attributes the program
// sets in the stand-in engine's record file.
#include <cstdio>
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND, DWORD, LPCVOID, DWORD);

extern "C" __declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size)
{
    wchar_t path[1024];
    const DWORD length = ::GetEnvironmentVariableW(L"ZUMBEL_STANDIN_RECORD", path, 1024);
    if (length == 0 || length >= 1024 || size != sizeof(BOOL))
        return E_INVALIDARG;
    if (FILE *file = _wfopen(path, L"ab")) {
        std::fprintf(file, "dwm %lu %d\n", attribute, *static_cast<const BOOL *>(value));
        std::fclose(file);
    }
    return S_OK;
}
