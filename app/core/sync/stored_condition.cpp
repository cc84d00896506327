#include "app/core/sync/stored_condition.h"

#include "platform/backend/backend_client.h"
#include "platform/backend/transient.h"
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

// The fields laid on a day: all but the day's identity.
QJsonObject laidFields(QJsonObject fields)
{
    for (const QString &key : {kChildId, QStringLiteral("school_id"), QStringLiteral("class_id"), kLogDate})
        fields.remove(key);
    return fields;
}

// Whether the stored row holds every one of fields.
bool holds(const QJsonObject &row, const QJsonObject &fields)
{
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        if (!row.contains(it.key()) || row.value(it.key()) != it.value())
            return false;
    return true;
}

// One attempt: the row laid or made; none when the stored values differed
// or the answer could not be read.
QCoro::Task<std::optional<QJsonObject>> layOnce(platform::backend::BackendClient &client, QJsonObject fields,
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
    auto query = client.from(kDailyLogs)
                     .update(laidFields(fields))
                     .eq(kChildId, fields.value(kChildId))
                     .eq(kLogDate, fields.value(kLogDate));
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
    std::exception_ptr lost;
    try {
        auto laying = layOnce(client, fields, expected, columns, send);
        std::optional<QJsonObject> row = co_await std::move(laying);
        co_return row;
    } catch (...) {
        lost = std::current_exception();
    }
    if (!platform::backend::isTransient(lost))
        std::rethrow_exception(lost);
    // The write may have landed with its answer lost. Sent again later, its
    // condition could meet the starting values anew (another device having
    // stored them again since) and lay this edit over that later write.
    std::optional<QJsonObject> stored;
    try {
        auto reading = send(client.from(kDailyLogs)
                                .select(columns)
                                .eq(kChildId, fields.value(kChildId))
                                .eq(kLogDate, fields.value(kLogDate)));
        const QJsonValue answer = co_await std::move(reading);
        stored = firstRow(answer);
    } catch (...) {
        stored.reset();
    }
    if (!stored || !holds(*stored, laidFields(fields)))
        std::rethrow_exception(lost);
    co_return stored;
}

} // namespace zumbel
