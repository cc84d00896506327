// The Windows program: opens the main window with the engine in it and runs
// the message loop until the window is closed.
#include "program.h"

#include <windows.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    return RunZumbelStaff();
}
