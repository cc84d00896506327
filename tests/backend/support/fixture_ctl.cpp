// The ctest set-up and clean-up steps around the backend tests:
//   zumbel_backend_fixture_ctl start DIR   starts a backend, writes DIR/info.json
//   zumbel_backend_fixture_ctl stop DIR    stops it and removes DIR/data
#include "tests/backend/support/backend_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

using zumbel::test::BackendProcess;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != QLatin1String("start") && args[1] != QLatin1String("stop"))) {
        std::fprintf(stderr, "usage: zumbel_backend_fixture_ctl start|stop DIR\n");
        return 2;
    }
    const QDir dir(args[2]);
    const QString infoFile = dir.filePath(QStringLiteral("info.json"));
    try {
        // A backend left over from an interrupted run goes first.
        if (QFile::exists(infoFile)) {
            try {
                BackendProcess::stop(BackendProcess::readInfo(infoFile).pid);
            } catch (const std::exception &) {
            }
            QFile::remove(infoFile);
        }
        if (args[1] == QLatin1String("stop")) {
            QDir(dir.filePath(QStringLiteral("data"))).removeRecursively();
            return 0;
        }
        QDir().mkpath(dir.path());
        const auto info = BackendProcess::start(dir.filePath(QStringLiteral("data")));
        BackendProcess::writeInfo(info, infoFile);
        std::printf("backend %s (pid %lld)\n", qPrintable(info.apiUrl), static_cast<long long>(info.pid));
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
