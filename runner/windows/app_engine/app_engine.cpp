// The engine of the Windows program on the application: runs Qt on the
// program's thread and message loop, places the application's main window
// in a native view window that the program makes a child of its host window,
// and starts zumbelStaffMain there with the services the plugins registered.
#include "runner/windows/app_engine/engine_services.h"

#include "app/app_info.h"
#include "app/core/router/router_providers.h"
#include "app/zumbel_staff_main.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/desktop/win32_window_manager.h"
#include "platform/router/router.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QWindow>
#include <QtGui/private/qfontdatabase_p.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct ZumbelPluginRegistrar {
    std::string name;
    zumbel::PlatformServices *services = nullptr;
};

struct ZumbelEngine {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring applicationPath;
    std::string entryPoint;
    std::vector<std::string> arguments;
    std::map<std::string, std::unique_ptr<ZumbelPluginRegistrar>> registrars;
    zumbel::PlatformServices services;

    // Qt keeps argc and argv for the application's life.
    int argc = 0;
    std::vector<std::string> argvStorage;
    std::vector<char *> argv;
    std::unique_ptr<QApplication> application;

    QPointer<QMainWindow> window;
    zumbel::StartedApp started;
    std::unique_ptr<QObject> frameWatcher;
    ZumbelFrameCallback frameCallback = nullptr;
    void *frameUserData = nullptr;
};

struct ZumbelView {
    HWND hwnd = nullptr;
};

struct ZumbelViewController {
    std::unique_ptr<ZumbelEngine> engine;
    ZumbelView view;
};

namespace {

constexpr wchar_t kViewClass[] = L"ZUMBEL_ENGINE_VIEW";

QtMessageHandler qtDefaultHandler = nullptr;

// The application's own lines go to stderr exactly as written, as on Linux.
void logHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && std::strcmp(context.category, zumbel::platform::core::kLogCategory) == 0) {
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
        std::fflush(stderr);
        return;
    }
    if (qtDefaultHandler)
        qtDefaultHandler(type, context, message);
}

QString programFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return QFileInfo(QString::fromWCharArray(path, static_cast<int>(length))).absolutePath();
}

// zumbel_staff.ini beside the program (or the file ZUMBEL_STAFF_SETTINGS
// names) may name another backend, a deployment setting; the build's values
// stand otherwise.
zumbel::ZumbelConfig configuration()
{
    zumbel::ZumbelConfig config = zumbel::ZumbelConfig::compiledIn();
    QString file = qEnvironmentVariable("ZUMBEL_STAFF_SETTINGS");
    if (file.isEmpty())
        file = programFolder() + QStringLiteral("/zumbel_staff.ini");
    if (!QFileInfo::exists(file))
        return config;
    QSettings settings(file, QSettings::IniFormat);
    config.backendUrl = settings.value(QStringLiteral("backend/url"), config.backendUrl).toString();
    config.publishableKey = settings.value(QStringLiteral("backend/publishable_key"), config.publishableKey).toString();
    return config;
}

QWidget *contentOf(HWND view)
{
    auto *engine = reinterpret_cast<ZumbelEngine *>(GetWindowLongPtrW(view, GWLP_USERDATA));
    return engine ? engine->window.data() : nullptr;
}

void fitContent(HWND view)
{
    QWidget *content = contentOf(view);
    if (!content)
        return;
    RECT client{};
    GetClientRect(view, &client);
    const qreal ratio = content->windowHandle() ? content->windowHandle()->devicePixelRatio() : 1.0;
    content->setGeometry(0, 0, qRound((client.right - client.left) / ratio),
                         qRound((client.bottom - client.top) / ratio));
}

LRESULT CALLBACK viewProc(HWND view, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_SIZE:
        fitContent(view);
        return 0;
    case WM_SETFOCUS:
        if (QWidget *content = contentOf(view)) {
            SetFocus(reinterpret_cast<HWND>(content->winId()));
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        return 1; // the application's window paints all of it
    default:
        break;
    }
    return DefWindowProcW(view, message, wparam, lparam);
}

