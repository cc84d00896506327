// The main window: runs the engine in its client area.
#pragma once

#include "engine_project.h"
#include "win32_window.h"

#include <memory>

class HostWindow : public Win32Window {
public:
    explicit HostWindow(const EngineProject &project,
                        ViewControllerFactory create_controller = &CreateEngineViewController);
    ~HostWindow() override;

    // Offers the message to the engine first; exposed for tests.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;

private:
    EngineProject project_;
    ViewControllerFactory create_controller_;
    std::unique_ptr<EngineViewController> view_controller_;
};
