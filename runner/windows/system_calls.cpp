/*
 * Fills the one shared table on first use, in SystemCalls' field order.
 */
#include "system_calls.h"

#include <dwmapi.h>
#include <objbase.h>

SystemCalls &systemCalls()
{
    static SystemCalls calls{&AttachConsole,  &IsDebuggerPresent, &AllocConsole,
                             &CoInitializeEx, &CoUninitialize,    &DwmSetWindowAttribute};
    return calls;
}
