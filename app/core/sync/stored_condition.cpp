#include "app/core/sync/stored_condition.h"

#include "platform/backend/backend_client.h"
#include "platform/core/errors.h"

#include <QJsonArray>
#include <QStringList>

namespace zumbel {

namespace {

const QString kIfStored = QStringLiteral("if_stored");
const QString kDailyLogs = QStringLiteral("daily_logs");
const QString kChildId = QStringLiteral("child_id");
const QString kLogDate = QStringLiteral("log_date");

std::optional<QJsonObject> firstRow(const QJsonValue &answer)
{
    if (answer.isObject())
        return answer.toObject();
    const QJsonArray rows = answer.toArray();
    if (rows.isEmpty() || !rows.first().isObject())
        return std::nullopt;
    return rows.first().toObject();
}

} // namespace

QJsonObject withStoredCondition(QJsonObject fields, const QJsonObject &expected)
{
    fields.insert(kIfStored, expected);
    return fields;
}

std::optional<QJsonObject> takeStoredCondition(QJsonObject &payload)
{
    // Never sent as a column, whatever it holds.
    const QJsonValue expected = payload.take(kIfStored);
    if (!expected.isObject())
        return std::nullopt;
    return expected.toObject();
}

QCoro::Task<std::optional<QJsonObject>> layOverStored(platform::backend::BackendClient &client, QJsonObject fields,
                                                      QJsonObject expected, QString columns, SendQuery send)
{
    bool fromNone = true;
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        fromNone = fromNone && it.value().isNull();
    if (fromNone) {
        try {
            auto making = send(client.from(kDailyLogs)
                                   .insertUnlessStored(fields, kChildId + QLatin1Char(',') + kLogDate)
                                   .select(columns));
            const QJsonValue made = co_await std::move(making);
            if (std::optional<QJsonObject> row = firstRow(made))
                co_return row;
        } catch (const platform::core::DecodeError &) {
            // Unreadable: laid below, which changes nothing on a day it made.
        }
    }
    QJsonObject laid = fields;
    for (const QString &key : {kChildId, QStringLiteral("school_id"), QStringLiteral("class_id"), kLogDate})
        laid.remove(key);
    auto query =
        client.from(kDailyLogs).update(laid).eq(kChildId, fields.value(kChildId)).eq(kLogDate, fields.value(kLogDate));
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        if (it.value().isNull() || it.value().isBool())
            query.is(it.key(), it.value());
        else
            query.eq(it.key(), it.value());
    }
    query.select(columns);
    std::optional<QJsonObject> row;
    try {
        auto laying = send(std::move(query));
        const QJsonValue answer = co_await std::move(laying);
        row = firstRow(answer);
    } catch (const platform::core::DecodeError &) {
        row.reset();
    }
    co_return row;
}

} // namespace zumbel
