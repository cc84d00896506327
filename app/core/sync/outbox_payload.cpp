/*
 * Reads a queued write's stored JSON through one strict reader, which the forgiving one wraps, and
 * adds two helpers that work on the parsed object alone.
 */
#include "app/core/sync/outbox_payload.h"

#include "platform/core/date_time.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"

#include <QStringList>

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
        // Only DecodeError becomes an empty object; any other exception still reaches the caller.
        return {};
    }
}

std::optional<std::optional<QString>> outboxPayloadText(const QJsonObject &payload, const QString &key)
{
    // Asked first because value() would hide the difference: {} gives an empty outer optional,
    // {"note": null} and {"note": 5} give an outer one holding an empty inner one, and {"note":
    // "x"} gives the text.
    if (!payload.contains(key))
        return std::nullopt;
    const QJsonValue value = payload.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::optional<QString>();
}

QJsonObject withInstantOffsets(QJsonObject payload)
{
    static const QStringList instants{QStringLiteral("arrival_time"), QStringLiteral("entry_time"),
                                      QStringLiteral("sleep_start"), QStringLiteral("sleep_end"),
                                      QStringLiteral("occurred_at")};
    for (const QString &key : instants) {
        const QJsonValue value = payload.value(key);
        // An absent key reads as undefined, not as text, so no key is added to the payload.
        if (value.isString())
            payload.insert(key, platform::core::withLocalOffset(value.toString()));
    }
    return payload;
}

} // namespace zumbel
