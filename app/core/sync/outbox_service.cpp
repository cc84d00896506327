/*
 * Stores queued writes in pending_operations and answers what a sender needs to know of them. A
 * row enters through enqueue or enqueueFor, or through operation() for callers that insert it
 * themselves, and nextPending and pendingAfter read it back lowest id first. After a send it is
 * deleted, kept under another operation name or charged with a failure; enough failures turn
 * dead_lettered on, which takes it out of both reads. The watches run their query again when the
 * table changes, and the static filters give the methods one shared meaning of waiting and of
 * belonging to an account.
 */
#include "app/core/sync/outbox_service.h"

#include "app/core/db/app_database.h"
#include "platform/core/debug_log.h"
#include "platform/core/json_reader.h"

namespace zumbel {

using namespace platform::sqlite;
using platform::core::debugLog;

OutboxService::OutboxService(AppDatabase &database, Clock clock, Account account)
    : db_(&database), clock_(std::move(clock)), account_(std::move(account))
{
}

PendingOperationsCompanion OutboxService::operation(QString entity, QString operation, QString rowId,
                                                    std::optional<QJsonObject> payload) const
{
    PendingOperationsCompanion record = PendingOperationsCompanion::insert(std::move(entity), std::move(operation),
                                                                           std::move(rowId));
    // Without a payload the field is left unset, while an empty object is stored as its text.
    // markSent tells the two apart when it compares what was sent with what is stored.
    if (payload)
        record.payloadJson = std::optional<QString>(QString::fromUtf8(platform::core::toJsonText(*payload)));
    record.createdAt = clock_ ? clock_() : QDateTime::currentDateTimeUtc();
    if (account_)
        record.accountId = account_();
    return record;
}

QCoro::Task<void> OutboxService::enqueue(QString entity, QString operation, QString rowId,
                                         std::optional<QJsonObject> payload)
{
    // The names are copied, not moved, because the log line below still reads them.
    auto task = db_->pendingOperations().insert(this->operation(entity, operation, rowId, std::move(payload)));
    co_await task;
    debugLog(QStringLiteral("[Outbox] enqueued %1/%2 rowId=%3").arg(entity, operation, rowId));
}

QCoro::Task<void> OutboxService::enqueueFor(QString accountId, QString entity, QString operation, QString rowId,
                                            std::optional<QJsonObject> payload)
{
    PendingOperationsCompanion record = this->operation(entity, operation, rowId, std::move(payload));
    // Set after operation() has stamped the signed-in account, so that the account given replaces
    // it.
    record.accountId = std::optional<QString>(std::move(accountId));
    auto task = db_->pendingOperations().insert(std::move(record));
    co_await task;
    debugLog(QStringLiteral("[Outbox] enqueued %1/%2 rowId=%3").arg(entity, operation, rowId));
}

QCoro::Task<void> OutboxService::markSuccess(qint64 id)
{
    auto task = db_->pendingOperations().remove(Filter::eq(QStringLiteral("id"), id));
    co_await task;
}

QCoro::Task<bool> OutboxService::markSent(qint64 id, std::optional<QString> payloadJson, QString thenOperation)
{
    const Filter row = Filter::eq(QStringLiteral("id"), id);
    // In SQL a comparison with null by = is never true, so an operation without a payload needs
    // the null test to be found and deleted.
    const Filter sent = payloadJson ? Filter::eq(QStringLiteral("payload_json"), *payloadJson)
                                    : Filter::isNull(QStringLiteral("payload_json"));
    auto task = db_->database().run([row, sent, thenOperation](Connection &c) {
        // Delete and update share one transaction, so that no other write comes between them. If
        // {"a":1} was sent as an insert and replacePayload has stored {"a":2} since, the delete
        // matches no row, and the row stays with {"a":2} under thenOperation. If the row is
        // already gone, the update matches nothing either and the answer is also false.
        return c.transaction([&] {
            if (c.remove(pendingOperationsDef(), row && sent) > 0)
                return true;
            if (!thenOperation.isEmpty()) {
                InsertRecord values;
                values.set(QStringLiteral("operation"), thenOperation);
                c.update(pendingOperationsDef(), values, row);
            }
            return false;
        });
    });
    const bool removed = co_await std::move(task);
    if (!removed)
        debugLog(QStringLiteral("[Outbox] op %1 changed while sent; it goes again").arg(id));
    co_return removed;
}

QCoro::Task<void> OutboxService::sendAgainAs(qint64 id, QString operation)
{
    PendingOperationsCompanion values;
    // Only the operation name is given a new value; the row keeps its id and so its place in the
    // sending order.
    values.operation = std::move(operation);
    auto task = db_->pendingOperations().update(std::move(values), Filter::eq(QStringLiteral("id"), id));
    co_await std::move(task);
}

QCoro::Task<void> OutboxService::markFailed(qint64 id, QString error, int attemptCount)
{
    // The count reaches the limit on the fifth failure: a caller that read 3 stores 4 and the row
    // still waits, one that read 4 stores 5 and dead_lettered becomes true. A stale attemptCount
    // would store a stale count.
    const int attempts = attemptCount + 1;
    PendingOperationsCompanion values;
    values.attemptCount = attempts;
    values.lastError = std::optional<QString>(error);
    values.lastAttemptAt = std::optional<QDateTime>(QDateTime::currentDateTimeUtc());
    values.deadLettered = attempts >= kMaxAttempts;
    auto task = db_->pendingOperations().update(std::move(values), Filter::eq(QStringLiteral("id"), id));
    co_await task;
}

QCoro::Task<std::optional<PendingOperation>> OutboxService::nextPending(std::optional<QString> accountId)
{
    auto task = db_->database().run([accountId](Connection &c) {
        const std::vector<Row> rows = c.select(
            pendingOperationsDef(), Query(notSetAside() && ofAccount(accountId), {asc(QStringLiteral("id"))}, 1));
        return rows.empty() ? std::optional<PendingOperation>()
                            : std::optional<PendingOperation>(PendingOperation::fromRow(rows.front()));
    });
    co_return co_await std::move(task);
}

QCoro::Task<std::vector<PendingOperation>> OutboxService::pendingAfter(std::optional<QString> accountId, qint64 after,
                                                                       int limit)
{
    auto task = db_->database().run([accountId, after, limit](Connection &c) {
        std::vector<PendingOperation> ops;
        // The id given is itself left out, so a caller can go through the queue by passing the
        // last id it received: with rows 3, 5 and 9 and a limit of 2, after 0 gives 3 and 5, and
        // after 5 gives 9.
        const Query query(notSetAside() && ofAccount(accountId) && Filter::gt(QStringLiteral("id"), after),
                          {asc(QStringLiteral("id"))}, limit);
        for (const Row &row : c.select(pendingOperationsDef(), query))
            ops.push_back(PendingOperation::fromRow(row));
        return ops;
    });
    co_return co_await std::move(task);
}

QCoro::Task<bool> OutboxService::hasPending(QStringList entities)
{
    // ofEntities makes an empty filter from an empty list, which would match every waiting
    // operation and answer true for no entity at all.
    if (entities.isEmpty())
        co_return false;
    const std::optional<QString> account = account_ ? account_() : std::nullopt;
    const Query query(notSetAside() && ofEntities(entities) && ofAccount(account));
    auto task = db_->pendingOperations().selectOne(query);
    const std::optional<PendingOperation> found = co_await std::move(task);
    co_return found.has_value();
}

QCoro::Task<bool> OutboxService::hasOperationFor(QString entity, QString rowId)
{
    // Neither the account nor dead_lettered is asked about, so another account's operation for the
    // row counts too.
    const Query query(Filter::eq(QStringLiteral("entity"), entity) && Filter::eq(QStringLiteral("row_id"), rowId));
    auto task = db_->pendingOperations().selectOne(query);
    const std::optional<PendingOperation> found = co_await std::move(task);
    co_return found.has_value();
}

QCoro::Task<qint64> OutboxService::replacePayload(QString entity, QString rowId, QJsonObject payload)
{
    PendingOperationsCompanion values;
    values.payloadJson = std::optional<QString>(QString::fromUtf8(platform::core::toJsonText(payload)));
    // Each matching row gets the same payload, whichever account queued it. One that is being sent
    // at this moment is changed as well; markSent notices by the differing text and keeps it. The
    // answer is 0 when nothing waits for the row.
    auto task = db_->pendingOperations().update(std::move(values),
                                                notSetAside() && Filter::eq(QStringLiteral("entity"), entity) &&
                                                    Filter::eq(QStringLiteral("row_id"), rowId));
    co_return co_await std::move(task);
}

// With nobody signed in the account filter is empty, and the count takes in the waiting operations
// of every account.
QCoro::Task<qint64> OutboxService::pendingCount()
{
    const std::optional<QString> account = account_ ? account_() : std::nullopt;
    // Those of no account are not the account's own: any that may write them sends them.
    const Filter own = account ? Filter::eq(QStringLiteral("account_id"), *account) : Filter();
    auto task = db_->database().run(
        [own](Connection &c) { return c.count(pendingOperationsDef(), notSetAside() && own); });
    co_return co_await std::move(task);
}

Subscription OutboxService::watchPendingCount(std::function<void(qint64)> onCount,
                                              std::function<void(std::exception_ptr)> onError,
                                              std::optional<QString> accountId)
{
    // The account is fixed when the watch begins. After another one signs in, the caller has to
    // begin a new watch to follow that account's count.
    return db_->database().watch<qint64>(
        {pendingOperationsDef().name()},
        [accountId](Connection &c) { return c.count(pendingOperationsDef(), notSetAside() && ofAccount(accountId)); },
        [onCount = std::move(onCount)](const qint64 &count) { onCount(count); }, std::move(onError));
}

Subscription OutboxService::watchOfNoAccountCount(std::function<void(qint64)> onCount,
                                                  std::function<void(std::exception_ptr)> onError)
{
    return db_->database().watch<qint64>(
        {pendingOperationsDef().name()},
        [](Connection &c) {
            // ofAccount cannot ask this: given no account it matches every operation, not just
            // those that name none.
            return c.count(pendingOperationsDef(), notSetAside() && Filter::isNull(QStringLiteral("account_id")));
        },
        [onCount = std::move(onCount)](const qint64 &count) { onCount(count); }, std::move(onError));
}

Subscription OutboxService::watchSetAside(std::function<void(QList<PendingOperation>)> onOperations,
                                          std::function<void(std::exception_ptr)> onError,
                                          std::optional<QString> accountId)
{
    return db_->database().watch<QList<PendingOperation>>(
        {pendingOperationsDef().name()},
        [accountId](Connection &c) {
            QList<PendingOperation> operations;
            const Query query(Filter::eq(QStringLiteral("dead_lettered"), toSql(true)) && ofAccount(accountId),
                              {asc(QStringLiteral("id"))});
            for (const Row &row : c.select(pendingOperationsDef(), query))
                operations.append(PendingOperation::fromRow(row));
            return operations;
        },
        [onOperations = std::move(onOperations)](const QList<PendingOperation> &operations) {
            onOperations(operations);
        },
        std::move(onError));
}

Filter OutboxService::notSetAside()
{
    return Filter::eq(QStringLiteral("dead_lettered"), toSql(false));
}

Filter OutboxService::ofAccount(const std::optional<QString> &accountId)
{
    if (!accountId)
        return {};
    // Operations of no account (queued before accounts were recorded, with
    // nobody signed in since) go under whichever account may write them.
    return Filter::eq(QStringLiteral("account_id"), *accountId) || Filter::isNull(QStringLiteral("account_id"));
}

Filter OutboxService::ofEntities(const QStringList &entities)
{
    // The first entity replaces the empty filter instead of being joined to it, since an empty
    // filter stands for every row; each later entity widens the result by one more name.
    Filter any;
    for (const QString &entity : entities)
        any = any.empty() ? Filter::eq(QStringLiteral("entity"), entity)
                          : (any || Filter::eq(QStringLiteral("entity"), entity));
    return any;
}

} // namespace zumbel
