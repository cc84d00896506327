/*
 * Translates between the text of a websocket frame and a PhoenixMessage, in either of the two wire
 * shapes. A frame is decoded strictly: wrong JSON, a wrong shape, a missing topic or event or a
 * ref of another type gives no message at all, never a half-filled one. Encoding mirrors this and
 * writes each undefined value as null, so that both shapes keep all five places. No state is kept
 * between calls; the caller passes the version each time.
 */
#include "backend/server/realtime_protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zumbel::backend {

namespace {

bool isRef(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined() || v.isString();
}

QJsonValue nullIfUndefined(const QJsonValue &v)
{
    return v.isUndefined() ? QJsonValue() : v;
}

} // namespace

std::optional<PhoenixVersion> phoenixVersion(const QString &vsn)
{
    if (vsn == QLatin1String("1.0.0"))
        return PhoenixVersion::V1;
    if (vsn == QLatin1String("2.0.0"))
        return PhoenixVersion::V2;
    return std::nullopt;
}

std::optional<PhoenixMessage> decodePhoenix(const QByteArray &text, PhoenixVersion version)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    PhoenixMessage m;
    if (version == PhoenixVersion::V1) {
        if (!doc.isObject())
            return std::nullopt;
        const QJsonObject o = doc.object();
        m.topic = o.value(QStringLiteral("topic")).toString();
        m.event = o.value(QStringLiteral("event")).toString();
        m.payload = o.value(QStringLiteral("payload"));
        m.ref = nullIfUndefined(o.value(QStringLiteral("ref")));
        m.joinRef = nullIfUndefined(o.value(QStringLiteral("join_ref")));
        // toString() has turned a number or an absent member into empty text by now, so the type
        // is asked of the raw values.
        if (!o.value(QStringLiteral("topic")).isString() || !o.value(QStringLiteral("event")).isString())
            return std::nullopt;
    } else {
        // The places carry the meaning here, so a frame of four or six elements is refused rather
        // than read shifted.
        if (!doc.isArray() || doc.array().size() != 5)
            return std::nullopt;
        const QJsonArray a = doc.array();
        if (!a[2].isString() || !a[3].isString())
            return std::nullopt;
        m.joinRef = a[0];
        m.ref = a[1];
        m.topic = a[2].toString();
        m.event = a[3].toString();
        m.payload = a[4];
    }
    // Shared by both versions: a numeric ref such as 7 is refused, while null passes.
    if (!isRef(m.ref) || !isRef(m.joinRef) || m.topic.isEmpty() || m.event.isEmpty())
        return std::nullopt;
    return m;
}

QByteArray encodePhoenix(const PhoenixMessage &m, PhoenixVersion version)
{
    if (version == PhoenixVersion::V1) {
        const QJsonObject o{{QStringLiteral("topic"), m.topic},
                            {QStringLiteral("event"), m.event},
                            {QStringLiteral("payload"), nullIfUndefined(m.payload)},
                            {QStringLiteral("ref"), nullIfUndefined(m.ref)},
                            {QStringLiteral("join_ref"), nullIfUndefined(m.joinRef)}};
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }
    const QJsonArray a{nullIfUndefined(m.joinRef), nullIfUndefined(m.ref), m.topic, m.event,
                       nullIfUndefined(m.payload)};
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

} // namespace zumbel::backend
