/*
 * Hosts the engine's view in the native window. Once the window exists, a controller is built at
 * the client area's size, its view becomes the child window and a first frame is requested. From
 * then on messages pass through the controller before the base class, and the controller is
 * released before the base class's own teardown.
 */
#include "host_window.h"

#include <utility>

HostWindow::HostWindow(const EngineProject &project, ViewControllerFactory create_controller)
    : project_(project), create_controller_(std::move(create_controller))
{
}

HostWindow::~HostWindow()
{
    // The base destructor's CloseWindow can no longer reach the override below, so the controller
    // is released here.
    view_controller_.reset();
}

bool HostWindow::OnWindowCreated()
{
    if (!Win32Window::OnWindowCreated())
        return false;
    const RECT frame = ClientArea();
    view_controller_.reset();
    view_controller_ = create_controller_(frame.right - frame.left, frame.bottom - frame.top, project_);
    if (!view_controller_ || !view_controller_->HasEngine() || !view_controller_->ViewWindow())
        return false;
    view_controller_->RegisterPlugins();
    AttachChild(view_controller_->ViewWindow());
    // Shown only once there is something to show.
    view_controller_->SetNextFrameCallback([this] { Reveal(); });
    view_controller_->ForceRedraw();
    return true;
}

void HostWindow::OnWindowDestroyed()
{
    // The member is emptied first, so messages sent during the release skip the controller.
    if (view_controller_) {
        auto released = std::move(view_controller_);
        released.reset();
    }
    Win32Window::OnWindowDestroyed();
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (view_controller_) {
        if (const auto result = view_controller_->HandleTopLevelMessage(window, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && view_controller_)
        view_controller_->ReloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}
