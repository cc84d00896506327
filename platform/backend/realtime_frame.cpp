/*
 * Turns the bytes of a realtime message into plain structs in two steps: the envelope is checked
 * first, then a row change can be picked out of its payload. Only a bad envelope is reported as a
 * failure. A missing or wrongly typed field further in becomes an empty value, since Qt's JSON
 * getters return a default instead of throwing.
 */
#include "platform/backend/realtime_frame.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zumbel::platform::backend {

std::optional<RealtimeFrame> readRealtimeFrame(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject frame = doc.object();
    RealtimeFrame out;
    out.topic = frame.value(QStringLiteral("topic")).toString();
    out.event = frame.value(QStringLiteral("event")).toString();
    if (out.topic.isEmpty() || out.event.isEmpty())
        return std::nullopt;
    out.payload = frame.value(QStringLiteral("payload")).toObject();
    out.ref = frame.value(QStringLiteral("ref")).toString();
    out.joinRef = frame.value(QStringLiteral("join_ref")).toString();
    return out;
}

RealtimeChange readRealtimeChange(const QJsonObject &payload)
{
    RealtimeChange out;
    // Server ids are whole and never negative; anything else matches no listener
    // (not even one whose join answer carried no usable id).
    for (const QJsonValue &id : payload.value(QStringLiteral("ids")).toArray()) {
        // toInteger gives -1 for a string or a fraction such as 2.5, so this one test drops those
        // along with real negatives.
        if (const qint64 value = id.toInteger(-1); value >= 0)
            out.bindingIds << value;
    }
    const QJsonObject data = payload.value(QStringLiteral("data")).toObject();
    out.type = data.value(QStringLiteral("type")).toString();
    out.newRow = data.value(QStringLiteral("record")).toObject();
    out.oldRow = data.value(QStringLiteral("old_record")).toObject();
    return out;
}

} // namespace zumbel::platform::backend
