#include "app/data/repositories/device_ids.h"

#include "app/core/sync/duplicate_id.h"
#include "app/data/repositories/query_rows.h"
#include "platform/backend/transient.h"
#include "platform/core/errors.h"
#include "platform/core/stored_with_earlier_values.h"
#include "platform/core/uuid.h"
#include "platform/core/write_refused.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <algorithm>

namespace zumbel {

namespace {

// The row under id, none when the backend has none; throws when it cannot be read.
QCoro::Task<std::optional<QJsonObject>> readOwnRow(platform::backend::BackendClient &client, QString table, QString id,
                                                   QString columns)
{
    auto read = fetchRows(client.from(table).select(columns).eq(QStringLiteral("id"), id).limit(1));
    const QJsonArray rows = co_await std::move(read);
    co_return rows.isEmpty() ? std::nullopt : std::optional(rows.first().toObject());
}

// An instant as the backend writes it back may carry another offset than the
// one sent: compared as the moment it names.
std::optional<QDateTime> instantOf(const QString &text)
{
    if (!text.contains(u'T'))
        return std::nullopt;
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    return moment.isValid() ? std::optional(moment.toUTC()) : std::nullopt;
}

// Whether the stored value is the value sent, as the backend writes it back.
bool sameValue(const QJsonValue &sent, const QJsonValue &stored)
{
    if (sent == stored)
        return true;
    if (sent.isDouble() && stored.isDouble())
        return sent.toDouble() == stored.toDouble();
    if (sent.isDouble() && stored.isString()) {
        bool number = false;
        const double value = stored.toString().toDouble(&number);
        return number && value == sent.toDouble();
    }
    if (sent.isString() && stored.isString()) {
        const auto a = instantOf(sent.toString());
        const auto b = instantOf(stored.toString());
        return a && b && *a == *b;
    }
    if (sent.isArray() && stored.isArray()) {
        const QJsonArray a = sent.toArray(), b = stored.toArray();
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!sameValue(a.at(i), b.at(i)))
                return false;
        return true;
    }
    return false;
}

// What a press brings a row stored by an earlier press to.
struct Changes {
    // The columns of row, but for "id" and perPress, whose stored value
    // differs and is still one an earlier press sent.
    QJsonObject columns;
    // A column whose stored value no earlier press sent (another device's)
    // was kept where this press sent a value of its own: not stored.
    bool editKept = false;
};

Changes changesOver(const QJsonObject &row, const QJsonObject &stored, const QStringList &perPress,
                    const QList<QJsonObject> &sentBefore)
{
    const auto sentIn = [](const QJsonObject &press, const QString &column, const QJsonValue &value) {
        const auto sent = press.constFind(column);
        return sent != press.constEnd() && sameValue(*sent, value);
    };
    const auto sentEarlier = [&](const QString &column, const QJsonValue &value) {
        return std::any_of(sentBefore.cbegin(), sentBefore.cend(),
                           [&](const QJsonObject &press) { return sentIn(press, column, value); });
    };
    // Every earlier press sent this value: the user never touched the field.
    // A press that sent another one may have stored nothing of it.
    const auto untouched = [&](const QString &column, const QJsonValue &value) {
        return !sentBefore.isEmpty() &&
            std::all_of(sentBefore.cbegin(), sentBefore.cend(),
                        [&](const QJsonObject &press) { return sentIn(press, column, value); });
    };
    Changes changes;
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (it.key() == QLatin1String("id") || perPress.contains(it.key()))
            continue;
        const auto found = stored.constFind(it.key());
        if (found == stored.constEnd() || sameValue(it.value(), *found))
            continue;
        if (sentEarlier(it.key(), *found))
            changes.columns.insert(it.key(), it.value());
        else if (!untouched(it.key(), it.value()))
            // Edited in the form as well, or pressed first by a run that is gone.
            changes.editKept = true;
    }
    return changes;
}

// The backend answered the update and would not make it: a row rule, a
// trigger, a check. Anything else leaves its outcome unknown.
bool surelyRefused(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const platform::core::WriteRefused &) {
        return true;
    } catch (const platform::core::BackendError &e) {
        return !e.code().isEmpty() && !platform::backend::isTransient(e);
    } catch (...) {
    }
    return false;
}

// The update goes only where each column it changes still holds the value
// read: another device's write since then makes it change no row. A list or
// an object (photo keys, a json column) has no filter that matches it
// exactly: such a column is updated whatever it holds.
platform::backend::QueryBuilder unchangedSince(platform::backend::QueryBuilder query, const QJsonObject &changes,
                                               const QJsonObject &stored)
{
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QJsonValue was = stored.value(it.key());
        if (was.isNull() || was.isBool())
            query.is(it.key(), was);
        else if (was.isString() || was.isDouble())
            query.eq(it.key(), was);
    }
    return query;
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
    // Stored as pressed: nothing to compare a later press with.
    if (!failure)
        sent_.remove(id);
    const bool stored = storedUnread_.remove(id);
    if (failure && (stored || platform::backend::mayHaveReached(failure)))
        unsettled_.insert(
            id, {kind, keyOf(content), QDateTime::currentDateTimeUtc().addSecs(kUnsettledSeconds), false, {}});
    else
        unsettled_.remove(id);
}

