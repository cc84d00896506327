// The program from start-up to the end of its message loop.
#include "program.h"

#include "engine_project.h"
#include "host_window.h"
#include "system_calls.h"
#include "utils.h"

#include <memory>
#include <objbase.h>
#include <windows.h>

int RunZumbelStaff()
{
    AttachOrOpenConsole();

    // Plugins may use COM; a failure here is theirs to meet.
    systemCalls().coInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    auto project = std::make_unique<EngineProject>(L"data");
    project->entry_point_arguments = ReadCommandLineArguments();

    auto window = std::make_unique<HostWindow>(*project);
    if (!window->OpenWindow(L"zumbel_staff", {10, 10}, {1280, 720})) {
        window.reset();
        return EXIT_FAILURE;
    }
    window->SetExitOnClose(true);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    systemCalls().coUninitialize();
    window.reset();
    project.reset();
    return EXIT_SUCCESS;
}
