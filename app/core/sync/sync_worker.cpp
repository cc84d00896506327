#include "app/core/sync/sync_worker.h"

#include "app/core/backend/backend_providers.h"
#include "app/core/db/app_database.h"
#include "app/core/db/daily_log_copy.h"
#include "app/core/db/daily_log_moves.h"
#include "app/core/db/database_providers.h"
#include "app/core/sync/connectivity_providers.h"
#include "app/core/sync/day_change.h"
#include "app/core/sync/duplicate_id.h"
#include "app/core/sync/offline_watch.h"
#include "app/core/sync/outbox_payload.h"
#include "app/core/sync/outbox_service.h"
#include "app/core/sync/own_day_writes.h"
#include "app/core/sync/sync_notices.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/transient.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"

#include <QJsonArray>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace zumbel {

using namespace platform::sqlite;
using platform::backend::AuthChangeEvent;
using platform::backend::AuthState;
using platform::backend::BackendClient;
using platform::core::BackendError;
using platform::core::debugLog;
using platform::core::errorText;

namespace {

struct Kind {
    QString entity;
    QString table;
    // How the log lines name it.
    QString label;
    QStringList operations;
};

const QList<Kind> &kinds()
{
    static const QStringList writes{QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete")};
    static const QList<Kind> all{
        {QStringLiteral("daily_log"),
         QStringLiteral("daily_logs"),
         QStringLiteral("daily_log"),
         {QStringLiteral("upsert")}},
        {QStringLiteral("incident"),
         QStringLiteral("incidents"),
         QStringLiteral("incident"),
         {QStringLiteral("insert")}},
        {QStringLiteral("potty_entry"), QStringLiteral("potty_entries"), QStringLiteral("potty_entries"), writes},
        {QStringLiteral("sleep_entry"), QStringLiteral("sleep_entries"), QStringLiteral("sleep_entries"), writes},
        {QStringLiteral("nappy_entry"), QStringLiteral("nappy_entries"), QStringLiteral("nappy_entries"), writes},
        {QStringLiteral("milk_entry"), QStringLiteral("milk_entries"), QStringLiteral("milk_entries"), writes},
        {QStringLiteral("incident_child"), QStringLiteral("incident_children"), QStringLiteral("incident_children"),
         writes},
    };
    return all;
}

const Kind *kindOf(const QString &entity)
{
    for (const Kind &kind : kinds())
        if (kind.entity == entity)
            return &kind;
    return nullptr;
}

// The entities whose payload names a daily log.
const QStringList &entryEntities()
{
    static const QStringList entities{QStringLiteral("sleep_entry"), QStringLiteral("nappy_entry"),
                                      QStringLiteral("milk_entry"), QStringLiteral("potty_entry")};
    return entities;
}

// The arrival a daily-log upsert carries: its time, with the mood when one
// was chosen (a null mood is the previous version's way of choosing none).
QJsonObject arrivalOf(const QJsonObject &payload)
{
    const QJsonValue time = payload.value(QStringLiteral("arrival_time"));
    if (!time.isString())
        return {};
    QJsonObject arrival{{QStringLiteral("arrival_time"), time}};
    const QJsonValue mood = payload.value(QStringLiteral("arrival_mood"));
    if (mood.isString())
        arrival.insert(QStringLiteral("arrival_mood"), mood);
    return arrival;
}

QString typeName(const std::type_info &type)
{
#if defined(__GNUG__)
    int status = 0;
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        QString name = QString::fromUtf8(demangled);
        std::free(demangled);
        return name;
    }
#endif
    return QString::fromUtf8(type.name());
}

template<typename T>
std::optional<T> firstOf(const std::optional<std::optional<T>> &fromPayload, const std::optional<T> &local,
                         const std::optional<T> &stored)
{
    if (fromPayload)
        return *fromPayload;
    return local ? local : stored;
}

// Moves the daily log of this device's id K onto the id the backend keeps it
// under: queued entries and local entries name the backend id afterwards, and
// the local row K is laid over the row of the backend id and removed. One
// transaction, so a failure leaves everything as it was.
void rekeyOn(Connection &c, const QString &localId, const QString &backendId)
{
    const QString dailyLogId = QStringLiteral("daily_log_id");

    const Query queued(OutboxService::ofEntities(entryEntities()) && OutboxService::notSetAside() &&
                       Filter::isNotNull(QStringLiteral("payload_json")));
    for (const Row &row : c.select(pendingOperationsDef(), queued)) {
        const PendingOperation op = PendingOperation::fromRow(row);
        QJsonObject payload = outboxPayloadOrEmpty(op.payloadJson);
        if (payload.value(dailyLogId) != QJsonValue(localId))
            continue;
        payload.insert(dailyLogId, backendId);
        InsertRecord values;
        values.set(QStringLiteral("payload_json"), QString::fromUtf8(platform::core::toJsonText(payload)));
        c.update(pendingOperationsDef(), values, Filter::eq(QStringLiteral("id"), op.id));
    }

    for (const TableDef *table :
         {&pottyEntriesCacheDef(), &sleepEntriesCacheDef(), &nappyEntriesCacheDef(), &milkEntriesCacheDef()}) {
        InsertRecord values;
        values.set(dailyLogId, backendId);
        c.update(*table, values, Filter::eq(dailyLogId, localId));
    }

    // Screens may still hold the old id and add entries to it.
    recordDailyLogMove(c, localId, backendId);

    const auto localRows = c.select(dailyLogsCacheDef(), Query(Filter::eq(QStringLiteral("id"), localId)));
    if (localRows.empty())
        return;
    const DailyLogsCacheData local = DailyLogsCacheData::fromRow(localRows.front());
    std::optional<DailyLogsCacheData> stored;
    if (const auto rows = c.select(dailyLogsCacheDef(), Query(Filter::eq(QStringLiteral("id"), backendId)));
        !rows.empty())
        stored = DailyLogsCacheData::fromRow(rows.front());

    // The local writes are the newer: they go over what was stored for the backend row.
    QJsonObject merged = stored ? outboxPayloadOrEmpty(stored->payloadJson) : QJsonObject();
    const QJsonObject localPayload = outboxPayloadOrEmpty(local.payloadJson);
    for (auto it = localPayload.begin(); it != localPayload.end(); ++it)
        merged.insert(it.key(), it.value());

    auto requiredText = [&merged](const QString &key, const QString &fallback) {
        const QJsonValue value = merged.value(key);
        return value.isString() ? value.toString() : fallback;
    };
    auto column = [&](const QString &key, std::optional<QString> DailyLogsCacheData::*member) {
        return firstOf(outboxPayloadText(merged, key), local.*member,
                       stored ? (*stored).*member : std::optional<QString>());
    };

    DailyLogsCacheCompanion row;
    row.id = backendId;
    row.childId = requiredText(QStringLiteral("child_id"), local.childId);
    row.schoolId = requiredText(QStringLiteral("school_id"), local.schoolId);
    row.logDate = requiredText(QStringLiteral("log_date"), local.logDate);
    if (merged.contains(QStringLiteral("class_id")))
        row.classId = merged.value(QStringLiteral("class_id")).toString();
    else
        row.classId = local.classId;

    std::optional<std::optional<bool>> present;
    if (merged.contains(QStringLiteral("is_present"))) {
        const QJsonValue value = merged.value(QStringLiteral("is_present"));
        present = value.isBool() ? std::optional<bool>(value.toBool()) : std::optional<bool>();
    }
    row.isPresent = firstOf(present, local.isPresent, stored ? stored->isPresent : std::optional<bool>());
    row.absenceReason = column(QStringLiteral("absence_reason"), &DailyLogsCacheData::absenceReason);
    row.arrivalTime = column(QStringLiteral("arrival_time"), &DailyLogsCacheData::arrivalTime);
    row.arrivalMood = column(QStringLiteral("arrival_mood"), &DailyLogsCacheData::arrivalMood);
    row.notes = column(QStringLiteral("teacher_note"), &DailyLogsCacheData::notes);
    if (!merged.isEmpty()) {
        merged.insert(QStringLiteral("id"), backendId);
        row.payloadJson = std::optional<QString>(QString::fromUtf8(platform::core::toJsonText(merged)));
    }
    row.updatedAt = QDateTime::currentDateTime();
    c.insertOnConflictUpdate(dailyLogsCacheDef(), row.toRecord());
    c.remove(dailyLogsCacheDef(), Filter::eq(QStringLiteral("id"), localId));
}

// The rows and days a write writes, as later writes name them: one of those
// goes only after it.
QStringList writtenBy(const PendingOperation &op)
{
    QStringList keys{op.entity + u'|' + op.rowId};
    if (op.entity == QLatin1String("daily_log")) {
        keys << QStringLiteral("log|") + op.rowId;
        const QJsonObject payload = outboxPayloadOrEmpty(op.payloadJson);
        if (const std::optional<DayChange> change = DayChange::fromPayload(payload))
            keys << QStringLiteral("day|") + change->childId() + u'|' + change->logDate();
        else
            keys << QStringLiteral("day|") + payload.value(QStringLiteral("child_id")).toString() + u'|' +
                    payload.value(QStringLiteral("log_date")).toString();
    }
    return keys;
}

// writtenBy, and the rows the write builds on: an entry's daily log, an
// involved child's incident.
QStringList touchedBy(const PendingOperation &op)
{
    QStringList keys = writtenBy(op);
    const QJsonObject payload = outboxPayloadOrEmpty(op.payloadJson);
    if (const QJsonValue log = payload.value(QStringLiteral("daily_log_id")); log.isString())
        keys << QStringLiteral("log|") + log.toString();
    if (const QJsonValue incident = payload.value(QStringLiteral("incident_id")); incident.isString())
        keys << QStringLiteral("incident|") + incident.toString();
    return keys;
}

} // namespace

