// Stored objects (photos, avatars) as files under the data directory, named by
// their keys, and the short-lived signed links that serve them. A link is
// authorised by its signature alone: image views send no headers.
//
// Key shapes, the only ones accepted:
//   photos/<school id>/<photo id>.<jpg|png|gif|webp|heic>
//   avatars/user/<account id>.jpg, avatars/child/<child id>.jpg
#pragma once

#include "backend/server/http_types.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace zumbel::backend {

struct ServerContext;

// The image format of some bytes, from their signature.
struct ImageType {
    QString contentType;
    QString extension;
};
std::optional<ImageType> sniffImage(const QByteArray &bytes);

class ObjectStore {
public:
    explicit ObjectStore(const ServerContext &context) : context_(context) { }

    static bool isPhotoKey(const QString &key);
    static bool isAvatarKey(const QString &key);
    static bool isValidKey(const QString &key) { return isPhotoKey(key) || isAvatarKey(key); }
    // The key that signs links, derived from the server's JWT secret.
    static QByteArray signingKeyFor(const QByteArray &jwtSecret);
    // The link token for key valid until expiresAt (seconds since the epoch).
    static QByteArray linkToken(const QString &key, qint64 expiresAt, const QByteArray &signingKey);

    bool exists(const QString &key) const;
    // Writes the whole object or nothing (temporary file, then rename). Throws.
    void write(const QString &key, const QByteArray &bytes) const;
    void remove(const QString &key) const;
    std::optional<QByteArray> read(const QString &key) const;
    // A GET link to the stand-in itself, valid for the configured lifetime.
    QString signedUrl(const QString &key) const;

    // GET/HEAD /storage/v1/object/sign/<key>?token=...; path is <key>.
    HttpResponse serve(const HttpRequest &request, const QString &key) const;

private:
    QString pathOf(const QString &key) const;
    const ServerContext &context_;
};

} // namespace zumbel::backend