bool registerViewClass()
{
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = viewProc;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    viewClass.lpszClassName = kViewClass;
    return RegisterClassW(&viewClass) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Calls the engine's frame callback once the application's window has painted.
class FrameWatcher : public QObject {
public:
    explicit FrameWatcher(ZumbelEngine *engine) : engine_(engine) { }

    void frameDrawn()
    {
        ZumbelFrameCallback callback = engine_->frameCallback;
        void *userData = engine_->frameUserData;
        engine_->frameCallback = nullptr;
        engine_->frameUserData = nullptr;
        if (callback)
            callback(userData);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && engine_->frameCallback)
            QMetaObject::invokeMethod(
                this, [this] { frameDrawn(); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    ZumbelEngine *engine_;
};

// Logs where the router goes, so a session under test can tell that the
// signed-in shell was reached.
void traceLocations(ZumbelEngine *engine)
{
    auto router = engine->started.container->read(zumbel::routerProvider);
    zumbel::platform::core::debugLog(QStringLiteral("[Engine] location ") + router->location());
    QObject::connect(router.get(), &zumbel::platform::router::Router::locationChanged, engine->window.data(),
                     [](const QString &location) {
                         zumbel::platform::core::debugLog(QStringLiteral("[Engine] location ") + location);
                     });
}

QCoro::Task<void> startApplication(ZumbelEngine *engine)
{
    QStringList arguments;
    for (const std::string &argument : engine->arguments)
        arguments << QString::fromStdString(argument);
    std::exception_ptr failure;
    try {
        auto run = zumbel::zumbelStaffMain(engine->window, arguments, configuration(), engine->services);
        engine->started = co_await std::move(run);
        traceLocations(engine);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        std::fprintf(stderr, "Zumbel Staff could not start: %s\n",
                     zumbel::platform::core::errorText(failure).toUtf8().constData());
        std::fflush(stderr);
        // The program's loop ends with the window, as on any close.
        if (engine->window)
            PostMessageW(GetAncestor(reinterpret_cast<HWND>(engine->window->winId()), GA_ROOT), WM_CLOSE, 0, 0);
    }
}

void releaseApplication(ZumbelEngine *engine)
{
    if (engine->window) {
        // The view goes before the scope it watches.
        delete engine->window->takeCentralWidget();
        engine->started.container.reset();
        delete engine->window.data();
    }
    engine->frameWatcher.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    engine->application.reset();
}

} // namespace

extern "C" {

ZumbelEngineRef ZumbelEngineCreate(const ZumbelEngineProject *project)
{
    if (!project || project->struct_size < sizeof(ZumbelEngineProject))
        return nullptr;
    auto engine = std::make_unique<ZumbelEngine>();
    engine->assetsPath = project->assets_path ? project->assets_path : L"";
    engine->icuDataPath = project->icu_data_path ? project->icu_data_path : L"";
    engine->applicationPath = project->application_path ? project->application_path : L"";
    engine->entryPoint = project->entry_point ? project->entry_point : "";
    for (size_t i = 0; i < project->entry_point_argument_count; ++i)
        engine->arguments.emplace_back(project->entry_point_arguments[i] ? project->entry_point_arguments[i] : "");
    return engine.release();
}

ZumbelViewControllerRef ZumbelViewControllerCreate(int width, int height, ZumbelEngineRef engineRef)
{
    std::unique_ptr<ZumbelEngine> engine(engineRef);
    auto fail = [] {
        std::fputs("Failed to create view controller.\n", stderr);
        std::fflush(stderr);
        return nullptr;
    };
    if (!engine || QCoreApplication::instance() || !registerViewClass())
        return fail();

    qtDefaultHandler = qInstallMessageHandler(&logHandler);
    engine->argvStorage.emplace_back(zumbel::appName().toStdString());
    engine->argvStorage.insert(engine->argvStorage.end(), engine->arguments.begin(), engine->arguments.end());
    for (std::string &argument : engine->argvStorage)
        engine->argv.push_back(argument.data());
    engine->argv.push_back(nullptr);
    engine->argc = static_cast<int>(engine->argvStorage.size());
    engine->application = std::make_unique<QApplication>(engine->argc, engine->argv.data());
    QApplication::setApplicationName(zumbel::appName());
    QApplication::setOrganizationName(QStringLiteral("Zumbel"));
    // Outline fonts only. Qt takes a font GDI reports without outlines at its
    // one size (under wine the host's colour emoji font is one, 128 pixels
    // high), so a line that falls back to it for an emoji grows that tall;
    // Windows' own emoji font has outlines.
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::ForceOutline));
    QApplication::setFont(font);

    // A child of the message-only window until the program adopts it.
    HWND view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                                HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!view) {
        engine->application.reset();
        return fail();
    }

    engine->window = new QMainWindow;
    engine->window->setWindowTitle(zumbel::appTitle());
    // Made without a frame: Qt's windows plugin keeps the frame margins a
    // window had when it was made after it becomes a child, and would then
    // place it that far up and to the left in the view, its top rows hidden.
    engine->window->setWindowFlag(Qt::FramelessWindowHint);
    engine->window->winId();
    QWindow *host = QWindow::fromWinId(reinterpret_cast<WId>(view));
    engine->window->windowHandle()->setParent(host);
    SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(engine.get()));
    fitContent(view);
    engine->window->show();
    engine->frameWatcher = std::make_unique<FrameWatcher>(engine.get());
    engine->window->installEventFilter(engine->frameWatcher.get());

    // The application starts in the program's loop, after the plugins are registered.
    ZumbelEngine *raw = engine.get();
    QTimer::singleShot(0, engine->window, [raw] { startApplication(raw); });

    auto *controller = new ZumbelViewController;
    controller->view.hwnd = view;
    controller->engine = std::move(engine);
    return controller;
}

