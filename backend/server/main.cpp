// zumbel_backend: the local stand-in for the hosted backend service.
#include "backend/server/backend_app.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// onSignal writes to [1], the notifier reads from [0]; both are -1 until main has made the pair.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed, so it
// passes on one byte and leaves the quitting to the event loop.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    const auto options = zumbel::backend::parseServerOptions(app.arguments(), &error);
    if (!options) {
        std::fprintf(stderr, "%s\n%s", qPrintable(error), qPrintable(zumbel::backend::serverUsage()));
        // Exit code 2 marks a bad command line; a failed socket pair or start gives 1.
        return 2;
    }
    if (options->help) {
        std::fputs(qPrintable(zumbel::backend::serverUsage()), stdout);
        return 0;
    }

    // SIGINT/SIGTERM end the event loop; the cluster is stopped after it.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 1;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // The handlers are already in place, so a signal that arrives while start() blocks waits as a
    // byte in the socket until events are processed.
    zumbel::backend::BackendApp backend(*options);
    try {
        backend.start();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zumbel_backend: %s\n", e.what());
        // Called after a start() that may have got only part of the way.
        backend.stop();
        return 1;
    }
    const int code = app.exec();
    backend.stop();
    return code;
}