SyncWorker::SyncWorker(std::shared_ptr<AppDatabase> database, std::shared_ptr<OutboxService> outbox,
                       BackendClient &client, std::shared_ptr<platform::desktop::ConnectivitySource> connectivity)
    : database_(std::move(database)), outbox_(std::move(outbox)), client_(&client),
      connectivity_(std::move(connectivity))
{
}

SyncWorker::~SyncWorker()
{
    stop();
}

void SyncWorker::start()
{
    QTimer::singleShot(0, &timerContext_, [this] { drainDetached(); });
    if (connectivity_ && !connectivitySubscription_) {
        connectivitySubscription_ = std::make_unique<QObject>();
        QObject::connect(connectivity_.get(), &platform::desktop::ConnectivitySource::connectivityChanged,
                         connectivitySubscription_.get(),
                         [this](const platform::desktop::ConnectionTypes &types) { onConnectivity(types); });
    }
    // Writes queued while nobody was signed in wait for the next sign-in.
    if (!authSubscription_) {
        authSubscription_ = std::make_unique<QObject>();
        QObject::connect(&client_->auth(), &platform::backend::AuthClient::authStateChanged, authSubscription_.get(),
                         [this](const AuthState &state) {
                             if (state.event == AuthChangeEvent::SignedIn)
                                 drainDetached();
                         });
    }
}

