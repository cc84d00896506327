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
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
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
    // Sets the reason of the presence chosen (none chosen: nothing), sent
    // even where shown so (a blank reason): stored as any field, but never
    // where another device's presence is kept, as the arrival.
    void setAbsenceReason(const QJsonValue &reason, const QJsonValue &shown);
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

// Of the fields of a change (another device's values kept, or a write set
// aside), those a user chose and is told of: the arrival time is stamped,
// and a reason beside a presence goes with it, neither chosen.
QJsonObject dayChoices(QJsonObject fields);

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

// Runs one request (through whatever watches the connection) and answers
// its body.
using DayRequest = std::function<QCoro::Task<QJsonValue>()>;
using DaySend = std::function<QCoro::Task<QJsonValue>(DayRequest)>;

// What one change of a list came to: the day as stored, or the failure that
// reached it (a refusal of this change alone, or the whole call's).
struct DayChangeResult {
    std::optional<DayChangeAnswer> answer;
    std::exception_ptr failure;
};

// The changes decided and written by the backend in one request, each field
// stored where the stored value is still the one it was chosen over (or this
// device's own), else kept (a day without a row is made); an arrival stamped
// with a presence goes only with that presence. Answers each change in the
// order given. A failure of the call reaches the caller; after one that may
// have lost the answer of a call that landed, the days are read back, and
// each that holds its change's fields is answered as stored. More changes
// than one call takes (100) go in several calls, a failed one failing its
// own changes.
QCoro::Task<QList<DayChangeResult>> sendDayChanges(platform::backend::BackendClient &client, QList<DayChange> changes,
                                                   DaySend send);
// One change so: its refusal or the call's failure reaches the caller.
QCoro::Task<DayChangeAnswer> sendDayChange(platform::backend::BackendClient &client, DayChange change, DaySend send);

} // namespace zumbel
