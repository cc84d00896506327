/*
 * Keeps objects as files below the storage directory and serves them over signed links. A key has
 * to match one of the patterns behind isValidKey before pathOf turns it into a path, and exists,
 * write, remove and read all get their path there. signedUrl packs the key and an expiry time into
 * a token; serve checks that token against the requested key and sends the bytes with a content
 * type sniffed from them. The store refers to its ServerContext without owning it, so the context
 * must outlive the store.
 */
#include "backend/server/object_store.h"

#include "backend/server/jwt.h"
#include "backend/server/server_context.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <stdexcept>

namespace zumbel::backend {

namespace {

// Takes lower-case hex only, so an id in upper case makes no valid key. It is a macro so that it
// can be joined to the string literals around it.
#define ZUMBEL_UUID "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"

HttpResponse storageError(int status, const QString &error, const QString &message)
{
    return HttpResponse::json(status,
                              QJsonObject{{QStringLiteral("statusCode"), QString::number(status)},
                                          {QStringLiteral("error"), error},
                                          {QStringLiteral("message"), message}});
}

} // namespace

// Looks at the leading bytes only. A match names the format but does not show that the rest of the
// image can be decoded.
std::optional<ImageType> sniffImage(const QByteArray &b)
{
    if (b.startsWith("\xFF\xD8\xFF"))
        return ImageType{QStringLiteral("image/jpeg"), QStringLiteral("jpg")};
    if (b.startsWith("\x89PNG\r\n\x1A\n"))
        return ImageType{QStringLiteral("image/png"), QStringLiteral("png")};
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        return ImageType{QStringLiteral("image/gif"), QStringLiteral("gif")};
    // RIFF holds other formats too, so the name in bytes 8 to 11 decides; bytes 4 to 7 carry the
    // size and are passed over.
    if (b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP")
        return ImageType{QStringLiteral("image/webp"), QStringLiteral("webp")};
    // The first box starts with its size in bytes 0 to 3, then "ftyp", then the major brand. Other
    // brands, such as "isom" of MP4 video, end in nullopt.
    if (b.size() >= 12 && b.mid(4, 4) == "ftyp") {
        const QByteArray brand = b.mid(8, 4);
        if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1" || brand == "heim" ||
            brand == "heis")
            return ImageType{QStringLiteral("image/heic"), QStringLiteral("heic")};
    }
    return std::nullopt;
}

bool ObjectStore::isPhotoKey(const QString &key)
{
    // \z matches only at the very end, where '$' would also take a key followed by a line feed.
    static const QRegularExpression pattern(
        QStringLiteral("^photos/" ZUMBEL_UUID "/" ZUMBEL_UUID "\\.(jpg|png|gif|webp|heic)\\z"));
    return pattern.match(key).hasMatch();
}

bool ObjectStore::isAvatarKey(const QString &key)
{
    static const QRegularExpression pattern(QStringLiteral("^avatars/(user|child)/" ZUMBEL_UUID "\\.jpg\\z"));
    return pattern.match(key).hasMatch();
}

QByteArray ObjectStore::signingKeyFor(const QByteArray &jwtSecret)
{
    // The fixed text is the message and the JWT secret is the HMAC key, so the same secret gives
    // the same signing key after a restart. Changing the text would void the links already given
    // out.
    return QMessageAuthenticationCode::hash("zumbel storage links", jwtSecret, QCryptographicHash::Sha256);
}

QByteArray ObjectStore::linkToken(const QString &key, qint64 expiresAt, const QByteArray &signingKey)
{
    // The claim called url holds the bare key, which serve compares with the key requested.
    return signJwt(QJsonObject{{QStringLiteral("url"), key}, {QStringLiteral("exp"), expiresAt}}, signingKey);
}

QString ObjectStore::pathOf(const QString &key) const
{
    // Only validated keys get here; the check below guards against a mistake.
    if (!isValidKey(key))
        throw std::runtime_error("invalid object key");
    const QString root = QDir::cleanPath(context_.storageDir);
    // cleanPath resolves any ".." before the prefix is compared. The slash after root matters:
    // without it /data/store2 would pass for /data/store.
    const QString path = QDir::cleanPath(root + u'/' + key);
    if (!path.startsWith(root + u'/'))
        throw std::runtime_error("object key outside the store");
    return path;
}

bool ObjectStore::exists(const QString &key) const
{
    // The key is tested first because pathOf throws on an invalid one; here such a key just counts
    // as absent. remove and read do the same, while write lets the exception out.
    return isValidKey(key) && QFileInfo::exists(pathOf(key));
}

void ObjectStore::write(const QString &key, const QByteArray &bytes) const
{
    const QString path = pathOf(key);
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw std::runtime_error("cannot create the object's directory");
    // Leaving without commit() discards the temporary file, so an object already stored under the
    // key stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write the object");
}

void ObjectStore::remove(const QString &key) const
{
    if (isValidKey(key))
        QFile::remove(pathOf(key));
}

std::optional<QByteArray> ObjectStore::read(const QString &key) const
{
    if (!isValidKey(key))
        return std::nullopt;
    QFile file(pathOf(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Does not look whether the object exists; a link to a missing one ends in serve's 404. The key
// goes in unescaped, which suits the valid shapes: letters, digits, '/', '-' and '.'.
QString ObjectStore::signedUrl(const QString &key) const
{
    const qint64 expiresAt = QDateTime::currentSecsSinceEpoch() + context_.signedUrlSeconds;
    return context_.apiUrl + QStringLiteral("/storage/v1/object/sign/") + key + QStringLiteral("?token=") +
        QString::fromLatin1(linkToken(key, expiresAt, context_.urlSigningKey));
}

HttpResponse ObjectStore::serve(const HttpRequest &request, const QString &key) const
{
    if (request.method != "GET" && request.method != "HEAD")
        return storageError(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
    if (!isValidKey(key))
        return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key"));
    const QByteArray token = request.queryValue(QStringLiteral("token")).toUtf8();
    if (token.isEmpty())
        return storageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("token is required"));
    const JwtCheck check = verifyJwt(token, context_.urlSigningKey, QDateTime::currentSecsSinceEpoch());
    if (check.problem == JwtProblem::Expired)
        return storageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("jwt expired"));
    // The signature alone is not enough: a token made for one object must not open another, so its
    // url claim has to equal the key in the path.
    if (check.problem != JwtProblem::None || check.claims.value(QStringLiteral("url")).toString() != key)
        return storageError(400, QStringLiteral("InvalidSignature"),
                            QStringLiteral("The signature is not valid for this object"));
    const auto bytes = read(key);
    if (!bytes)
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
    const auto type = sniffImage(*bytes);
    // Caching ends with the link: 90 seconds left give max-age=90. The clock is read again after
    // verifyJwt, so the rest may have dropped below zero and is raised to 0 below.
    const qint64 left = qint64(check.claims.value(QStringLiteral("exp")).toDouble()) -
        QDateTime::currentSecsSinceEpoch();
    HttpResponse response{
        200,
        {{"Content-Type", type ? type->contentType.toLatin1() : QByteArray("application/octet-stream")},
         {"Cache-Control", "private, max-age=" + QByteArray::number(std::max<qint64>(left, 0))}},
        request.method == "HEAD" ? QByteArray() : *bytes};
    return response;
}

} // namespace zumbel::backend
