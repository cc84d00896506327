// The ctest set-up and clean-up steps around the backend tests:
//   zumbel_backend_fixture_ctl start DIR         starts a backend, writes DIR/info.json
//   zumbel_backend_fixture_ctl stop DIR          stops it and removes DIR/data
//   zumbel_backend_fixture_ctl start-zoned DIR   starts a second backend on its
//       database with its sessions in kZonedBackendZone (DIR/zoned-info.json)
//   zumbel_backend_fixture_ctl stop-zoned DIR    stops that one, removes DIR/zoned-data
#include "tests/backend/support/backend_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

using zumbel::test::BackendProcess;

namespace {

// Stops the backend an info file names, if any, and removes the file.
void stopNamed(const QString &infoFile)
{
    if (!QFile::exists(infoFile))
        return;
    try {
        BackendProcess::stop(BackendProcess::readInfo(infoFile).pid);
    } catch (const std::exception &) {
    }
    QFile::remove(infoFile);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList commands{QStringLiteral("start"), QStringLiteral("stop"), QStringLiteral("start-zoned"),
                               QStringLiteral("stop-zoned")};
    if (args.size() != 3 || !commands.contains(args[1])) {
        std::fprintf(stderr, "usage: zumbel_backend_fixture_ctl start|stop|start-zoned|stop-zoned DIR\n");
        return 2;
    }
    const QDir dir(args[2]);
    const QString infoFile = dir.filePath(QStringLiteral("info.json"));
    const QString zonedFile = dir.filePath(QStringLiteral("zoned-info.json"));
    try {
        // The zoned backend runs on the first one's database: it goes first.
        stopNamed(zonedFile);
        if (args[1] == QLatin1String("stop-zoned")) {
            QDir(dir.filePath(QStringLiteral("zoned-data"))).removeRecursively();
            return 0;
        }
        if (args[1] == QLatin1String("start-zoned")) {
            const auto info = BackendProcess::startBeside(
                BackendProcess::readInfo(infoFile).dataDir, dir.filePath(QStringLiteral("zoned-data")),
                {QStringLiteral("--time-zone"), QString::fromLatin1(zumbel::test::kZonedBackendZone)});
            BackendProcess::writeInfo(info, zonedFile);
            std::printf("backend %s in %s (pid %lld)\n", qPrintable(info.apiUrl), zumbel::test::kZonedBackendZone,
                        static_cast<long long>(info.pid));
            return 0;
        }
        // A backend left over from an interrupted run goes first.
        stopNamed(infoFile);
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
