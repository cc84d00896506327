// The system calls whose outcome depends on how the program was started or on
// the machine's desktop; unit tests put recording stand-ins in the table.
#pragma once

#include <windows.h>

struct SystemCalls {
    BOOL(WINAPI *attachConsole)(DWORD process_id);
    BOOL(WINAPI *isDebuggerPresent)();
    BOOL(WINAPI *allocConsole)();
    HRESULT(WINAPI *coInitializeEx)(LPVOID reserved, DWORD apartment);
    void(WINAPI *coUninitialize)();
    HRESULT(WINAPI *dwmSetWindowAttribute)(HWND window, DWORD attribute, LPCVOID value, DWORD size);
};

// The process-wide table; starts with the real functions.
SystemCalls &systemCalls();
