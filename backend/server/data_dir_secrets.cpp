/*
 * Makes the server's secrets once and reads the same values back on later starts. loadOrCreate()
 * either parses the existing file and checks it, or draws three tokens from randomToken() and
 * writes them before returning them. An unreadable or incomplete file raises an error and is not
 * replaced.
 */
#include "backend/server/data_dir_secrets.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <stdexcept>

namespace zumbel::backend {

QByteArray randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    // Fills whole 32-bit words; the loop below adds the one to three bytes left when the size is
    // not a multiple of four.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(raw.data()),
                                         reinterpret_cast<quint32 *>(raw.data()) + bytes / 4);
    for (int i = bytes / 4 * 4; i < bytes; ++i)
        raw[i] = char(QRandomGenerator::system()->bounded(256));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString DataDirSecrets::fileName(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("secrets.json"));
}

DataDirSecrets DataDirSecrets::loadOrCreate(const QString &dataDir)
{
    const QString path = fileName(dataDir);
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        // Text that is not JSON gives an empty object and a missing key gives an empty string, so
        // both end in the damaged-file check.
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        DataDirSecrets s{o.value(QStringLiteral("jwt_secret")).toString().toUtf8(),
                         o.value(QStringLiteral("admin_password")).toString().toUtf8(),
                         o.value(QStringLiteral("authenticator_password")).toString().toUtf8()};
        if (s.jwtSecret.size() < 32 || s.adminPassword.isEmpty() || s.authenticatorPassword.isEmpty())
            throw std::runtime_error("damaged secrets file " + path.toStdString());
        return s;
    }
    // Base64 makes 64 characters of 48 bytes and 32 of 24, so the new signing secret passes the
    // 32-character check on the next start.
    DataDirSecrets s{randomToken(48), randomToken(24), randomToken(24)};
    QJsonObject o{{QStringLiteral("jwt_secret"), QString::fromUtf8(s.jwtSecret)},
                  {QStringLiteral("admin_password"), QString::fromUtf8(s.adminPassword)},
                  {QStringLiteral("authenticator_password"), QString::fromUtf8(s.authenticatorPassword)}};
    // Created with owner-only permissions from the start, never widened.
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("cannot write " + path.toStdString());
    const QByteArray text = QJsonDocument(o).toJson();
    // QFile buffers writes, so a full disk may only show up at flush().
    if (out.write(text) != text.size() || !out.flush())
        throw std::runtime_error("cannot write " + path.toStdString());
    return s;
}

} // namespace zumbel::backend
