/*
 * Runs one backend process for a test: BackendProcess makes the first start, and startAgain
 * launches the binary by hand on the same data directory and port. info_ carries the pid, data
 * directory and API URL between the methods, so a relaunch must renew the pid for stop and the
 * destructor to reach the new process. Call stop before startAgain, as both processes would want
 * one port.
 */
#include "tests/backend/support/restartable_backend.h"

#include "tests/backend/support/backend_process.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>

namespace zumbel::test {

RestartableBackend::RestartableBackend(const QString &dir, QStringList extraArgs) : args_(std::move(extraArgs))
{
    info_ = BackendProcess::start(dir, args_);
    // Kept so that a relaunch asks for this port again and info_.apiUrl stays true.
    port_ = QUrl(info_.apiUrl).port();
}

RestartableBackend::~RestartableBackend()
{
    BackendProcess::stop(info_.pid);
    QDir(info_.dataDir).removeRecursively();
    QFile::remove(info_.dataDir + ".log");
    QFile::remove(info_.dataDir + ".restart.log");
}

void RestartableBackend::stop()
{
    BackendProcess::stop(info_.pid);
}

void RestartableBackend::startAgain()
{
    const QString log = info_.dataDir + ".restart.log";
    // An earlier relaunch's log already holds the line waited for below and would end the wait at
    // once.
    QFile::remove(log);
    QProcess process;
    process.setProgram(ZUMBEL_BACKEND_BINARY);
    process.setArguments(QStringList{"--data-dir", info_.dataDir, "--port", QString::number(port_)} + args_);
    process.setStandardOutputFile(log);
    process.setStandardErrorFile(log, QIODevice::Append);
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    // On failure the assertion leaves the method here, with info_.pid still the old one.
    ASSERT_TRUE(process.startDetached(&pid));
    info_.pid = pid;
    const bool serving = waitUntil(
        [&] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("API URL: ");
        },
        std::chrono::seconds(120));
    ASSERT_TRUE(serving) << "the backend did not start again";
}

HttpReply RestartableBackend::call(const QString &token, const QByteArray &method, const QString &path,
                                   const QJsonObject &body, Headers headers)
{
    headers.append(std::pair<QByteArray, QByteArray>("apikey", info_.publishableKey.toUtf8()));
    headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + token.toUtf8()));
    if (!body.isEmpty())
        headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    return httpCall(info_.apiUrl, method, path,
                    body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

void RestartableBackend::adminSql(const QString &sql) const
{
    BackendProcess::adminSql(info_.dataDir, sql);
}

} // namespace zumbel::test
