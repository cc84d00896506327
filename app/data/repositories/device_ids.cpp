#include "app/data/repositories/device_ids.h"

#include "app/core/sync/duplicate_id.h"
#include "app/data/repositories/query_rows.h"
#include "platform/core/errors.h"
#include "platform/core/uuid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace zumbel {

namespace {

// The write was read back and is not there: it surely did not reach the backend.
class NotStored : public platform::core::BackendError {
public:
    using BackendError::BackendError;
};

[[noreturn]] void throwNotStored(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const platform::core::BackendError &e) {
        throw NotStored(e.status(), e.code(), e.message(), e.details(), e.hint());
    }
    std::rethrow_exception(failure);
}

// The row under id, none when the backend has none; throws when it cannot be read.
QCoro::Task<std::optional<QJsonObject>> readOwnRow(platform::backend::BackendClient &client, QString table, QString id,
                                                   QString columns)
{
    auto read = fetchRows(client.from(table).select(columns).eq(QStringLiteral("id"), id).limit(1));
    const QJsonArray rows = co_await std::move(read);
    co_return rows.isEmpty() ? std::nullopt : std::optional(rows.first().toObject());
}

} // namespace

QString newCreateId()
{
    return platform::core::newUuidV4();
}

QString partId(const QString &createId, const QString &part)
{
    return QUuid::createUuidV5(QUuid::fromString(createId), part).toString(QUuid::WithoutBraces);
}

bool mayHaveReached(std::exception_ptr failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const NotStored &) {
        return false;
    } catch (const platform::core::BackendError &e) {
        return e.status() == 0 || e.status() == 408 || (e.status() >= 500 && e.status() <= 599);
    } catch (...) {
        return false;
    }
}

QString DeviceIds::keyOf(const QJsonObject &content)
{
    // An object's keys come out sorted: equal contents give equal keys.
    return QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact));
}

QString DeviceIds::idFor(const QString &createId, const QString &kind, const QJsonObject &content)
{
    if (createId.isEmpty())
        return newCreateId();
    const auto pressed = pressed_.constFind(createId);
    if (pressed != pressed_.cend())
        return *pressed;
    // Never sent: a form opened anew after its earlier one was dismissed
    // continues that form's unsettled create of the same content.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString key = keyOf(content);
    QString id = createId;
    for (auto it = unsettled_.begin(); it != unsettled_.end();) {
        if (it->until < now) {
            it = unsettled_.erase(it);
            continue;
        }
        if (id == createId && it->kind == kind && it->content == key) {
            id = it.key();
            // Continued by this form now: kept again if this press fails the same way.
            it = unsettled_.erase(it);
            continue;
        }
        ++it;
    }
    pressed_.insert(createId, id);
    return id;
}

void DeviceIds::finished(const QString &id, const QString &kind, const QJsonObject &content, std::exception_ptr failure)
{
    if (mayHaveReached(failure))
        unsettled_.insert(
            id, {kind, keyOf(content), QDateTime::currentDateTimeUtc().addSecs(kUnsettledSeconds), false, {}});
    else
        unsettled_.remove(id);
}

void DeviceIds::keepUnsettled(const QString &id, const QString &kind, const QJsonObject &content, const QString &doneBy)
{
    unsettled_.insert(id,
                      {kind, keyOf(content), QDateTime::currentDateTimeUtc().addSecs(kUnsettledSeconds), true, doneBy});
}

void DeviceIds::seen(const QJsonArray &rows)
{
    if (unsettled_.isEmpty())
        return;
    for (const QJsonValue &row : rows)
        seen(row.toObject().value(QStringLiteral("id")).toString());
}

void DeviceIds::seen(const QString &id)
{
    if (id.isEmpty() || unsettled_.isEmpty())
        return;
    // Its first row shown, a create stored in part still lacks its other steps.
    const auto found = unsettled_.constFind(id);
    if (found != unsettled_.cend() && !found->partial)
        unsettled_.erase(found);
    for (auto it = unsettled_.begin(); it != unsettled_.end();) {
        if (it->doneBy == id)
            it = unsettled_.erase(it);
        else
            ++it;
    }
}

QCoro::Task<QJsonObject> DeviceIds::createRow(platform::backend::BackendClient &client, QString table, QString createId,
                                              QJsonObject content, QString columns, QStringList unkeyed)
{
    QJsonObject key = content;
    for (const QString &column : std::as_const(unkeyed))
        key.remove(column);
    const QString id = idFor(createId, table, key);
    content.insert(QStringLiteral("id"), id);
    std::exception_ptr failure;
    try {
        auto insert = insertOwnRow(client, table, content, columns);
        QJsonObject row = co_await std::move(insert);
        finished(id, table, key, nullptr);
        co_return row;
    } catch (...) {
        failure = std::current_exception();
    }
    finished(id, table, key, failure);
    std::rethrow_exception(failure);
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
    const bool duplicate = isDuplicateId(failure, table);
    if (!duplicate && !mayHaveReached(failure))
        std::rethrow_exception(failure);
    const QString id = row.value(QStringLiteral("id")).toString();
    std::optional<QJsonObject> stored;
    try {
        auto read = readOwnRow(client, table, id, columns);
        stored = co_await std::move(read);
    } catch (...) {
        // Unreadable too: the outcome stays unknown.
        std::rethrow_exception(failure);
    }
    if (stored)
        co_return *stored;
    // Under an id made here yet out of reach: not a row this device can call its own.
    if (duplicate)
        std::rethrow_exception(failure);
    throwNotStored(failure);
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
