// What the engine is started with, and the engine's view controller as the
// host window sees it.
#pragma once

#include "engine_api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct EngineProject {
    // Relative paths under base_folder, which the engine resolves beside the program.
    explicit EngineProject(const std::wstring &base_folder);

    std::wstring assets_path;
    std::wstring icu_data_path;
    std::wstring application_path;
    std::string entry_point;
    std::vector<std::string> entry_point_arguments;
    int32_t gpu_preference = 0;
    int32_t ui_thread_policy = 0;
};

// The engine running in a view; destroying it shuts the engine down.
class EngineViewController {
public:
    virtual ~EngineViewController() = default;
    virtual bool HasEngine() const = 0;
    virtual HWND ViewWindow() const = 0;
    // The engine's answer when it handled the message.
    virtual std::optional<LRESULT> HandleTopLevelMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
    virtual void ReloadSystemFonts() = 0;
    virtual void SetNextFrameCallback(std::function<void()> callback) = 0;
    virtual void ForceRedraw() = 0;
    virtual void RegisterPlugins() = 0;
};

using ViewControllerFactory =
    std::function<std::unique_ptr<EngineViewController>(int width, int height, const EngineProject &project)>;

// Creates the engine from the project and runs it in a view; a controller
// without engine or view when that fails.
std::unique_ptr<EngineViewController> CreateEngineViewController(int width, int height, const EngineProject &project);