void ZumbelViewControllerDestroy(ZumbelViewControllerRef controller)
{
    if (!controller)
        return;
    HWND view = controller->view.hwnd;
    SetWindowLongPtrW(view, GWLP_USERDATA, 0);
    releaseApplication(controller->engine.get());
    if (IsWindow(view))
        DestroyWindow(view);
    delete controller;
}

ZumbelEngineRef ZumbelViewControllerGetEngine(ZumbelViewControllerRef controller)
{
    return controller ? controller->engine.get() : nullptr;
}

ZumbelViewRef ZumbelViewControllerGetView(ZumbelViewControllerRef controller)
{
    return controller && controller->view.hwnd ? &controller->view : nullptr;
}

HWND ZumbelViewGetHwnd(ZumbelViewRef view)
{
    return view ? view->hwnd : nullptr;
}

bool ZumbelViewControllerHandleTopLevelMessage(ZumbelViewControllerRef controller, HWND window, UINT message,
                                               WPARAM wparam, LPARAM lparam, LRESULT *result)
{
    if (!controller || !controller->engine->window)
        return false;
    switch (message) {
    case WM_GETMINMAXINFO: {
        // The minimum size the application asked of the window manager.
        const auto packed = reinterpret_cast<ULONG_PTR>(
            GetPropW(window, zumbel::platform::desktop::Win32WindowManager::kMinimumSizeProperty));
        if (!packed)
            return false;
        auto *info = reinterpret_cast<MINMAXINFO *>(lparam);
        RECT frame{0, 0, LOWORD(packed), HIWORD(packed)};
        info->ptMinTrackSize.x = frame.right;
        info->ptMinTrackSize.y = frame.bottom;
        if (result)
            *result = 0;
        return true;
    }
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
        // Broadcasts reach top-level windows only; Qt follows the theme and the
        // screens through its own window.
        SendMessageW(reinterpret_cast<HWND>(controller->engine->window->winId()), message, wparam, lparam);
        return false;
    default:
        return false;
    }
}

void ZumbelViewControllerForceRedraw(ZumbelViewControllerRef controller)
{
    if (!controller || !controller->engine->window)
        return;
    ZumbelEngine *engine = controller->engine.get();
    engine->window->update();
    // A window inside a hidden host gets no paint from the system: its first
    // frame is drawn off screen, and that is the frame the program waits for.
    if (engine->frameCallback && !IsWindowVisible(GetAncestor(controller->view.hwnd, GA_ROOT))) {
        (void)engine->window->grab();
        auto *watcher = static_cast<FrameWatcher *>(engine->frameWatcher.get());
        QMetaObject::invokeMethod(
            watcher, [watcher] { watcher->frameDrawn(); }, Qt::QueuedConnection);
    }
}

void ZumbelEngineReloadSystemFonts(ZumbelEngineRef engine)
{
    if (engine && QGuiApplication::instance())
        QFontDatabasePrivate::instance()->invalidate();
}

void ZumbelEngineSetNextFrameCallback(ZumbelEngineRef engine, ZumbelFrameCallback callback, void *user_data)
{
    if (!engine)
        return;
    engine->frameCallback = callback;
    engine->frameUserData = user_data;
}

ZumbelPluginRegistrarRef ZumbelEngineGetPluginRegistrar(ZumbelEngineRef engine, const char *plugin_name)
{
    if (!engine || !plugin_name)
        return nullptr;
    auto &slot = engine->registrars[plugin_name];
    if (!slot) {
        slot = std::make_unique<ZumbelPluginRegistrar>();
        slot->name = plugin_name;
        slot->services = &engine->services;
    }
    return slot.get();
}

UINT ZumbelGetDpiForMonitor(HMONITOR monitor)
{
    // Shcore's GetDpiForMonitor (Windows 8.1 and later), looked up so that the
    // engine loads on older systems too.
    using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    static const auto getDpi = [] {
        HMODULE shcore = LoadLibraryW(L"Shcore.dll");
        return shcore
            ? reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor")))
            : nullptr;
    }();
    UINT x = 0;
    UINT y = 0;
    if (getDpi && SUCCEEDED(getDpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x)
        return x;
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void ZumbelResyncOutputStreams(void)
{
    // The engine writes through the C runtime's stdout and stderr, which the
    // program has just reopened; only buffered output is left to flush.
    std::fflush(stdout);
    std::fflush(stderr);
}

} // extern "C"

zumbel::PlatformServices &ZumbelRegistrarServices(ZumbelPluginRegistrarRef registrar)
{
    return *registrar->services;
}