void DeviceIds::finishedSteps(const QString &id, const QString &kind, const QJsonObject &content,
                              std::exception_ptr failure, bool firstStored, const QString &doneBy)
{
    const bool stored = storedUnread_.remove(id);
    if (failure && (firstStored || stored || platform::backend::mayHaveReached(failure)))
        keepUnsettled(id, kind, content, doneBy);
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
                                              QJsonObject content, QString columns, QStringList perPress)
{
    QJsonObject key = content;
    for (const QString &column : std::as_const(perPress))
        key.remove(column);
    const QString id = idFor(createId, table, key);
    content.insert(QStringLiteral("id"), id);
    std::exception_ptr failure;
    try {
        auto insert = storeRow(client, table, content, columns, perPress);
        const OwnRow stored = co_await std::move(insert);
        if (stored.keptEarlier)
            std::rethrow_exception(stored.keptEarlier);
        finished(id, table, key, nullptr);
        co_return stored.row;
    } catch (...) {
        failure = std::current_exception();
    }
    finished(id, table, key, failure);
    std::rethrow_exception(failure);
}

QCoro::Task<OwnRow> DeviceIds::storeRow(platform::backend::BackendClient &client, QString table, QJsonObject row,
                                        QString columns, QStringList perPress)
{
    const QString id = row.value(QStringLiteral("id")).toString();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A create pressed last longer ago than it may be continued is settled.
    for (auto it = sent_.begin(); it != sent_.end();) {
        if (it->until >= now) {
            ++it;
            continue;
        }
        // A row of a create of several steps no finish names goes with it too.
        storedUnread_.remove(it.key());
        it = sent_.erase(it);
    }
    Sent &sent = sent_[id];
    const QList<QJsonObject> sentBefore = sent.presses;
    // Remembered before it goes: its answer may be lost after it was stored.
    sent.presses.append(row);
    sent.until = now.addSecs(kUnsettledSeconds);
    bool knownStored = false;
    std::exception_ptr failure;
    try {
        auto store = storeOwnRow(client, std::move(table), std::move(row), std::move(columns), std::move(perPress),
                                 sentBefore, &knownStored);
        OwnRow stored = co_await std::move(store);
        co_return stored;
    } catch (...) {
        failure = std::current_exception();
    }
    if (knownStored)
        storedUnread_.insert(id);
    std::rethrow_exception(failure);
}

QCoro::Task<OwnRow> storeOwnRow(platform::backend::BackendClient &client, QString table, QJsonObject row,
                                QString columns, QStringList perPress, QList<QJsonObject> sentBefore, bool *knownStored)
{
    std::exception_ptr failure;
    try {
        auto insert = client.from(table).insert(row).select(columns).single().execute();
        const QJsonValue stored = co_await std::move(insert);
        co_return OwnRow{stored.toObject(), nullptr};
    } catch (...) {
        failure = std::current_exception();
    }
    const bool duplicate = isDuplicateId(failure, table);
    if (duplicate && knownStored)
        *knownStored = true;
    if (!duplicate && !platform::backend::mayHaveReached(failure))
        std::rethrow_exception(failure);
    const QString id = row.value(QStringLiteral("id")).toString();
    std::optional<QJsonObject> stored;
    try {
        // Every column, to compare with what this press sent.
        auto read = readOwnRow(client, table, id, columns.trimmed().startsWith(u'*') ? columns : QStringLiteral("*"));
        stored = co_await std::move(read);
    } catch (...) {
        // Unreadable too: the outcome stays unknown. A row under its id is
        // stored, though: the read's failure tells why it cannot be shown.
        if (duplicate)
            throw;
        std::rethrow_exception(failure);
    }
    // None: under an id made here yet out of reach, or not landed yet (a
    // write that timed out may still be running).
    if (!stored)
        std::rethrow_exception(failure);
    // Stored by an earlier press: what the user changed since goes too.
    const Changes changes = changesOver(row, *stored, perPress, sentBefore);
    const auto keptEarlier = [&table](const QJsonObject &kept) {
        return std::make_exception_ptr(platform::core::StoredWithEarlierValues(table, kept));
    };
    if (changes.columns.isEmpty())
        co_return OwnRow{*stored, changes.editKept ? keptEarlier(*stored) : nullptr};
    std::exception_ptr refusal;
    try {
        auto update = changedRow(unchangedSince(client.from(table).update(changes.columns).eq(QStringLiteral("id"), id),
                                                changes.columns, *stored),
                                 columns);
        const QJsonObject updated = co_await std::move(update);
        co_return OwnRow{updated, changes.editKept ? keptEarlier(updated) : nullptr};
    } catch (...) {
        refusal = std::current_exception();
    }
    if (!surelyRefused(refusal))
        std::rethrow_exception(refusal);
    // Written by another device since the read, perhaps: shown as it is now.
    std::optional<QJsonObject> now;
    try {
        auto read = readOwnRow(client, table, id, columns);
        now = co_await std::move(read);
    } catch (...) {
    }
    co_return OwnRow{now.value_or(*stored), keptEarlier(now.value_or(*stored))};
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
