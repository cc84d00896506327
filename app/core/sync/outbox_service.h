// The queue of writes that have not reached the backend yet. Each write is
// one row of pending_operations; the sync worker sends them oldest first and
// removes each that the backend accepts. An operation is set aside for good
// on its fifth recorded failure.
#pragma once

#include "app/core/clock/clock_providers.h"
#include "app/core/db/pending_operations.h"
#include "platform/sqlite/filter.h"
#include "platform/sqlite/subscription.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace zumbel {

class AppDatabase;

class OutboxService {
public:
    static constexpr int kMaxAttempts = 5;

    // The signed-in account's id; none while nobody is signed in.
    using Account = std::function<std::optional<QString>()>;

    // clock stamps created_at; empty means the device's clock. account stamps
    // each operation with whoever queues it; empty stamps none.
    explicit OutboxService(AppDatabase &database, Clock clock = {}, Account account = {});
    virtual ~OutboxService() = default;

    // Stored once this returns; no payload stores none (not an empty object).
    // Virtual so that tests can make the queue fail part-way.
    virtual QCoro::Task<void> enqueue(QString entity, QString operation, QString rowId,
                                      std::optional<QJsonObject> payload = std::nullopt);
    // As enqueue, for the account given rather than the signed-in one.
    QCoro::Task<void> enqueueFor(QString accountId, QString entity, QString operation, QString rowId,
                                 std::optional<QJsonObject> payload = std::nullopt);
    // The row enqueue stores, stamped now: for writers that queue it inside
    // their own transaction, together with the local writes it carries.
    PendingOperationsCompanion operation(QString entity, QString operation, QString rowId,
                                         std::optional<QJsonObject> payload = std::nullopt) const;
    // Deletes the operation.
    QCoro::Task<void> markSuccess(qint64 id);
    // Deletes the operation sent with payloadJson, unless its payload was
    // replaced while it was sent: it then stays, to be sent again with what it
    // holds now, as thenOperation when one is given (an insert that went
    // through goes again as an update). Answers whether it was deleted.
    QCoro::Task<bool> markSent(qint64 id, std::optional<QString> payloadJson, QString thenOperation = {});
    // Keeps the operation to be sent again as operation.
    QCoro::Task<void> sendAgainAs(qint64 id, QString operation);
    // Records one failed attempt. attemptCount is the count the caller read
    // with the operation; the row is not read again.
    QCoro::Task<void> markFailed(qint64 id, QString error, int attemptCount);

    // The next operation of the account to send: not set aside, lowest id.
    // The id follows the order of enqueueing; created_at does not once the
    // clock is set back. The operations that name no account are any
    // account's to send. None: of any account.
    QCoro::Task<std::optional<PendingOperation>> nextPending(std::optional<QString> accountId = std::nullopt);
    // The account's operations to send after the one with id after, in
    // order, at most limit of them.
    QCoro::Task<std::vector<PendingOperation>> pendingAfter(std::optional<QString> accountId, qint64 after, int limit);

    // Whether an operation of one of the entities waits to be sent under the
    // signed-in account (set-aside operations and other accounts' do not count).
    QCoro::Task<bool> hasPending(QStringList entities);

    // Whether an operation of the entity for the row is queued, pending or set aside.
    QCoro::Task<bool> hasOperationFor(QString entity, QString rowId);
    // Lays payload over the operations of the entity for the row that still
    // wait to be sent (not set aside); answers how many it changed.
    QCoro::Task<qint64> replacePayload(QString entity, QString rowId, QJsonObject payload);

    // The number of the signed-in account's own operations not set aside (not
    // those of no account), as the queue holds them after every write asked
    // for before.
    QCoro::Task<qint64> pendingCount();

    // The number of the account's operations not set aside (any account's
    // with none), delivered at once and again after every change of the
    // queue, on the caller's thread.
    platform::sqlite::Subscription watchPendingCount(std::function<void(qint64)> onCount,
                                                     std::function<void(std::exception_ptr)> onError = {},
                                                     std::optional<QString> accountId = std::nullopt);

    // The number of operations of no account not set aside (queued before
    // accounts were recorded), delivered at once and again after every
    // change of the queue, on the caller's thread.
    platform::sqlite::Subscription watchOfNoAccountCount(std::function<void(qint64)> onCount,
                                                         std::function<void(std::exception_ptr)> onError = {});

    // The account's operations set aside (any account's with none), oldest
    // first, delivered at once and again after every change of the queue, on
    // the caller's thread.
    platform::sqlite::Subscription watchSetAside(std::function<void(QList<PendingOperation>)> onOperations,
                                                 std::function<void(std::exception_ptr)> onError = {},
                                                 std::optional<QString> accountId = std::nullopt);

    // Filters on pending_operations: the operations not set aside, and the
    // operations of one of entities (not empty: an empty filter matches all).
    static platform::sqlite::Filter notSetAside();
    static platform::sqlite::Filter ofEntities(const QStringList &entities);
    // The account's operations and those of no account; none: every operation.
    static platform::sqlite::Filter ofAccount(const std::optional<QString> &accountId);

private:
    AppDatabase *db_;
    Clock clock_;
    Account account_;
};

} // namespace zumbel