void SyncWorker::stop()
{
    connectivitySubscription_.reset();
    authSubscription_.reset();
}

void SyncWorker::onConnectivity(const platform::desktop::ConnectionTypes &types)
{
    if (!isOnline(types))
        return;
    debugLog(QStringLiteral("[Sync] connectivity restored — draining"));
    drainDetached();
}

void SyncWorker::drainDetached()
{
    // Runs on by itself; the worker keeps itself alive until it ends.
    drain();
}

QCoro::Task<void> SyncWorker::drainBeforeWrite()
{
    auto task = drain();
    co_await std::move(task);
}

QCoro::Task<void> SyncWorker::drain()
{
    auto task = drainFrom(Passed());
    co_await std::move(task);
}

QCoro::Task<void> SyncWorker::drainBehindPassedOver()
{
    if (lastPassed_.ids.isEmpty() || !client_->auth().session() || sessionAccountId(*client_) != lastPassedAccount_)
        co_return;
    auto task = drainFrom(lastPassed_);
    co_await std::move(task);
}

QCoro::Task<void> SyncWorker::drainFrom(Passed passed)
{
    // Sent with only the publishable key, the writes would be refused and
    // burn their attempts.
    if (!client_->auth().session())
        co_return;
    // Asked while one runs: that one may have looked at the queue already,
    // so it goes round once more when done.
    if (running_) {
        again_ = true;
        co_return;
    }
    running_ = true;
    again_ = false;
    const std::shared_ptr<SyncWorker> keepAlive = weak_from_this().lock();
    // Only the signed-in account's own writes go; another account's wait on
    // this device for it to sign in again.
    const QString account = sessionAccountId(*client_);
    try {
        auto loop = drainLoop(account, std::move(passed));
        co_await std::move(loop);
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("[Sync] drain crashed: ") + errorText(e) + QLatin1Char('\n') + typeName(typeid(e)));
    } catch (...) {
        debugLog(QStringLiteral("[Sync] drain crashed: unknown error\n"));
    }
    running_ = false;
    reportSent();
    // Another account signed in during the drain (its sign-in found this one
    // running, so its own queue goes now), or a write queued after this one
    // last looked.
    if (client_->auth().session() && (again_ || sessionAccountId(*client_) != account))
        drainDetached();
}

