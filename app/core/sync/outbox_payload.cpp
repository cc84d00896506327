#include "app/core/sync/outbox_payload.h"

#include "platform/core/errors.h"
#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::DecodeError;

QJsonObject readOutboxPayload(const std::optional<QString> &json)
{
    if (!json)
        return {};
    const QJsonValue value = platform::core::parseJsonText(json->toUtf8(), QStringLiteral("payload"));
    if (!value.isObject())
        throw DecodeError(QStringLiteral("payload"), QStringLiteral("not a JSON object"));
    return value.toObject();
}

QJsonObject outboxPayloadOrEmpty(const std::optional<QString> &json)
{
    try {
        return readOutboxPayload(json);
    } catch (const DecodeError &) {
        return {};
    }
}

std::optional<std::optional<QString>> outboxPayloadText(const QJsonObject &payload, const QString &key)
{
    if (!payload.contains(key))
        return std::nullopt;
    const QJsonValue value = payload.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::optional<QString>();
}

} // namespace zumbel
