#include "app/core/sync/day_change.h"

#include "platform/backend/backend_client.h"
#include "platform/backend/transient.h"
#include "platform/core/date_time.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

#include <QJsonArray>

namespace zumbel {

namespace {

const QString kDayTable = QStringLiteral("daily_logs");
const QString kDayChild = QStringLiteral("child_id");
const QString kDayDate = QStringLiteral("log_date");
const QString kDayPresent = QStringLiteral("is_present");
const QString kDayFrom = QStringLiteral("from");
const QString kDayOwn = QStringLiteral("own");
// How the previous version named the stored values a write waited for.
const QString kDayIfStored = QStringLiteral("if_stored");

// How often the day is read again when another device changes it between
// the read and the write.
constexpr int kDayRounds = 5;

bool isDayCounter(const QString &field)
{
    static const QStringList counters{QStringLiteral("nappy_pees"), QStringLiteral("nappy_poos"),
                                      QStringLiteral("potty_pees"), QStringLiteral("potty_poos"),
                                      QStringLiteral("potty_accidents")};
    return counters.contains(field);
}

bool isDayTime(const QString &field)
{
    return field.endsWith(QLatin1String("_time"));
}

// What a day without a row dayHolds in the field.
QJsonValue dayNoneOf(const QString &field)
{
    if (isDayCounter(field))
        return 0;
    if (field == QLatin1String("sunscreen_applied"))
        return false;
    return QJsonValue();
}

// The value as compared: none as the column's own default, blank text as none.
QJsonValue dayNormalized(const QString &field, const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return dayNoneOf(field);
    if (value.isString() && value.toString().trimmed().isEmpty() && !isDayTime(field))
        return dayNoneOf(field);
    return value;
}

std::optional<QJsonObject> firstDayRow(const QJsonValue &answer)
{
    if (answer.isObject())
        return answer.toObject();
    const QJsonArray rows = answer.toArray();
    if (rows.isEmpty() || !rows.first().isObject())
        return std::nullopt;
    return rows.first().toObject();
}

// Whether the stored row dayHolds every one of fields.
bool dayHolds(const QJsonObject &row, const QJsonObject &fields)
{
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        if (!sameDayValue(it.key(), row.value(it.key()), it.value()))
            return false;
    return true;
}

// The condition that the field still dayHolds the value just read, as stored.
void stillStoredOn(platform::backend::QueryBuilder &query, const QString &field, const QJsonValue &stored)
{
    if (stored.isNull() || stored.isUndefined() || stored.isBool())
        query.is(field, stored.isUndefined() ? QJsonValue() : stored);
    else
        query.eq(field, stored);
}

// What one write of a round came to.
struct DayWritten {
    // The row written; none when the write matched nothing (or the day read
    // back does not hold it: the next round decides).
    std::optional<QJsonObject> row;
    // The backend answered the write, and it matched no row.
    bool unmatched = false;
};

// One write of the round; a lost answer is told from a refusal by the day
// read back.
QCoro::Task<DayWritten> writeDayOnce(platform::backend::BackendClient &client, platform::backend::QueryBuilder write,
                                     QJsonObject fields, QJsonObject day, QString columns, DaySend send)
{
    std::exception_ptr lost;
    try {
        auto writing = send(std::move(write));
        const QJsonValue answer = co_await std::move(writing);
        std::optional<QJsonObject> row = firstDayRow(answer);
        const bool unmatched = !row;
        co_return DayWritten{std::move(row), unmatched};
    } catch (const platform::core::DecodeError &e) {
        // Taken, its answer unreadable: the row is read below.
        platform::core::debugLog(QStringLiteral("[DailyLog] stored, but its answer or local copy failed: ") +
                                 platform::core::errorText(e));
        lost = std::current_exception();
    } catch (...) {
        lost = std::current_exception();
        if (!platform::backend::isTransient(lost))
            throw;
    }
    // Sent again later, the write's condition could meet its starting values
    // anew (another device having stored them again since) and lay this
    // change over that later write.
    std::optional<QJsonObject> stored;
    bool read = false;
    try {
        auto reading = send(client.from(kDayTable)
                                .select(columns)
                                .eq(kDayChild, day.value(kDayChild))
                                .eq(kDayDate, day.value(kDayDate)));
        const QJsonValue answer = co_await std::move(reading);
        stored = firstDayRow(answer);
        read = true;
    } catch (...) {
        stored.reset();
    }
    if (!read)
        std::rethrow_exception(lost);
    if (stored && dayHolds(*stored, fields))
        co_return DayWritten{stored};
    // Not stored, and refused by something on the way rather than lost: a
    // refusal as for any other write, or a filter refusing this change alone
    // would have it read and sent again for good.
    if (platform::backend::isRefusalWithoutCode(lost))
        std::rethrow_exception(lost);
    co_return DayWritten{};
}

} // namespace

const QStringList &dayIdentityKeys()
{
    static const QStringList keys{kDayChild, QStringLiteral("school_id"), QStringLiteral("class_id"), kDayDate};
    return keys;
}

QJsonObject keptChoices(QJsonObject kept)
{
    kept.remove(QStringLiteral("arrival_time"));
    return kept;
}

bool sameDayValue(const QString &field, const QJsonValue &a, const QJsonValue &b)
{
    const QJsonValue left = dayNormalized(field, a);
    const QJsonValue right = dayNormalized(field, b);
    if (left.isNull() || right.isNull())
        return left.isNull() && right.isNull();
    if (isDayTime(field) && left.isString() && right.isString()) {
        const QDateTime x = platform::core::parseInstant(left.toString());
        const QDateTime y = platform::core::parseInstant(right.toString());
        if (x.isValid() && y.isValid())
            return x.toMSecsSinceEpoch() == y.toMSecsSinceEpoch();
    }
    if (left.isDouble() && right.isDouble())
        return left.toDouble() == right.toDouble();
    return left == right;
}

QString DayChange::childId() const
{
    return day.value(kDayChild).toString();
}

QString DayChange::logDate() const
{
    return day.value(kDayDate).toString();
}

void DayChange::set(const QString &field, const QJsonValue &value, const QJsonValue &shown)
{
    own.remove(field);
    if (sameDayValue(field, value, shown)) {
        to.remove(field);
        from.remove(field);
        return;
    }
    to.insert(field, value);
    from.insert(field, shown.isUndefined() ? QJsonValue() : shown);
}

QJsonObject DayChange::payload() const
{
    QJsonObject payload = day;
    for (auto it = to.constBegin(); it != to.constEnd(); ++it)
        payload.insert(it.key(), it.value());
    payload.insert(kDayFrom, from);
    if (!own.isEmpty())
        payload.insert(kDayOwn, own);
    return payload;
}

std::optional<DayChange> DayChange::fromPayload(const QJsonObject &payload)
{
    // The previous version queued an edit's own fields with the stored values
    // they waited for: the same rule.
    const QJsonValue from = payload.contains(kDayFrom) ? payload.value(kDayFrom) : payload.value(kDayIfStored);
    if (!from.isObject())
        return std::nullopt;
    DayChange change;
    change.from = from.toObject();
    change.own = payload.value(kDayOwn).toObject();
    for (auto it = payload.constBegin(); it != payload.constEnd(); ++it) {
        if (it.key() == kDayFrom || it.key() == kDayIfStored || it.key() == kDayOwn)
            continue;
        if (dayIdentityKeys().contains(it.key()))
            change.day.insert(it.key(), it.value());
        else
            change.to.insert(it.key(), it.value());
    }
    // A field without its starting value was chosen over none.
    for (auto it = change.to.constBegin(); it != change.to.constEnd(); ++it)
        if (!change.from.contains(it.key()))
            change.from.insert(it.key(), QJsonValue());
    return change;
}

QJsonObject DayChange::fieldsOf(QJsonObject payload)
{
    for (const QString &key : dayIdentityKeys())
        payload.remove(key);
    payload.remove(kDayFrom);
    payload.remove(kDayIfStored);
    payload.remove(kDayOwn);
    payload.remove(QStringLiteral("id"));
    return payload;
}

DayChange DayChange::ofUnsentDay(const QJsonObject &payload)
{
    DayChange change;
    const QJsonObject fields = fieldsOf(payload);
    for (const QString &key : dayIdentityKeys())
        if (payload.contains(key))
            change.day.insert(key, payload.value(key));
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        change.set(it.key(), it.value(), QJsonValue());
    return change;
}

QCoro::Task<DayChangeAnswer> sendDayChange(platform::backend::BackendClient &client, DayChange change, QString columns,
                                           DaySend send)
{
    // The day as read before a write that the backend answered matching no
    // row; none while there was no such write.
    std::optional<std::optional<QJsonObject>> unmatchedOver;
    for (int round = 0; round < kDayRounds; ++round) {
        auto reading = send(client.from(kDayTable)
                                .select(columns)
                                .eq(kDayChild, change.day.value(kDayChild))
                                .eq(kDayDate, change.day.value(kDayDate)));
        QJsonValue read;
        try {
            read = co_await std::move(reading);
        } catch (const platform::core::DecodeError &e) {
            // Nothing of this change is written yet: unlike a write's
            // unreadable answer, this one says nothing was stored. An answer
            // without the backend's word, as a portal's page is.
            throw platform::core::BackendError(
                200, QString(), QStringLiteral("the child's day could not be read: ") + platform::core::errorText(e));
        }
        const std::optional<QJsonObject> stored = firstDayRow(read);
        // The same write over the same day matched nothing before: no other
        // device changed it, the backend's rules keep it from this account
        // (a child moved to another class since the list was read, say).
        if (unmatchedOver && *unmatchedOver == stored)
            throw platform::core::BackendError(403, QStringLiteral("42501"),
                                               QStringLiteral("the child's day may not be changed from this account"));

        DayChangeAnswer answer;
        QJsonObject writing;
        for (auto it = change.to.constBegin(); it != change.to.constEnd(); ++it) {
            const QString &field = it.key();
            const QJsonValue now = stored ? stored->value(field) : dayNoneOf(field);
            if (sameDayValue(field, now, it.value()))
                continue; // stored already
            const bool own = change.own.contains(field) && sameDayValue(field, now, change.own.value(field));
            if (own || sameDayValue(field, now, change.from.value(field)))
                writing.insert(field, it.value());
            else
                answer.kept.insert(field, now.isUndefined() ? QJsonValue() : now);
        }
        // An arrival stamped with a presence goes only with it; left out, the
        // stored arrival stays as a kept value does, and the local copy shows
        // that one.
        const QString arrival = QStringLiteral("arrival_time");
        if (change.to.contains(kDayPresent) && answer.kept.contains(kDayPresent) && writing.contains(arrival)) {
            writing.remove(arrival);
            const QJsonValue now = stored ? stored->value(arrival) : QJsonValue();
            answer.kept.insert(arrival, now.isUndefined() ? QJsonValue() : now);
        }
        if (writing.isEmpty()) {
            answer.row = stored;
            co_return answer;
        }

        auto query = client.from(kDayTable);
        if (!stored) {
            // A day without a row is not marked: made, it says so itself
            // rather than take the column's default.
            QJsonObject row = change.day;
            row.insert(kDayPresent, QJsonValue());
            for (auto it = writing.constBegin(); it != writing.constEnd(); ++it)
                row.insert(it.key(), it.value());
            query.insertUnlessStored(row, kDayChild + QLatin1Char(',') + kDayDate).select(columns);
        } else {
            query.update(writing).eq(kDayChild, change.day.value(kDayChild)).eq(kDayDate, change.day.value(kDayDate));
            for (auto it = writing.constBegin(); it != writing.constEnd(); ++it)
                stillStoredOn(query, it.key(), stored->value(it.key()));
            query.select(columns);
        }
        auto write = writeDayOnce(client, std::move(query), writing, change.day, columns, send);
        DayWritten written = co_await std::move(write);
        if (written.row) {
            answer.row = std::move(written.row);
            co_return answer;
        }
        // Changed (or made) by another device between the read and the write,
        // or kept from this account: the next read tells.
        unmatchedOver.reset();
        if (written.unmatched)
            unmatchedOver = stored;
    }
    throw platform::core::BackendError(0, QString(), QStringLiteral("the child's day kept changing on another device"));
}

} // namespace zumbel
