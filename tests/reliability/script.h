// A seeded script for the offline-write harness: user actions on one day of
// one class, with the faults to inject between and during them. The same seed
// always gives the same script.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace zumbel::reliability {

enum class Fault {
    NetDown, // the connection goes down (reported and real)
    NetUp,
    Unreachable, // the backend cannot be reached, without a report
    Reachable,
    Stall, // the next write hangs past the request timeout
    Cut, // the next write is applied, its answer cut off
    Refuse, // the next write is refused once
    BackendStop,
    BackendStart,
    KillIdle, // the writer is killed between two actions
    KillBeforeSend, // ... while its next write is on the way
    KillAfterApply, // ... after its next write was applied, before the answer
    ClockBack, // the writer's clock is set back an hour
    Filter, // from now on a filter on the way refuses every write carrying filterMarker()
};
constexpr int kFaultKinds = 14;

QString faultName(Fault fault);

struct Step {
    int index = 0;
    bool isFault = false;
    Fault fault = Fault::NetDown;
    // "do": save, edit (fields saved from an editor opened with no log),
    // present, absent, all-present (the class, with a "race": a present or
    // absent mark begun "first", before the run, or after it), add, delete,
    // incident, read (the day's logs as the list reads them); and, done by
    // another device straight on the backend:
    // other-delete (an entry), other-absence (a reason on the child's log),
    // other-nap (a nap's note), other-present (an arrival on the child's
    // log), other-arrival (the same, making the day when there is none,
    // while this device's marks of it may wait in its queue), other-mood (an
    // arrival mood on the child's log, making the day when there is none,
    // while this device's edit that chose one may wait in its queue),
    // other-fields (fields of the child's log), other-same (fields this
    // device's write just before changed, each to another value, making the
    // day when there is none, while that write may wait in its queue).
    // "child" and "others"
    // are indices into the day's children, "of" the step that added an entry.
    // "message": a message with "text" sent in the day's thread, for the
    // message begun at step "intent" (its own step, or an earlier one when
    // it is pressed again); a message begun anew with the text of the last
    // one is another message, created again with the same content.
    QJsonObject action;
};

constexpr int kChildren = 4;

QList<Step> makeScript(quint64 seed);
QString describe(const Step &step);

// The ids the writer makes in step `step`: the n-th id asked for in it.
QString stepId(const QString &schoolId, int step, int n);
// The id the message begun at step intent is created under.
QString messageId(const QString &schoolId, int intent);
// The id the thread begun at step intent is created under.
QString threadId(const QString &schoolId, int intent);

// The columns another device's step writes on the child's log (other-absence,
// other-present, other-arrival, other-mood, other-fields, other-same); none
// for other steps.
QJsonObject otherLogColumns(const QJsonObject &action);
// Whether that step makes the child's day when there is none (an upsert);
// the others change only a day that exists.
bool otherMakesDay(const QJsonObject &action);

// Severity that the backend's check refuses: a write refusable on purpose.
inline QString badSeverity()
{
    return QStringLiteral("catastrophic");
}

// What an incident's description carries for the filter (Fault::Filter) to
// refuse it: a write refusable on purpose too.
inline QString filterMarker()
{
    return QStringLiteral("[filtered]");
}

} // namespace zumbel::reliability
