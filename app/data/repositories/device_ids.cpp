#include "app/data/repositories/device_ids.h"

#include "app/core/sync/duplicate_id.h"
#include "app/data/repositories/query_rows.h"
#include "platform/core/uuid.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zumbel {

QString DeviceIds::keyOf(const QString &table, const QJsonObject &content)
{
    // An object's keys come out sorted: equal contents give equal keys.
    return table + QLatin1Char(':') + QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact));
}

QString DeviceIds::idFor(const QString &table, const QJsonObject &content)
{
    const QString key = keyOf(table, content);
    auto found = pending_.constFind(key);
    if (found != pending_.cend())
        return *found;
    const QString id = platform::core::newUuidV4();
    pending_.insert(key, id);
    return id;
}

void DeviceIds::stored(const QString &table, const QJsonObject &content)
{
    pending_.remove(keyOf(table, content));
}

void DeviceIds::storedUnder(const QString &id)
{
    for (auto it = pending_.begin(); it != pending_.end();)
        it = it.value() == id ? pending_.erase(it) : std::next(it);
}

QCoro::Task<QJsonObject> DeviceIds::createRow(platform::backend::BackendClient &client, QString table,
                                              QJsonObject content, QString columns, QStringList unkeyed, bool moreSteps)
{
    QJsonObject key = content;
    for (const QString &column : std::as_const(unkeyed))
        key.remove(column);
    content.insert(QStringLiteral("id"), idFor(table, key));
    auto insert = insertOwnRow(client, table, content, columns);
    const QJsonObject row = co_await std::move(insert);
    if (!moreSteps)
        stored(table, key);
    co_return row;
}

QCoro::Task<QJsonObject> insertOwnRow(platform::backend::BackendClient &client, QString table, QJsonObject row,
                                      QString columns)
{
    std::exception_ptr failure;
    try {
        auto insert = client.from(table).insert(row).select(columns).single().execute();
        const QJsonValue stored = co_await std::move(insert);
        co_return stored.toObject();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isDuplicateId(failure, table))
        std::rethrow_exception(failure);
    auto read = fetchRows(client.from(table)
                              .select(columns)
                              .eq(QStringLiteral("id"), row.value(QStringLiteral("id")).toString())
                              .limit(1));
    const QJsonArray rows = co_await std::move(read);
    // Under an id made here yet out of reach: not a row this device can call its own.
    if (rows.isEmpty())
        std::rethrow_exception(failure);
    co_return rows.first().toObject();
}

QCoro::Task<void> insertOwnRows(platform::backend::BackendClient &client, QString table, QJsonArray rows,
                                QString alsoKey)
{
    if (rows.isEmpty())
        co_return;
    const auto alreadyStored = [&table, &alsoKey](std::exception_ptr failure) {
        return isDuplicateId(failure, table) || (!alsoKey.isEmpty() && isDuplicateKey(failure, alsoKey));
    };
    std::exception_ptr failure;
    try {
        auto insert = client.from(table).insert(rows).execute();
        co_await std::move(insert);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alreadyStored(failure))
        std::rethrow_exception(failure);
    if (rows.size() == 1)
        co_return;
    // One request is all or nothing; some rows may still be missing when the
    // rows differ from the first send's.
    for (const QJsonValue &row : std::as_const(rows)) {
        std::exception_ptr one;
        try {
            auto insert = client.from(table).insert(row.toObject()).execute();
            co_await std::move(insert);
        } catch (...) {
            one = std::current_exception();
        }
        if (one && !alreadyStored(one))
            std::rethrow_exception(one);
    }
}

} // namespace zumbel
