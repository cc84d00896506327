/*
 * Turns finished HTTP exchanges and realtime frames into JSON objects and appends each one as a
 * line to a file named after the process. Both recorders ask recordingTraffic() first, so nothing
 * is built or opened while the folder is unset. They then hand their object to writeLine(), which
 * holds the one open file and lets callers in one at a time.
 */
#include "backend/server/traffic_recorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace zumbel::backend {

namespace {

QString recordDir()
{
    // Read on the first call only, so changing the variable later in the process has no effect.
    static const QString dir = qEnvironmentVariable("ZUMBEL_BACKEND_RECORD_DIR");
    return dir;
}

void writeLine(const QJsonObject &entry)
{
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    // Stays open between calls. When opening fails, the entry is dropped and the next call tries
    // again.
    static QFile file;
    if (!file.isOpen()) {
        QDir().mkpath(recordDir());
        file.setFileName(
            QDir(recordDir()).filePath(QStringLiteral("traffic-%1.jsonl").arg(QCoreApplication::applicationPid())));
        if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
            return;
    }
    // Compact JSON escapes line breaks inside strings, so a reader can split the file at each
    // newline.
    file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
    // Hands the line to the system at once, so it survives a process that is killed.
    file.flush();
}

} // namespace

bool recordingTraffic()
{
    return !recordDir().isEmpty();
}

void recordHttp(const HttpRequest &request, const QByteArray &rawQuery, const HttpResponse &response)
{
    if (!recordingTraffic())
        return;
    QJsonObject headers;
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        headers.insert(QString::fromLatin1(it.key()), QString::fromUtf8(it.value()));
    writeLine(QJsonObject{{QStringLiteral("kind"), QStringLiteral("http")},
                          {QStringLiteral("method"), QString::fromLatin1(request.method)},
                          {QStringLiteral("path"), request.path},
                          {QStringLiteral("query"), QString::fromUtf8(rawQuery)},
                          {QStringLiteral("headers"), headers},
                          {QStringLiteral("body"), QString::fromUtf8(request.body)},
                          {QStringLiteral("status"), response.status},
                          {QStringLiteral("response"), QString::fromUtf8(response.body)}});
}

void recordFrame(const char *vsn, bool incoming, const QByteArray &text)
{
    if (!recordingTraffic())
        return;
    // Frames share the file with HTTP entries; "kind" tells the two shapes apart.
    writeLine(QJsonObject{{QStringLiteral("kind"), QStringLiteral("frame")},
                          {QStringLiteral("vsn"), QLatin1String(vsn)},
                          {QStringLiteral("incoming"), incoming},
                          {QStringLiteral("text"), QString::fromUtf8(text)}});
}

} // namespace zumbel::backend
