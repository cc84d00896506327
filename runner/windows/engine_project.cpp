/*
 * Wraps the engine's C interface in a C++ object that owns the view controller handle.
 * CreateEngineViewController turns an EngineProject into the C description, creates the engine,
 * then its view, and returns a wrapper even when either step fails. Such a wrapper holds a null
 * handle, which its methods check before they call into the engine, so callers must ask HasEngine
 * rather than test the returned pointer.
 */
#include "engine_project.h"

#include "plugin_registrant.h"

namespace {

class EngineViewControllerImpl final : public EngineViewController {
public:
    explicit EngineViewControllerImpl(ZumbelViewControllerRef controller) : controller_(controller) { }
    ~EngineViewControllerImpl() override
    {
        if (controller_)
            ZumbelViewControllerDestroy(controller_);
    }
    // The handle has one owner: a copy would destroy the controller a second time, and a pending
    // frame callback holds this object's address.
    EngineViewControllerImpl(const EngineViewControllerImpl &) = delete;
    EngineViewControllerImpl &operator=(const EngineViewControllerImpl &) = delete;

    bool HasEngine() const override { return engine() != nullptr; }
    HWND ViewWindow() const override
    {
        ZumbelViewRef view = controller_ ? ZumbelViewControllerGetView(controller_) : nullptr;
        return view ? ZumbelViewGetHwnd(view) : nullptr;
    }
    std::optional<LRESULT> HandleTopLevelMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override
    {
        LRESULT result = 0;
        if (controller_ &&
            ZumbelViewControllerHandleTopLevelMessage(controller_, window, message, wparam, lparam, &result))
            return result;
        return std::nullopt;
    }
    void ReloadSystemFonts() override
    {
        if (engine())
            ZumbelEngineReloadSystemFonts(engine());
    }
    void SetNextFrameCallback(std::function<void()> callback) override
    {
        if (!engine())
            return;
        // The C interface takes a plain function and one pointer, so the callable waits in this
        // member. A second request before the frame replaces the first callable.
        nextFrame_ = std::move(callback);
        ZumbelEngineSetNextFrameCallback(
            engine(),
            [](void *self) {
                auto *controller = static_cast<EngineViewControllerImpl *>(self);
                // Moved out and cleared before the call, so that a callable which requests another
                // frame does not have its new request wiped afterwards.
                auto callbackOnce = std::move(controller->nextFrame_);
                controller->nextFrame_ = nullptr;
                if (callbackOnce)
                    callbackOnce();
            },
            this);
    }
    void ForceRedraw() override
    {
        if (controller_)
            ZumbelViewControllerForceRedraw(controller_);
    }
    void RegisterPlugins() override
    {
        if (engine())
            RegisterAllPlugins(engine());
    }

private:
    ZumbelEngineRef engine() const { return controller_ ? ZumbelViewControllerGetEngine(controller_) : nullptr; }

    ZumbelViewControllerRef controller_;
    std::function<void()> nextFrame_;
};

} // namespace

EngineProject::EngineProject(const std::wstring &base_folder)
    : assets_path(base_folder + L"\\app_assets"), icu_data_path(base_folder + L"\\icudtl.dat"),
      application_path(base_folder + L"\\app.so")
{
}

std::unique_ptr<EngineViewController> CreateEngineViewController(int width, int height, const EngineProject &project)
{
    // These pointers borrow the project's strings, which stay alive through ZumbelEngineCreate;
    // the engine keeps its own copies.
    std::vector<const char *> arguments;
    arguments.reserve(project.entry_point_arguments.size());
    for (const auto &argument : project.entry_point_arguments)
        arguments.push_back(argument.c_str());
    ZumbelEngineProject description{};
    description.struct_size = sizeof description;
    description.assets_path = project.assets_path.c_str();
    description.icu_data_path = project.icu_data_path.c_str();
    description.application_path = project.application_path.c_str();
    description.entry_point = project.entry_point.empty() ? nullptr : project.entry_point.c_str();
    description.entry_point_argument_count = arguments.size();
    description.entry_point_arguments = arguments.data();
    description.gpu_preference = project.gpu_preference;
    description.ui_thread_policy = project.ui_thread_policy;
    ZumbelEngineRef engine = ZumbelEngineCreate(&description);
    // No engine cleanup is needed when the view fails, because this call takes over the engine in
    // every case.
    ZumbelViewControllerRef controller = engine ? ZumbelViewControllerCreate(width, height, engine) : nullptr;
    return std::make_unique<EngineViewControllerImpl>(controller);
}