void SyncWorker::reportSent()
{
    if (sentEntities_.isEmpty())
        return;
    QStringList entities(sentEntities_.begin(), sentEntities_.end());
    entities.sort();
    sentEntities_.clear();
    if (sent_)
        sent_(entities);
}

bool SyncWorker::Passed::holds(const PendingOperation &op) const
{
    if (ids.contains(op.id))
        return true;
    const QStringList keys = touchedBy(op);
    return std::any_of(keys.cbegin(), keys.cend(), [this](const QString &key) { return rows.contains(key); });
}

void SyncWorker::Passed::add(const PendingOperation &op)
{
    ids.insert(op.id);
    for (const QString &key : writtenBy(op))
        rows.insert(key);
}

QCoro::Task<std::pair<std::optional<PendingOperation>, SyncWorker::Passed>> SyncWorker::nextToSend(QString account,
                                                                                                   Passed passed)
{
    auto nextTask = outbox_->nextPending(account);
    std::optional<PendingOperation> next = co_await std::move(nextTask);
    if (!next || !passed.holds(*next))
        co_return std::make_pair(std::move(next), std::move(passed));
    passed.add(*next);
    qint64 after = next->id;
    while (true) {
        // At least one of these is not passed over, when there are that many.
        const int limit = int(passed.ids.size()) + 1;
        auto looking = outbox_->pendingAfter(account, after, limit);
        const std::vector<PendingOperation> ops = co_await std::move(looking);
        for (const PendingOperation &op : ops) {
            after = op.id;
            if (!passed.holds(op))
                co_return std::make_pair(std::optional<PendingOperation>(op), std::move(passed));
            // Built on what waits: it waits too, and so does what builds on it.
            passed.add(op);
        }
        if (int(ops.size()) < limit)
            co_return std::make_pair(std::optional<PendingOperation>(), std::move(passed));
    }
}

QCoro::Task<void> SyncWorker::drainLoop(QString account, Passed passed)
{
    lastPassed_ = Passed();
    lastPassedAccount_ = account;
    // Kept however the drain ends.
    struct Keep {
        Passed &passed;
        Passed &last;
        ~Keep() { last = passed; }
    } keep{passed, lastPassed_};
    while (true) {
        // Signed out (or another signed in) meanwhile: the rest waits for its account.
        if (sessionAccountId(*client_) != account)
            co_return;
        if (offlineWatch_) {
            auto settling = offlineWatch_->settled();
            co_await std::move(settling);
        }
        auto nextTask = nextToSend(account, passed);
        auto [next, nowPassed] = co_await std::move(nextTask);
        passed = std::move(nowPassed);
        // Looked again after the wait: no write goes out under the next account's session.
        if (!next || sessionAccountId(*client_) != account)
            co_return;
        // Changes of children's days queued one after another go in one
        // request, as "All present" sent them.
        auto gathering = dayChangesFrom(*next, account, passed);
        const std::vector<QueuedDay> days = co_await std::move(gathering);
        if (days.size() > 1) {
            auto sending = dispatchDays(days);
            const std::optional<std::vector<Dispatch>> results = co_await std::move(sending);
            if (results) {
                // Each day was decided on its own: every answer is kept
                // before a refusal or a failure ends the drain.
                bool goOn = true;
                for (std::size_t k = 0; k < days.size(); ++k) {
                    auto settling = settle(days[k].op, (*results)[k]);
                    const Then then = co_await std::move(settling);
                    if (then == Then::passOver)
                        passed.add(days[k].op);
                    goOn = then != Then::stop && goOn;
                }
                if (!goOn)
                    co_return;
                continue;
            }
            // Refused as a whole (a page on the way, say): the first goes
            // alone, as any write, and counts the refusal by itself; the
            // others go together after it.
        }
        auto dispatchTask = dispatch(*next);
        const Dispatch result = co_await std::move(dispatchTask);
        auto settling = settle(*next, result);
        const Then then = co_await std::move(settling);
        if (then == Then::stop)
            co_return;
        if (then == Then::passOver)
            passed.add(*next);
    }
}

