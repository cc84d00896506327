// One write of a child's day: the fields this device changed, each with the
// value it was changed from (what this device showed when the choice was
// made). Every field is stored where the stored value is still that one, or
// already the new one; where another device stored something else since, its
// value is kept and answered. The same rule goes out at once and from the
// outbox.
#pragma once

#include "platform/backend/query_builder.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zumbel {

namespace platform::backend {
class BackendClient;
}

struct DayChange {
    // child_id, school_id, class_id, log_date.
    QJsonObject day;
    // Field -> the value chosen.
    QJsonObject to;
    // Field -> the value it was chosen over; null: none (a day without a log
    // holds none, and no presence).
    QJsonObject from;
    // Field -> the value this device last gave it (queued, being sent or
    // stored) where that is not the value shown: stored, it is this
    // device's own and the field goes over it as over the value shown.
    QJsonObject own;

    QString childId() const;
    QString logDate() const;
    // Sets one field: to value, from what was shown; a field shown as it is
    // chosen changes nothing and is left out.
    void set(const QString &field, const QJsonValue &value, const QJsonValue &shown);
    bool isEmpty() const { return to.isEmpty(); }

    // As queued: the day, the fields chosen, "from", and "own" when there is one.
    QJsonObject payload() const;
    // None for a payload of another form (a whole mark queued by an earlier
    // version).
    static std::optional<DayChange> fromPayload(const QJsonObject &payload);
    // The fields a queued payload of either form lays on the day.
    static QJsonObject fieldsOf(QJsonObject payload);
    // A day only this device holds, never queued (a write cut short, or one
    // stored whose answer could not be read): its fields, each chosen over
    // no log.
    static DayChange ofUnsentDay(const QJsonObject &payload);
};

// Of the fields another device's values kept, those a user chose and is told
// of: the arrival time is stamped, not chosen.
QJsonObject keptChoices(QJsonObject kept);

// The day's identity columns.
const QStringList &dayIdentityKeys();

// Whether two values of a field are the same as the day holds them: a blank
// text is none, counters and sunscreen read none as 0 and false, and times
// are compared as instants.
bool sameDayValue(const QString &field, const QJsonValue &a, const QJsonValue &b);

struct DayChangeAnswer {
    // The day as stored after the change, with the columns asked for; none
    // when the write was stored but the day could not be read.
    std::optional<QJsonObject> row;
    // Field -> the value another device stored, which stays.
    QJsonObject kept;
};

// Sends one request and answers its body.
using DaySend = std::function<QCoro::Task<QJsonValue>(platform::backend::QueryBuilder)>;

// Reads the day, then writes the fields whose stored value is still the one
// they were chosen over (or this device's own), on that condition (a day without a row is made,
// unless another device makes it first); a day changed between the read and
// the write is read again. An arrival stamped with a presence goes only with
// that presence. Failures of send reach the caller; after one that
// may have lost the answer of a write that landed, the day is read back and,
// holding the fields written, answered as stored.
QCoro::Task<DayChangeAnswer> sendDayChange(platform::backend::BackendClient &client, DayChange change, QString columns,
                                           DaySend send);

} // namespace zumbel
