// Phoenix channel frames as JSON text, in the two serializer versions clients
// choose with the "vsn" query parameter: 1.0.0 sends objects
// {topic, event, payload, ref, join_ref}, 2.0.0 arrays
// [join_ref, ref, topic, event, payload].
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace zumbel::backend {

enum class PhoenixVersion { V1, V2 };

// "1.0.0" or "2.0.0"; anything else is not served.
std::optional<PhoenixVersion> phoenixVersion(const QString &vsn);

struct PhoenixMessage {
    QJsonValue joinRef; // text or null, echoed as received
    QJsonValue ref;
    QString topic;
    QString event;
    QJsonValue payload;
};

// nullopt for anything that is not a frame of that version.
std::optional<PhoenixMessage> decodePhoenix(const QByteArray &text, PhoenixVersion version);
QByteArray encodePhoenix(const PhoenixMessage &message, PhoenixVersion version);

} // namespace zumbel::backend
