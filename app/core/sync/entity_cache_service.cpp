/*
 * Keeps JSON documents as text rows in the local database and turns them back into objects when
 * read. put and putMany both shape their rows with entry, so scope and write time are handled
 * alike; put writes one row, putMany binds many inside one transaction on the database thread. get
 * and list both read through decode, which hands back an error as a value instead of throwing, so
 * a bad payload is logged and costs the caller that document only.
 */
#include "app/core/sync/entity_cache_service.h"

#include "app/core/db/app_database.h"
#include "app/core/sync/offline_watch.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace zumbel {

using namespace platform::sqlite;
using platform::core::debugLog;

namespace {

// Holds either a document or an error: error stays empty when document is set.
struct Decoded {
    std::optional<QJsonObject> document;
    QString error;
};

// Touches nothing but its argument, because list calls it on the database thread and get after its
// await. Valid JSON is not enough: the payload [1,2] parses, yet is answered as "not a JSON
// object".
Decoded decode(const QByteArray &payload)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError)
        return {std::nullopt, QStringLiteral("invalid JSON: %1").arg(error.errorString())};
    if (!doc.isObject())
        return {std::nullopt, QStringLiteral("not a JSON object")};
    return {doc.object(), {}};
}

void logDecodeFailure(const QString &entityType, const QString &rowId, const QString &error)
{
    debugLog(QStringLiteral("[EntityCache] decode failed for %1/%2: %3").arg(entityType, rowId, error));
}

EntityCacheCompanion entry(const QString &entityType, const QString &rowId, const QJsonValue &document,
                           const std::optional<QString> &scopeKey)
{
    EntityCacheCompanion c;
    c.entityType = entityType;
    c.rowId = rowId;
    c.payloadJson = QString::fromUtf8(platform::core::toJsonText(document));
    // Left unset without a scope, so that an update does not touch the stored one; writing none
    // here would drop the row from its scope's lists.
    if (scopeKey)
        c.scopeKey = std::optional<QString>(*scopeKey);
    // list sorts by this time, so every write, even of an unchanged document, moves the entry to
    // the front.
    c.updatedAt = QDateTime::currentDateTimeUtc();
    return c;
}

// Filled on the database thread and read once the task has ended; the failures travel with the
// documents so that they are logged by the caller's side and not inside the query.
struct ListResult {
    QList<QJsonObject> documents;
    QList<std::pair<QString, QString>> failures; // row id, error
};

} // namespace

EntityCacheService::EntityCacheService(AppDatabase &database, std::shared_ptr<OfflineWatch> offline)
    : db_(&database), offline_(std::move(offline))
{
}

QCoro::Task<std::optional<QJsonObject>> EntityCacheService::get(QString entityType, QString rowId)
{
    const Query query(Filter::eq(QStringLiteral("entity_type"), entityType) &&
                      Filter::eq(QStringLiteral("row_id"), rowId));
    auto task = db_->entityCache().selectOne(query);
    const std::optional<EntityCacheData> row = co_await task;
    if (!row)
        co_return std::nullopt;
    Decoded decoded = decode(row->payloadJson.toUtf8());
    // The caller gets nothing both for a missing row and for an unreadable one; only the log tells
    // them apart. The unreadable row stays stored.
    if (!decoded.document)
        logDecodeFailure(entityType, rowId, decoded.error);
    co_return decoded.document;
}

QCoro::Task<void> EntityCacheService::put(QString entityType, QString rowId, QJsonObject document,
                                          std::optional<QString> scopeKey)
{
    auto task = db_->entityCache().insertOnConflictUpdate(entry(entityType, rowId, document, scopeKey));
    co_await task;
}

QCoro::Task<QList<QJsonObject>> EntityCacheService::list(QString entityType, std::optional<QString> scopeKey,
                                                         std::optional<int> limit)
{
    Filter where = Filter::eq(QStringLiteral("entity_type"), entityType);
    if (scopeKey)
        where = where && Filter::eq(QStringLiteral("scope_key"), *scopeKey);
    Query query(where, {desc(QStringLiteral("updated_at"))});
    // Counts rows before they are decoded: with a limit of 10 and two unreadable rows among the
    // newest ten, 8 documents come back, and no older ones fill the gap.
    if (limit)
        query.limit = *limit;
    // Decoded on the worker; only the documents come back.
    auto task = db_->database().run([query](Connection &c) {
        const TableDef &table = entityCacheDef();
        const int rowId = table.indexOf(u"row_id");
        const int payload = table.indexOf(u"payload_json");
        ListResult out;
        c.selectEach(table, query, [&](const RowView &row) {
            Decoded decoded = decode(row.utf8(payload).toByteArray());
            if (decoded.document)
                out.documents.append(std::move(*decoded.document));
            else
                out.failures.append({row.text(rowId), decoded.error});
        });
        return out;
    });
    ListResult result = co_await task;
    for (const auto &[rowId, error] : std::as_const(result.failures))
        logDecodeFailure(entityType, rowId, error);
    co_return std::move(result.documents);
}

QCoro::Task<void> EntityCacheService::putMany(QString entityType, QJsonArray items,
                                              std::function<QString(const QJsonValue &)> idOf,
                                              std::optional<QString> scopeKey)
{
    if (items.isEmpty())
        co_return;
    // One shape for every row: the rows differ only in id and payload, so
    // only those are bound row by row. Text goes in as UTF-8, the payload
    // straight from the JSON writer.
    InsertRecord shape = entry(entityType, QString(), QJsonValue(), scopeKey).toRecord();
    shape.set(QStringLiteral("entity_type"), Utf8Text{entityType.toUtf8()});
    if (scopeKey)
        shape.set(QStringLiteral("scope_key"), Utf8Text{scopeKey->toUtf8()});
    // The work runs on another thread, so the lambda owns its shape, items and idOf and refers to
    // nothing in this coroutine.
    auto task = db_->database().run([shape = std::move(shape), items, idOf = std::move(idOf)](Connection &c) {
        const TableDef &table = entityCacheDef();
        const int rowId = table.indexOf(u"row_id");
        const int payload = table.indexOf(u"payload_json");
        // A throw from idOf rolls back every row before it.
        c.transaction([&] {
            InsertRows rows = c.insertRows(table, shape, true);
            // The time was set once in the shape, so all rows of one call share it, and list's
            // sort by time does not settle their order among themselves.
            for (const QJsonValue &item : items) {
                rows.set(rowId, Utf8Text{idOf(item).toUtf8()});
                rows.set(payload, Utf8Text{platform::core::toJsonText(item)});
                rows.insert();
            }
        });
    });
    co_await task;
}

QCoro::Task<void> EntityCacheService::clear(QString entityType)
{
    auto task = db_->entityCache().remove(Filter::eq(QStringLiteral("entity_type"), entityType));
    co_await task;
}

// An item that is no object reads as an empty one, so it fails just as a missing id does. A
// numeric id such as 7 throws too and is not turned into text.
QString EntityCacheService::idField(const QJsonValue &item)
{
    const QJsonValue id = item.toObject().value(QStringLiteral("id"));
    if (!id.isString())
        throw platform::core::DecodeError(QStringLiteral("id"), QStringLiteral("not text"));
    return id.toString();
}

} // namespace zumbel
