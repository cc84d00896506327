// The JSON a queued write stores with itself, read back as the object it was.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

// The stored payload of an operation: none is an empty object. Throws
// DecodeError when the text is not JSON or not an object.
QJsonObject readOutboxPayload(const std::optional<QString> &json);

// The same, with unreadable text counted as an empty object.
QJsonObject outboxPayloadOrEmpty(const std::optional<QString> &json);

// A payload value for a nullable text column: an absent key gives no answer,
// anything but text gives null.
std::optional<std::optional<QString>> outboxPayloadText(const QJsonObject &payload, const QString &key);

// The payload with its instants given this device's offset where they have
// none: writes queued by versions that sent local times without one.
QJsonObject withInstantOffsets(QJsonObject payload);

} // namespace zumbel
