#include "app/core/sync/day_change.h"

#include "platform/backend/backend_client.h"
#include "platform/backend/transient.h"
#include "platform/core/date_time.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

#include <QHash>
#include <QJsonArray>

namespace zumbel {

namespace {

const QString kDayTable = QStringLiteral("daily_logs");
const QString kDayChild = QStringLiteral("child_id");
const QString kDayDate = QStringLiteral("log_date");
const QString kDayFrom = QStringLiteral("from");
const QString kDayOwn = QStringLiteral("own");
const QString kDayPresent = QStringLiteral("is_present");
const QString kDayReason = QStringLiteral("absence_reason");
const QString kDayArrival = QStringLiteral("arrival_time");
// The schema's function that decides and writes a list of changes.
const QString kDayFunction = QStringLiteral("change_days");
// The day with its entry lists, as that function answers it.
const QString kDayColumns = QStringLiteral("*, potty_entries(*), sleep_entries(*), nappy_entries(*), milk_entries(*)");
// How the previous version named the stored values a write waited for.
const QString kDayIfStored = QStringLiteral("if_stored");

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

// The fields another device's values keep from the change, decided over the
// day as stored by the backend's rule; none while a field still holds the
// value it was chosen over or this device's own (the change is not stored).
std::optional<QJsonObject> keptOnDay(const DayChange &change, const QJsonObject &row)
{
    QJsonObject kept;
    QStringList unsent;
    for (auto it = change.to.constBegin(); it != change.to.constEnd(); ++it) {
        const QString &field = it.key();
        const QJsonValue now = row.value(field);
        if (sameDayValue(field, now, it.value()))
            continue;
        const bool own = change.own.contains(field) && sameDayValue(field, now, change.own.value(field));
        if (own || sameDayValue(field, now, change.from.value(field)))
            unsent << field;
        else
            kept.insert(field, now.isUndefined() ? QJsonValue() : now);
    }
    // An arrival stamped with a presence, and a reason sent with one, go only with it.
    for (const QString &with : {kDayArrival, kDayReason})
        if (kept.contains(kDayPresent) && unsent.removeAll(with) > 0)
            kept.insert(with, row.value(with).isUndefined() ? QJsonValue() : row.value(with));
    if (!unsent.isEmpty())
        return std::nullopt;
    return kept;
}

// The status the backend answers a refusal of its code with.
int refusalStatus(const QString &code)
{
    if (code == QLatin1String("42501"))
        return 403;
    if (code == QLatin1String("23505") || code == QLatin1String("23503"))
        return 409;
    return 400;
}

// The days of the changes as stored now, by child and date; none when they
// cannot be read.
QCoro::Task<std::optional<QHash<QString, QJsonObject>>> readDaysBack(platform::backend::BackendClient &client,
                                                                     QList<DayChange> changes, DaySend send)
{
    QStringList children;
    QStringList dates;
    for (const DayChange &change : changes) {
        if (!children.contains(change.childId()))
            children << change.childId();
        if (!dates.contains(change.logDate()))
            dates << change.logDate();
    }
    QHash<QString, QJsonObject> days;
    try {
        const platform::backend::QueryBuilder query =
            client.from(kDayTable).select(kDayColumns).in(kDayChild, children).in(kDayDate, dates);
        auto reading = send([query] { return query.execute(); });
        const QJsonValue answer = co_await std::move(reading);
        for (const QJsonValue &row : answer.toArray()) {
            const QJsonObject day = row.toObject();
            days.insert(day.value(kDayChild).toString() + u'|' + day.value(kDayDate).toString(), day);
        }
    } catch (...) {
        co_return std::nullopt;
    }
    co_return days;
}

} // namespace

const QStringList &dayIdentityKeys()
{
    static const QStringList keys{kDayChild, QStringLiteral("school_id"), QStringLiteral("class_id"), kDayDate};
    return keys;
}

QJsonObject dayChoices(QJsonObject fields)
{
    fields.remove(kDayArrival);
    if (fields.contains(kDayPresent))
        fields.remove(kDayReason);
    return fields;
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

void DayChange::setAbsenceReason(const QJsonValue &reason, const QJsonValue &shown)
{
    own.remove(kDayReason);
    to.remove(kDayReason);
    from.remove(kDayReason);
    if (!to.contains(kDayPresent))
        return;
    to.insert(kDayReason, reason);
    from.insert(kDayReason, shown.isUndefined() ? QJsonValue() : shown);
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

namespace {

// As many days as one call of the backend takes; a longer list is refused whole.
constexpr qsizetype kDaysPerCall = 100;

// sendDayChanges for at most kDaysPerCall changes, in one call.
QCoro::Task<QList<DayChangeResult>> sendDayChangesInOneCall(platform::backend::BackendClient &client,
                                                            QList<DayChange> changes, DaySend send)
{
    QList<DayChangeResult> results;
    if (changes.isEmpty())
        co_return results;
    QJsonArray sent;
    for (const DayChange &change : changes) {
        QJsonObject one{
            {QStringLiteral("day"), change.day}, {QStringLiteral("to"), change.to}, {kDayFrom, change.from}};
        if (!change.own.isEmpty())
            one.insert(kDayOwn, change.own);
        sent.append(one);
    }
    std::exception_ptr lost;
    try {
        const QJsonObject args{{QStringLiteral("p_changes"), sent}};
        auto calling = send([&client, args] { return client.rpc(kDayFunction, args); });
        const QJsonValue answer = co_await std::move(calling);
        const QJsonArray answers = answer.toArray();
        if (answers.size() != changes.size())
            throw platform::core::DecodeError(
                kDayFunction, QStringLiteral("answered %1 of %2 changes").arg(answers.size()).arg(changes.size()));
        for (const QJsonValue &each : answers) {
            const QJsonObject one = each.toObject();
            DayChangeResult result;
            if (one.value(QStringLiteral("refused")).isObject()) {
                const QJsonObject refused = one.value(QStringLiteral("refused")).toObject();
                const QString code = refused.value(QStringLiteral("code")).toString();
                result.failure = std::make_exception_ptr(platform::core::BackendError(
                    refusalStatus(code), code, refused.value(QStringLiteral("message")).toString()));
            } else {
                DayChangeAnswer stored;
                if (one.value(QStringLiteral("row")).isObject())
                    stored.row = one.value(QStringLiteral("row")).toObject();
                stored.kept = one.value(QStringLiteral("kept")).toObject();
                result.answer = std::move(stored);
            }
            results.append(std::move(result));
        }
        co_return results;
    } catch (const platform::core::DecodeError &e) {
        // Taken, its answer unreadable: the days are read below.
        platform::core::debugLog(QStringLiteral("[DailyLog] stored, but its answer or local copy failed: ") +
                                 platform::core::errorText(e));
        lost = std::current_exception();
    } catch (...) {
        lost = std::current_exception();
        if (!platform::backend::isTransient(lost))
            throw;
    }
    // The answer was lost: a day whose fields hold what its change chose, or
    // another device's values the change would keep, is decided (sent again
    // later, the change could meet its starting values anew and lay itself
    // over a later write of another device); the others fail as the call did.
    auto reading = readDaysBack(client, changes, send);
    const std::optional<QHash<QString, QJsonObject>> days = co_await std::move(reading);
    if (!days)
        std::rethrow_exception(lost);
    // An unreadable answer over a day without the change is no backend's:
    // nothing was stored, and the change is sent again later.
    std::exception_ptr notStored = lost;
    try {
        std::rethrow_exception(lost);
    } catch (const platform::core::DecodeError &e) {
        notStored = std::make_exception_ptr(platform::core::BackendError(
            200, QString(), QStringLiteral("the child's day was not changed: ") + platform::core::errorText(e)));
    } catch (...) {
    }
    for (const DayChange &change : changes) {
        DayChangeResult result;
        const auto day = days->constFind(change.childId() + u'|' + change.logDate());
        const std::optional<QJsonObject> kept = day != days->constEnd() ? keptOnDay(change, *day)
                                                                        : std::optional<QJsonObject>();
        if (kept)
            result.answer = DayChangeAnswer{*day, *kept};
        else
            result.failure = notStored;
        results.append(std::move(result));
    }
    co_return results;
}

} // namespace

QCoro::Task<QList<DayChangeResult>> sendDayChanges(platform::backend::BackendClient &client, QList<DayChange> changes,
                                                   DaySend send)
{
    if (changes.size() <= kDaysPerCall) {
        auto sending = sendDayChangesInOneCall(client, std::move(changes), std::move(send));
        co_return co_await std::move(sending);
    }
    // A class of more days goes in calls of the most the backend takes; a
    // failed call fails its own days.
    QList<DayChangeResult> results;
    for (qsizetype from = 0; from < changes.size(); from += kDaysPerCall) {
        const QList<DayChange> part = changes.mid(from, kDaysPerCall);
        std::exception_ptr failure;
        try {
            auto sending = sendDayChangesInOneCall(client, part, send);
            results << co_await std::move(sending);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            for (qsizetype k = 0; k < part.size(); ++k) {
                DayChangeResult failed;
                failed.failure = failure;
                results.append(std::move(failed));
            }
    }
    co_return results;
}

QCoro::Task<DayChangeAnswer> sendDayChange(platform::backend::BackendClient &client, DayChange change, DaySend send)
{
    auto sending = sendDayChanges(client, {std::move(change)}, std::move(send));
    const QList<DayChangeResult> results = co_await std::move(sending);
    if (results.first().failure)
        std::rethrow_exception(results.first().failure);
    co_return *results.first().answer;
}

} // namespace zumbel
