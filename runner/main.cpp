// The program: creates the main window hidden, starts the application in it,
// shows it once its first frame is drawn, and runs the event loop.
#include "app/app_info.h"
#include "app/zumbel_staff_main.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

// The system's own log lines go out exactly as written; Qt's keep their usual form.
QtMessageHandler qtDefaultHandler = nullptr;

void logHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && std::strcmp(context.category, zumbel::platform::core::kLogCategory) == 0) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::fflush(stderr);
        return;
    }
    qtDefaultHandler(type, context, message);
}

// Runs the entry point; a failed start-up ends the program with exit code 1.
QCoro::Task<void> start(QMainWindow *window, QStringList arguments, zumbel::StartedApp *started)
{
    std::exception_ptr failure;
    try {
        auto run = zumbel::zumbelStaffMain(window, arguments);
        *started = co_await std::move(run);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const zumbel::AlreadyRunningError &e) {
            QMessageBox::information(window, zumbel::appTitle(), e.message());
        } catch (...) {
        }
        std::fprintf(stderr, "Zumbel Staff could not start: %s\n",
                     qPrintable(zumbel::platform::core::errorText(failure)));
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qtDefaultHandler = qInstallMessageHandler(&logHandler);
    QApplication application(argc, argv);
    QApplication::setApplicationName(zumbel::appName());
    QApplication::setOrganizationName(QStringLiteral("Zumbel"));

    QMainWindow window;
    window.setWindowTitle(zumbel::appTitle());
    window.move(10, 10);
    window.resize(1280, 720);
    if (!window.winId())
        return 1;

    zumbel::StartedApp started;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    // The entry point shows the window once the options are applied.
    QTimer::singleShot(0, &window, [&] { start(&window, arguments, &started); });
    const int code = QApplication::exec();
    // The view goes before the scope it watches.
    delete window.takeCentralWidget();
    started.container.reset();
    return code;
}