QCoro::Task<SyncWorker::Then> SyncWorker::settle(PendingOperation op, Dispatch result)
{
    switch (result.outcome) {
    case Outcome::Sent: {
        if (result.backendLogId) {
            auto rekey = rekeyDailyLog(op.rowId, *result.backendLogId);
            co_await std::move(rekey);
        }
        // A payload replaced during the send goes again; an insert that
        // went through, as an update of the row it stored. So does an
        // involved child's row stored before (an answer lost): its message
        // may have been corrected since.
        const Kind *kind = kindOf(op.entity);
        const bool updatable = op.operation == QLatin1String("insert") && kind &&
            kind->operations.contains(QStringLiteral("update"));
        const bool corrected = updatable && result.storedBefore && op.entity == QLatin1String("incident_child");
        if (corrected) {
            auto again = outbox_->sendAgainAs(op.id, QStringLiteral("update"));
            co_await std::move(again);
            co_return Then::goOn;
        }
        auto done = outbox_->markSent(op.id, op.payloadJson, updatable ? QStringLiteral("update") : QString());
        co_await std::move(done);
        if (result.change) {
            auto keeping = keepStoredDay(op, *result.change, result.kept);
            co_await std::move(keeping);
        }
        sentEntities_.insert(op.entity);
        co_return Then::goOn;
    }
    case Outcome::Declined:
    case Outcome::Refused: {
        // Of no account (queued before accounts were recorded): another
        // account may write what this one may not, so nothing counts.
        if (result.answered && (!op.accountId || op.accountId->isEmpty())) {
            debugLog(QStringLiteral("[Sync] op %1 of no account refused; kept for another account").arg(op.id));
            co_return Then::passOver;
        }
        // Counted whichever drain meets it: a drain before a write is no
        // exception, or one refusal would hold every later write back.
        const QString error = result.outcome == Outcome::Declined ? QStringLiteral("dispatch returned false")
                                                                  : result.error;
        auto failed = recordFailure(op, error);
        co_await std::move(failed);
        // Set aside, it holds nothing back: the writes behind it go now.
        if (op.attemptCount + 1 >= OutboxService::kMaxAttempts) {
            auto forgetting = forgetSetAsideDay(op);
            co_await std::move(forgetting);
            co_return Then::goOn;
        }
        // Refused on the way, it alone: tried again at the next drain, and
        // the writes that do not build on it go now.
        co_return result.refusedOnTheWay ? Then::passOver : Then::stop;
    }
    case Outcome::Transient:
        // Not the operation's fault: it keeps its attempts for answered refusals.
        co_return Then::stop;
    }
    co_return Then::goOn;
}

QCoro::Task<void> SyncWorker::recordFailure(PendingOperation op, QString error)
{
    auto failed = outbox_->markFailed(op.id, error, op.attemptCount);
    co_await std::move(failed);
    if (op.attemptCount + 1 >= OutboxService::kMaxAttempts)
        debugLog(QStringLiteral("[Sync] set aside %1/%2 rowId=%3 after %4 attempts: %5")
                     .arg(op.entity, op.operation, op.rowId)
                     .arg(op.attemptCount + 1)
                     .arg(error));
}

QCoro::Task<SyncWorker::Dispatch> SyncWorker::dispatch(PendingOperation op)
{
    QJsonObject payload;
    std::optional<QString> decodeError;
    try {
        payload = readOutboxPayload(op.payloadJson);
    } catch (const std::exception &e) {
        decodeError = errorText(e);
    }
    if (decodeError) {
        debugLog(QStringLiteral("[Sync] dispatch exception for op %1: %2").arg(op.id).arg(*decodeError));
        Dispatch refused;
        refused.outcome = Outcome::Refused;
        refused.error = *decodeError;
        co_return refused;
    }
    // An entry queued under a log id that has since moved onto the backend's
    // (the move can land between the entry's look-up and its queuing) goes
    // out under the id the log has now.
    const QString dailyLogId = QStringLiteral("daily_log_id");
    if (entryEntities().contains(op.entity) && payload.value(dailyLogId).isString()) {
        auto resolve = database_->database().run(
            [id = payload.value(dailyLogId).toString()](Connection &c) { return currentDailyLogId(c, id); });
        const QString current = co_await std::move(resolve);
        payload.insert(dailyLogId, current);
    }
    auto task = send(std::move(op), withInstantOffsets(std::move(payload)));
    Dispatch result = co_await std::move(task);
    co_return result;
}

