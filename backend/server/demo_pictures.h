// Pictures for the demo school: simple drawings made at seed time for every
// photo and avatar key the demo rows name but the store lacks.
#pragma once

#include <QByteArray>
#include <QString>

namespace zumbel::backend {

class PgConnection;

class DemoPictures {
public:
    static void drawMissing(PgConnection &admin, const QString &storageDir);
    // A JPEG drawing chosen by the key: a scene for photo keys, a face for avatars.
    static QByteArray draw(const QString &key);
};

} // namespace zumbel::backend