QCoro::Task<SyncWorker::Dispatch> SyncWorker::send(PendingOperation op, QJsonObject payload)
{
    Dispatch result;
    const Kind *kind = kindOf(op.entity);
    if (!kind) {
        debugLog(QStringLiteral("[Sync] unknown entity: ") + op.entity);
        result.outcome = Outcome::Declined;
        co_return result;
    }
    if (!kind->operations.contains(op.operation)) {
        debugLog(QStringLiteral("[Sync] unsupported %1 op: %2").arg(kind->label, op.operation));
        result.outcome = Outcome::Declined;
        co_return result;
    }

    const bool isUpsert = op.operation == QLatin1String("upsert");
    const bool isInsert = op.operation == QLatin1String("insert");
    // A change of the child's day goes as it would have gone at once.
    const std::optional<DayChange> change = isUpsert ? DayChange::fromPayload(payload) : std::nullopt;
    // Queued by an earlier version as a whole mark: its arrival goes only
    // onto a day that has none, the rest of the day first, making the day
    // when there is none.
    const QJsonObject arrival = isUpsert && !change ? arrivalOf(payload) : QJsonObject();
    if (!arrival.isEmpty()) {
        payload.remove(QStringLiteral("arrival_time"));
        payload.remove(QStringLiteral("arrival_mood"));
    }
    auto query = client_->from(kind->table);
    if (isUpsert) {
        // The stored row's id comes back: it may differ from this device's id.
        query.upsert(payload, QStringLiteral("child_id,log_date")).select(QStringLiteral("id"));
    } else if (isInsert) {
        query.insert(payload);
    } else if (op.operation == QLatin1String("update")) {
        query.update(payload).eq(QStringLiteral("id"), op.rowId);
    } else {
        query.remove().eq(QStringLiteral("id"), op.rowId);
    }

    QJsonValue answer;
    std::exception_ptr failure;
    try {
        if (change) {
            auto sending = sendDayChange(*client_, *change, [](DayRequest request) { return request(); });
            const DayChangeAnswer sent = co_await std::move(sending);
            answer = sent.row ? QJsonValue(*sent.row) : QJsonValue();
            result.change = change;
            result.kept = sent.kept;
        } else {
            auto request = query.execute();
            answer = co_await std::move(request);
        }
        if (!arrival.isEmpty()) {
            auto arrive = client_->from(kind->table)
                              .update(arrival)
                              .eq(QStringLiteral("child_id"), payload.value(QStringLiteral("child_id")))
                              .eq(QStringLiteral("log_date"), payload.value(QStringLiteral("log_date")))
                              .is(QStringLiteral("arrival_time"), QJsonValue(QJsonValue::Null))
                              .execute();
            co_await std::move(arrive);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    const bool storedBefore = failure && isInsert && isDuplicateId(failure, kind->table);
    if (failure && !storedBefore) {
        auto judging = failed(failure, kind->table, op.operation);
        Dispatch refused = co_await std::move(judging);
        co_return refused;
    }
    result.storedBefore = storedBefore;

    debugLog(QStringLiteral("[Sync] %1 %2 ok (opId=%3)").arg(kind->label, op.operation).arg(op.id));
    if (isUpsert) {
        const QJsonArray rows = answer.toArray();
        const QJsonValue row = answer.isArray() ? (rows.isEmpty() ? QJsonValue() : rows.first()) : answer;
        const QString backendId = row.toObject().value(QStringLiteral("id")).toString();
        if (!backendId.isEmpty() && backendId != op.rowId)
            result.backendLogId = backendId;
    }
    result.outcome = Outcome::Sent;
    co_return result;
}

QCoro::Task<SyncWorker::Dispatch> SyncWorker::failed(std::exception_ptr failure, QString table, QString operation)
{
    Dispatch result;
    result.outcome = platform::backend::isTransient(failure) ? Outcome::Transient : Outcome::Refused;
    result.error = errorText(failure);
    result.answered = true;
    // Something on the way refused it. A portal or a proxy that refuses
    // every write (reads let through or not) refuses the probe too, and
    // costs the write nothing; a filter that refuses this write alone
    // would hold the queue forever.
    if (platform::backend::isRefusalWithoutCode(failure)) {
        auto probing = backendTakesWrites(table, operation);
        if (co_await std::move(probing)) {
            result.outcome = Outcome::Refused;
            result.refusedOnTheWay = true;
        }
    }
    co_return result;
}

QCoro::Task<std::vector<SyncWorker::QueuedDay>> SyncWorker::dayChangesFrom(PendingOperation first, QString account,
                                                                           Passed passed)
{
    std::vector<QueuedDay> days;
    // The change as dispatch sends it; none for any other operation.
    const auto changeOf = [](const PendingOperation &op) -> std::optional<DayChange> {
        if (op.entity != QLatin1String("daily_log") || op.operation != QLatin1String("upsert"))
            return std::nullopt;
        try {
            return DayChange::fromPayload(withInstantOffsets(readOutboxPayload(op.payloadJson)));
        } catch (const std::exception &) {
            return std::nullopt;
        }
    };
    const auto dayOf = [](const DayChange &change) { return change.childId() + u'|' + change.logDate(); };
    std::optional<DayChange> change = changeOf(first);
    if (!change)
        co_return days;
    // The same day twice goes in order, one request after the other.
    QSet<QString> seen{dayOf(*change)};
    days.push_back({first, std::move(*change)});
    auto looking = outbox_->pendingAfter(account, first.id, kDaysPerRequest - 1);
    const std::vector<PendingOperation> following = co_await std::move(looking);
    for (const PendingOperation &op : following) {
        // What waits for the next drain ends the run: what follows it may build on it.
        if (passed.holds(op))
            break;
        change = changeOf(op);
        if (!change || seen.contains(dayOf(*change)))
            break;
        seen.insert(dayOf(*change));
        days.push_back({op, std::move(*change)});
    }
    co_return days;
}

QCoro::Task<std::optional<std::vector<SyncWorker::Dispatch>>> SyncWorker::dispatchDays(std::vector<QueuedDay> days)
{
    QList<DayChange> changes;
    for (const QueuedDay &day : days)
        changes << day.change;
    std::vector<Dispatch> results(days.size());
    QList<DayChangeResult> answers;
    std::exception_ptr whole;
    try {
        auto sending = sendDayChanges(*client_, changes, [](DayRequest request) { return request(); });
        answers = co_await std::move(sending);
    } catch (...) {
        whole = std::current_exception();
    }
    if (whole) {
        // Not reached: nothing counts against any of them. Refused as a
        // whole: none of them answered.
        if (platform::backend::isTransient(whole) && !platform::backend::isRefusalWithoutCode(whole)) {
            Dispatch unreached;
            unreached.outcome = Outcome::Transient;
            unreached.error = errorText(whole);
            co_return std::vector<Dispatch>(days.size(), unreached);
        }
        co_return std::nullopt;
    }
    // A refusal without the backend's code is the way's, not a day's.
    for (const DayChangeResult &answer : std::as_const(answers))
        if (answer.failure && platform::backend::isRefusalWithoutCode(answer.failure))
            co_return std::nullopt;
    for (std::size_t k = 0; k < days.size(); ++k) {
        const PendingOperation &op = days[k].op;
        const std::exception_ptr failure = answers[qsizetype(k)].failure;
        if (failure) {
            auto judging = failed(failure, QStringLiteral("daily_logs"), op.operation);
            results[k] = co_await std::move(judging);
            continue;
        }
        const DayChangeAnswer &answer = *answers[qsizetype(k)].answer;
        Dispatch &result = results[k];
        result.change = changes[qsizetype(k)];
        result.kept = answer.kept;
        const QString backendId = answer.row ? answer.row->value(QStringLiteral("id")).toString() : QString();
        if (!backendId.isEmpty() && backendId != op.rowId)
            result.backendLogId = backendId;
        debugLog(QStringLiteral("[Sync] daily_log upsert ok (opId=%1)").arg(op.id));
    }
    co_return results;
}

QCoro::Task<bool> SyncWorker::backendTakesWrites(QString table, QString operation)
{
    // A proxy that lets some methods through and refuses this one refuses a
    // write of this method however often it is sent: it counts, or the queue
    // behind it waits for good.
    QStringList operations{QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete")};
    operations.removeAll(operation == QLatin1String("upsert") ? QStringLiteral("insert") : operation);
    operations.prepend(operation);
    for (const QString &each : std::as_const(operations)) {
        auto probing = takesNoWrite(table, each);
        if (co_await std::move(probing))
            co_return true;
    }
    co_return false;
}

QCoro::Task<bool> SyncWorker::takesNoWrite(QString table, QString operation)
{
    // No row has the nil id.
    const QString none = QStringLiteral("00000000-0000-0000-0000-000000000000");
    auto query = client_->from(table);
    if (operation == QLatin1String("insert") || operation == QLatin1String("upsert"))
        query.insert(QJsonArray());
    else if (operation == QLatin1String("update"))
        query.update(QJsonObject{{QStringLiteral("id"), none}}).eq(QStringLiteral("id"), none);
    else
        query.remove().eq(QStringLiteral("id"), none);
    try {
        auto write = query.select(QStringLiteral("id")).execute();
        const QJsonValue rows = co_await std::move(write);
        co_return rows.isArray();
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<void> SyncWorker::keepStoredDay(PendingOperation op, DayChange change, QJsonObject kept)
{
    // What another device kept shows in the local copy at once, under what
    // this device still has queued; the banner names it, to the account that
    // queued the change, until tapped.
    const qint64 opId = op.id;
    auto task = database_->database().run([opId, account = op.accountId, change, kept](Connection &c) {
        return c.transaction([&] {
            keepStoredDayFields(c, change.childId(), change.logDate(), kept);
            recordKeptNotice(c, opId, change, dayChoices(kept), account);
            return queuedDayFieldsAfter(c, change.childId(), change.logDate(), opId);
        });
    });
    const QJsonObject later = co_await std::move(task);
    QJsonObject unlanded;
    for (auto it = kept.constBegin(); it != kept.constEnd(); ++it)
        if (change.to.contains(it.key()))
            unlanded.insert(it.key(), change.to.value(it.key()));
    forgetUnlanded(change, unlanded, later);
    if (!kept.isEmpty())
        debugLog(QStringLiteral("[Sync] kept by another device (opId=%1): %2")
                     .arg(opId)
                     .arg(QStringList(kept.keys()).join(QStringLiteral(", "))));
}

QCoro::Task<void> SyncWorker::forgetSetAsideDay(PendingOperation op)
{
    if (op.entity != QLatin1String("daily_log"))
        co_return;
    const std::optional<DayChange> change = DayChange::fromPayload(outboxPayloadOrEmpty(op.payloadJson));
    if (!change)
        co_return;
    auto task = database_->database().run([id = op.id, change = *change](Connection &c) {
        return c.transaction([&] {
            forgetSetAsideDayChange(c, id, change);
            return queuedDayFieldsAfter(c, change.childId(), change.logDate(), id);
        });
    });
    const QJsonObject later = co_await std::move(task);
    forgetUnlanded(*change, change->to, later);
}

void SyncWorker::forgetUnlanded(const DayChange &change, QJsonObject unlanded, const QJsonObject &later)
{
    if (!own_)
        return;
    // A field a later queued change gives again is still this device's to
    // send: that change's answer decides it.
    for (auto it = later.constBegin(); it != later.constEnd(); ++it)
        unlanded.remove(it.key());
    if (!unlanded.isEmpty())
        own_->forgetKept(OwnDayWrites::dayOf(change.childId(), change.logDate()), unlanded);
}

QCoro::Task<void> SyncWorker::rekeyDailyLog(QString localId, QString backendId)
{
    auto task = database_->database().run(
        [localId, backendId](Connection &c) { c.transaction([&] { rekeyOn(c, localId, backendId); }); });
    co_await std::move(task);
}

const platform::state::Provider<std::shared_ptr<SyncWorker>> syncWorkerProvider([](platform::state::Ref ref) {
    auto worker = std::make_shared<SyncWorker>(ref.watch(appDatabaseProvider), ref.watch(outboxServiceProvider),
                                               *ref.watch(backendClientProvider),
                                               ref.watch(connectivitySourceProvider));
    worker->reportSentTo(ref.read(drainSentProvider));
    worker->waitForGivenUp(ref.watch(offlineWatchProvider));
    worker->forgetUnlandedIn(ref.watch(ownDayWritesProvider));
    worker->start();
    ref.onDispose([worker] { worker->stop(); });
    return worker;
});

const platform::state::Provider<SyncWorker::Sent> drainSentProvider([](platform::state::Ref) {
    return SyncWorker::Sent();
});

} // namespace zumbel
