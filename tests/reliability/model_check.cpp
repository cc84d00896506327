/*
 * Judges a finished run by replaying its script and journal against a model and comparing the
 * outcome with the rows read from the backend; differences become texts in a list of faults.
 * readBackend() collects the rows, and checkRun() calls the checks in an order that matters:
 * checkLogs() fills the log ids checkEntries() needs, and checkIncidents() fills the set that
 * excuses operations left in the outbox. A child's day is modelled as a list of possible states,
 * because a queued or interrupted change may have landed at more than one moment. The other
 * records are matched by id.
 */
#include "tests/reliability/model_check.h"

#include "app/core/sync/day_change.h"
#include "app/data/models/daily_log_enums.h"
#include "app/data/repositories/device_ids.h"
#include "tests/app/support/staff_school.h"

#include <QDateTime>
#include <QJsonDocument>
#include <algorithm>
#include <functional>

namespace zumbel::reliability {

namespace {

const QString kEntryKinds[3] = {QStringLiteral("milk"), QStringLiteral("nappy"), QStringLiteral("sleep")};

QString tableOf(const QString &kind)
{
    return kind + QStringLiteral("_entries");
}

// A child's day on the backend as far as the checks follow it: whether its
// row exists, and the columns written.
struct DayState {
    bool exists = false;
    // Columns nobody has written are absent here, and fieldOf() fills in their default; a column
    // written as null is present and counts as null.
    QJsonObject row;
    // The numbers are changeKey() values, and the hash of changes built in checkLogs() turns them
    // back into changes.
    QList<int> queue; // steps of this device's changes waiting in its outbox, in order

    // Two states count as the same when this text is equal. The queue belongs in it because equal
    // rows with different waiting changes can still end apart. A day with a row, marked present,
    // and the keys 20 and 36 waiting reads +{"is_present":true}|20,36.
    QString key() const
    {
        QStringList steps;
        for (const int step : queue)
            steps << QString::number(step);
        return (exists ? QStringLiteral("+") : QStringLiteral("-")) +
            QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)) + u'|' + steps.join(u',');
    }
};

// What a field of a day without a row, or of a row made without it, holds.
QJsonValue columnDefault(const QString &field, bool made)
{
    // Without a row the presence is unknown (null); a row made without naming it holds true.
    if (field == QLatin1String("is_present"))
        return made ? QJsonValue(true) : QJsonValue();
    // Asks sameDayValue() what an unset value equals for this field: 0 if null and 0 count as the
    // same, else false if null and false do, else null.
    return sameDayValue(field, QJsonValue(), QJsonValue(0))    ? QJsonValue(0)
        : sameDayValue(field, QJsonValue(), QJsonValue(false)) ? QJsonValue(false)
                                                               : QJsonValue();
}

// "All present" stamps its arrivals when it runs, a moment after the
// harness journaled the run: such an arrival is known only about.
const QString kAbout = QStringLiteral("~");

QJsonValue aboutNow(const QJsonValue &stamp)
{
    return stamp.isString() ? QJsonValue(kAbout + stamp.toString()) : stamp;
}

// Compares as sameDayValue() does, except for an arrival_time where either side carries the mark:
// there up to 30 seconds of difference pass, in either direction. A marked 08:00:00 equals
// 08:00:30 but not 08:00:31. If either side is no valid time, such as null, the two differ.
bool sameValue(const QString &field, const QJsonValue &a, const QJsonValue &b)
{
    const bool about = a.toString().startsWith(kAbout) || b.toString().startsWith(kAbout);
    if (field != QLatin1String("arrival_time") || !about)
        return sameDayValue(field, a, b);
    const auto when = [](const QJsonValue &v) {
        QString text = v.toString();
        if (text.startsWith(kAbout))
            text.remove(0, kAbout.size());
        return QDateTime::fromString(text, Qt::ISODateWithMs);
    };
    const QDateTime x = when(a), y = when(b);
    return x.isValid() && y.isValid() && qAbs(x.msecsTo(y)) <= 30000;
}

QJsonValue fieldOf(const DayState &state, const QString &field)
{
    if (state.row.contains(field))
        return state.row.value(field);
    return columnDefault(field, state.exists);
}

// This device's change landing: each field where the stored value is still
// the one it was changed from, or this device's own last value, or already
// the new one; a day without a row is made (not marked unless the change
// marks it).
void land(DayState &state, const DayChange &change)
{
    // Gathered first and written below, so each field is compared with the day as it was before
    // this change, and a change that lays nothing makes no row.
    QJsonObject laid;
    // Turns true when the day holds a presence that is neither what the change started from, nor
    // this device's own, nor the new one.
    bool presenceKept = false;
    for (auto it = change.to.constBegin(); it != change.to.constEnd(); ++it) {
        // For a field changed from A to B: a stored A takes B, and a stored C keeps C unless C is
        // this device's own last value.
        const QJsonValue now = fieldOf(state, it.key());
        const bool own = change.own.contains(it.key()) && sameValue(it.key(), now, change.own.value(it.key()));
        if (own || sameValue(it.key(), now, change.from.value(it.key())))
            laid.insert(it.key(), it.value());
        else if (it.key() == QLatin1String("is_present") && !sameValue(it.key(), now, it.value()))
            presenceKept = true;
    }
    // An arrival stamped with a presence goes only with it.
    if (presenceKept)
        laid.remove("arrival_time");
    if (!state.exists) {
        if (laid.isEmpty())
            return;
        state.exists = true;
        // Written out as null because fieldOf() would give a row without this column the default
        // true. The loop below overwrites it if the change sets the presence.
        state.row.insert("is_present", QJsonValue());
    }
    for (auto it = laid.constBegin(); it != laid.constEnd(); ++it)
        state.row.insert(it.key(), it.value());
}

// Another device's write: an upsert makes the day (the presence taking the
// column's default), a patch only changes one that exists.
void other(DayState &state, const QJsonObject &columns, bool makes)
{
    if (!state.exists) {
        if (!makes)
            return;
        state.exists = true;
    }
    for (auto it = columns.constBegin(); it != columns.constEnd(); ++it)
        state.row.insert(it.key(), it.value());
}

// Every state reached by landing some first part of the queue.
QList<DayState> drains(const DayState &state, const QHash<int, DayChange> &changes)
{
    // The first state is the one given and the last has an empty queue, which callers rely on when
    // they take last(). A queue of 20, 36 gives three states: both waiting, 36 waiting, none
    // waiting.
    QList<DayState> out{state};
    DayState next = state;
    while (!next.queue.isEmpty()) {
        land(next, changes.value(next.queue.takeFirst()));
        out << next;
    }
    return out;
}

// Keeps the first of equal states. Interrupted steps multiply the states, so without this the list
// would grow with each of them even where the outcomes agree.
QList<DayState> distinct(const QList<DayState> &states)
{
    QList<DayState> out;
    QSet<QString> seen;
    for (const DayState &state : states)
        if (!seen.contains(state.key())) {
            seen.insert(state.key());
            out << state;
        }
    return out;
}

// Whether the backend's row is the state, on the fields any write of the run touched.
bool holds(const QJsonObject &row, const DayState &state, const QStringList &fields)
{
    // An empty row stands for no row at all; it and the state must agree on that before fields are
    // compared.
    if (row.isEmpty() != !state.exists)
        return false;
    for (const QString &field : fields)
        if (!sameValue(field, row.value(field), fieldOf(state, field)))
            return false;
    return true;
}

// What became of a step: the first three come from its result in the journal, Interrupted from the
// run's list of steps cut short, and Missing is neither, which checkRun() reports as a fault of
// its own.
enum class Status { Done, Refused, Skipped, Interrupted, Missing };

Status statusOf(const RunRecord &run, int step)
{
    // A step's change is journaled before it goes: without a result line it
    // was cut short.
    if (run.journal.contains(step) && run.journal.value(step).contains("result")) {
        // A result other than done and skipped counts as refused, whatever its text. The list of
        // interrupted steps is consulted only when there is no result.
        const QString result = run.journal.value(step).value("result").toString();
        return result == QLatin1String("done")   ? Status::Done
            : result == QLatin1String("skipped") ? Status::Skipped
                                                 : Status::Refused;
    }
    return run.interrupted.contains(step) ? Status::Interrupted : Status::Missing;
}

QString compact(const QJsonValue &value)
{
    return value.isObject() ? QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact))
                            : value.toVariant().toString();
}

// Which entries must be on the backend, which may be, and which must not.
struct Expect {
    QHash<QString, int> required; // id -> step that added it
    QSet<QString> optional;
    QSet<QString> forbidden;
};

// The key of a step's n-th change of a day: "All present" and the mark
// racing it are changes of one step.
int changeKey(int step, int n)
{
    // Step 5 owns the keys 20 to 23. In allPresent() 0 is the run's change, 1 the racing mark, 2
    // the mark read from race_alone and 3 the run's change read from raced_run; a plain change
    // uses 0. An n of 4 would collide with step 6.
    return step * 4 + n;
}

using Apply = std::function<void(const QList<std::pair<int, DayChange>> &, Status, bool)>;

// "All present" on child c's day, and the mark of her racing it: begun first,
// the mark goes before the run (which passes her by unless the mark was
// refused); begun after, it goes after the run's write of her day, starting
// from what the run wrote unless the run's write was refused.
void allPresent(const RunRecord &run, const Step &step, int c, const Apply &apply)
{
    const QJsonObject line = run.journal.value(step.index);
    const auto changeAt = [&](const QJsonValue &payload) { return DayChange::fromPayload(payload.toObject()); };
    // Only the run's arrivals are marked as approximate; the racing mark is read by changeAt() and
    // compared exactly.
    const auto runAt = [&](const QJsonValue &payload) {
        std::optional<DayChange> change = changeAt(payload);
        if (change && change->to.contains(QStringLiteral("arrival_time")))
            change->to.insert(QStringLiteral("arrival_time"),
                              aboutNow(change->to.value(QStringLiteral("arrival_time"))));
        return change;
    };
    const Status status = statusOf(run, step.index);
    const QJsonObject marked = line.value("marked").toObject().value(QString::number(c)).toObject();
    // The step may be done as a whole while the write of this child was refused.
    const Status runStatus = status == Status::Done && marked.value("refused").toBool() ? Status::Refused : status;
    const std::optional<DayChange> runChange = runAt(line.value("changes").toObject().value(QString::number(c)));
    const QJsonObject race = step.action.value("race").toObject();
    const std::optional<DayChange> raceChange = changeAt(line.value("race"));
    // Without a race on this child the run is her one change here. If the journal has no change
    // for her either, the day is left as it was.
    if (race.isEmpty() || race.value("child").toInt() != c || !raceChange) {
        if (runChange)
            apply({{changeKey(step.index, 0), *runChange}}, runStatus, marked.value("queued").toBool());
        return;
    }
    const QString raceResult = line.value("race_result").toString();
    // Without a result of its own the mark shares the step's status, so if the step was cut short
    // the mark counts as cut short too.
    const Status raceStatus = raceResult == QLatin1String("done") ? Status::Done
        : raceResult == QLatin1String("refused")                  ? Status::Refused
                                                                  : status;
    const bool raceQueued = line.value("race_queued").toBool();
    // Either may have waited for the other's queued write: taken as queued.
    const bool queued = marked.value("queued").toBool() || raceQueued;
    // The order of the two apply() calls is the order in which the changes reach the day, and the
    // second starts from the states the first left.
    if (race.value("first").toBool()) {
        apply({{changeKey(step.index, 1), *raceChange}}, raceStatus, raceQueued);
        const std::optional<DayChange> passed = runAt(line.value("raced_run"));
        // The mark was refused, so the run did not pass her by: raced_run holds what it wrote for
        // her then.
        if (raceStatus == Status::Refused && passed)
            apply({{changeKey(step.index, 3), *passed}}, runStatus, queued);
        else if (runChange)
            apply({{changeKey(step.index, 0), *runChange}}, runStatus, queued);
        return;
    }
    if (runChange)
        apply({{changeKey(step.index, 0), *runChange}}, runStatus, queued);
    // Both starting points of the mark go in as alternatives of one change, and apply() branches
    // on each; a row that fits either is accepted.
    QList<std::pair<int, DayChange>> forms{{changeKey(step.index, 1), *raceChange}};
    if (const std::optional<DayChange> alone = changeAt(line.value("race_alone")))
        forms.append({changeKey(step.index, 2), *alone});
    apply(forms, raceStatus, queued);
}

// Walks the script once for each child and carries along the states her day may be in. At the end
// the row has to match one of them with its queue drained. Also fills logIds, from child id to log
// id, for checkEntries().
void checkLogs(const RunRecord &run, const BackendState &backend, QStringList &faults, QHash<QString, QString> &logIds)
{
    for (const QJsonValue &value : backend.logs) {
        const QJsonObject row = value.toObject();
        const QString child = row.value("child_id").toString();
        // A second row is reported, and its id replaces the first in logIds. The comparison
        // further down likewise takes the child's last row.
        if (logIds.contains(child))
            faults << QStringLiteral("daily log of child %1 doubled").arg(run.children.indexOf(child));
        logIds.insert(child, row.value("id").toString());
    }
    for (int c = 0; c < run.children.size(); ++c) {
        const QString childId = run.children.at(c);
        QHash<int, DayChange> changes;
        // The presence is compared even when no step wrote it; other columns join the list once a
        // change names them.
        QStringList fields{QStringLiteral("is_present")};
        // States the day may be in after each step, this device's waiting
        // changes landing at any moment in queue order.
        QList<DayState> states{DayState()};
        // One of this device's changes of the day, in one of its alternative
        // forms (each under its own key): landed at once, queued, or, cut
        // short, any of these; refused or never made, nothing.
        const auto apply = [&](const QList<std::pair<int, DayChange>> &alternatives, Status status, bool queued) {
            // Recorded whatever the status, so a column of a refused change is compared too and
            // must have kept its earlier value.
            for (const auto &[key, change] : alternatives) {
                changes.insert(key, change);
                for (auto it = change.to.constBegin(); it != change.to.constEnd(); ++it)
                    if (!fields.contains(it.key()))
                        fields << it.key();
            }
            // The alternatives must hold at least one form: with none, next would stay empty and
            // no row could match.
            QList<DayState> next;
            for (const DayState &before : states)
                for (const auto &[key, change] : alternatives) {
                    if (status == Status::Done && !queued) {
                        // Sent at once: nothing of the day waited before it.
                        DayState state = drains(before, changes).last();
                        land(state, change);
                        next << state;
                    } else if (status == Status::Done) {
                        DayState state = before;
                        state.queue << key;
                        next << state;
                    } else if (status == Status::Interrupted) {
                        // Three outcomes: the change never left, it waits in the queue, or it
                        // landed after some first part of the queue had. With two keys waiting
                        // that is 1 + 1 + 3 = 5 states for each form.
                        next << before;
                        DayState waiting = before;
                        waiting.queue << key;
                        next << waiting;
                        for (DayState state : drains(before, changes)) {
                            land(state, change);
                            next << state;
                        }
                    } else {
                        next << before;
                    }
                }
            states = distinct(next);
        };
        for (const Step &step : run.script) {
            if (step.isFault)
                continue;
            const QString kind = step.action.value("do").toString();
            const QJsonObject line = run.journal.value(step.index);
            if (kind == QLatin1String("all-present")) {
                allPresent(run, step, c, apply);
                continue;
            }
            // A step without a child gives -1 and so belongs to no day.
            if (step.action.value("child").toInt(-1) != c)
                continue;
            QList<DayState> next;
            if (kind.startsWith(QLatin1String("other-"))) {
                const QJsonObject columns = otherLogColumns(step.action);
                // Actions of the other device that touch no column of the log, or whose journal
                // line does not say stored, leave the states alone.
                if (columns.isEmpty() || !line.value("stored").toBool())
                    continue;
                for (auto it = columns.constBegin(); it != columns.constEnd(); ++it)
                    if (!fields.contains(it.key()))
                        fields << it.key();
                const bool makes = otherMakesDay(step.action);
                // This device's waiting changes may land before or after the other's write, so it
                // is tried after each first part of the queue; the keys still waiting land on top
                // of it later.
                for (const DayState &before : states)
                    for (DayState state : drains(before, changes)) {
                        other(state, columns, makes);
                        next << state;
                    }
                states = distinct(next);
                continue;
            }
            const std::optional<DayChange> change = DayChange::fromPayload(line.value("change").toObject());
            if (!change)
                continue;
            apply({{changeKey(step.index, 0), *change}}, statusOf(run, step.index), line.value("queued").toBool());
        }
        QJsonObject row;
        for (const QJsonValue &value : backend.logs)
            if (value.toObject().value("child_id").toString() == childId)
                row = value.toObject();
        bool matched = false;
        QStringList candidates;
        for (const DayState &state : states) {
            // The model takes the queue as fully sent by the end of the run; checkRun() looks
            // separately at what the outbox still holds.
            const DayState end = drains(state, changes).last();
            QJsonObject shown;
            for (const QString &field : fields)
                shown.insert(field, fieldOf(end, field));
            candidates << (end.exists ? compact(shown) : QStringLiteral("no row"));
            matched = matched || holds(row, end, fields);
        }
        candidates.removeDuplicates();
        if (!matched)
            faults << QStringLiteral("daily log of child %1 is %2, expected one of: %3")
                          .arg(c)
                          .arg(row.isEmpty() ? QStringLiteral("missing") : compact(row), candidates.join(" | "));
    }
}

// Works out for each kind what its adds and deletes must have left, then compares both ways: rows
// that should not be there or hold the wrong data, and required entries without a row. An id comes
// from the school and the number of the adding step, so later steps refer to an entry by that
// number.
void checkEntries(const RunRecord &run, const BackendState &backend, const QHash<QString, QString> &logIds,
                  QStringList &faults)
{
    for (const QString &kind : kEntryKinds) {
        Expect expect;
        QHash<QString, int> childOf;
        QHash<QString, QString> edited; // nap id -> the note another device gave it last
        for (const Step &step : run.script) {
            if (step.isFault || step.action.value("kind") != kind)
                continue;
            const Status status = statusOf(run, step.index);
            if (step.action.value("do") == QLatin1String("add")) {
                const QString id = stepId(run.schoolId, step.index, 0);
                childOf.insert(id, step.action.value("child").toInt());
                if (status == Status::Done)
                    expect.required.insert(id, step.index);
                else if (status == Status::Interrupted)
                    expect.optional.insert(id);
                else
                    expect.forbidden.insert(id);
            } else if (step.action.value("do") == QLatin1String("other-nap")) {
                if (run.journal.value(step.index).value("stored").toBool())
                    edited.insert(stepId(run.schoolId, step.action.value("of").toInt(), 0),
                                  step.action.value("notes").toString());
            } else if (step.action.value("do") == QLatin1String("delete") ||
                       step.action.value("do") == QLatin1String("other-delete")) {
                const QString id = stepId(run.schoolId, step.action.value("of").toInt(), 0);
                const bool deleted = step.action.value("do") == QLatin1String("delete")
                    ? status == Status::Done
                    : run.journal.value(step.index).value("stored").toBool();
                // An add that was itself interrupted leaves the optional set here, so it may not
                // show up after a delete that went through.
                if (deleted) {
                    expect.required.remove(id);
                    expect.optional.remove(id);
                    expect.forbidden.insert(id);
                } else if (status == Status::Interrupted && expect.required.remove(id)) {
                    // Reached when the id was required until now: the delete cut short may or may
                    // not have gone through. An id already optional or forbidden stays where it
                    // is.
                    expect.optional.insert(id);
                }
            }
        }
        QSet<QString> seen;
        for (const QJsonValue &value : backend.entries.value(kind)) {
            const QJsonObject row = value.toObject();
            const QString id = row.value("id").toString();
            if (seen.contains(id))
                faults << QStringLiteral("%1 entry %2 doubled").arg(kind, id);
            seen.insert(id);
            if (!expect.required.contains(id) && !expect.optional.contains(id)) {
                faults << QStringLiteral("%1 entry %2 is on the backend but %3")
                              .arg(kind, id,
                                   expect.forbidden.contains(id) ? QStringLiteral("was refused or deleted")
                                                                 : QStringLiteral("no action made it"));
                continue;
            }
            if (edited.contains(id) && row.value("notes").toString() != edited.value(id))
                faults << QStringLiteral("%1 entry %2 lost the note another device gave it: %3")
                              .arg(kind, id, compact(row.value("notes")));
            const QString child = run.children.value(childOf.value(id));
            if (row.value("child_id").toString() != child)
                faults << QStringLiteral("%1 entry %2 belongs to another child").arg(kind, id);
            // The entry has to hang on the log found by checkLogs(); a child without a log gives
            // an empty id here, which a filled daily_log_id does not match.
            if (row.value("daily_log_id").toString() != logIds.value(child))
                faults << QStringLiteral("%1 entry %2 hangs on log %3, not the child's log %4")
                              .arg(kind, id, row.value("daily_log_id").toString(), logIds.value(child));
        }
        for (auto it = expect.required.begin(); it != expect.required.end(); ++it)
            if (!seen.contains(it.key()))
                faults << QStringLiteral("%1 entry of step %2 (%3) was told done but is lost")
                              .arg(kind)
                              .arg(it.value())
                              .arg(it.key());
    }
}

// Compares incidents and their involved children with the script, in both directions. Ids of
// incidents told done that count as bad go into refusable, so checkRun() can accept them when set
// aside in the outbox.
void checkIncidents(const RunRecord &run, const BackendState &backend, QStringList &faults, QSet<QString> &refusable)
{
    QHash<QString, QJsonObject> stored;
    for (const QJsonValue &value : backend.incidents) {
        const QJsonObject row = value.toObject();
        if (stored.contains(row.value("id").toString()))
            faults << QStringLiteral("incident %1 doubled").arg(row.value("id").toString());
        stored.insert(row.value("id").toString(), row);
    }
    QHash<QString, int> involvedCount; // "incident/child"
    QHash<QString, QSet<QString>> involvedOf;
    for (const QJsonValue &value : backend.incidentChildren) {
        const QJsonObject row = value.toObject();
        const QString incident = row.value("incident_id").toString();
        const QString key = incident + u'/' + row.value("child_id").toString();
        // Testing for exactly 2 reports a pair once, however many copies there are.
        if (++involvedCount[key] == 2)
            faults << QStringLiteral("involved child %1 of incident %2 doubled")
                          .arg(run.children.indexOf(row.value("child_id").toString()))
                          .arg(incident);
        involvedOf[incident].insert(row.value("child_id").toString());
    }

    QSet<QString> known;
    for (const Step &step : run.script) {
        if (step.isFault || step.action.value("do") != QLatin1String("incident"))
            continue;
        const Status status = statusOf(run, step.index);
        const QString id = stepId(run.schoolId, step.index, 0);
        known.insert(id);
        // Bad means it must not be stored: the severity is badSeverity() or the description
        // carries filterMarker().
        const bool bad = step.action.value("severity").toString() == badSeverity() ||
            step.action.value("description").toString().contains(filterMarker());
        const QJsonObject line = run.journal.value(step.index);
        QSet<QString> others;
        for (const QJsonValue &other : step.action.value("others").toArray())
            others.insert(run.children.value(other.toInt()));
        QSet<QString> involved = involvedOf.value(id);
        const bool present = stored.contains(id);
        if (status == Status::Done && bad)
            refusable.insert(id);
        // An interrupted step with a good incident passes this test, as its row may be on the
        // backend or not.
        if (present && (bad || status == Status::Refused || status == Status::Missing)) {
            faults << QStringLiteral("incident of step %1 is on the backend but was %2")
                          .arg(step.index)
                          .arg(bad ? QStringLiteral("refusable") : QStringLiteral("refused"));
            continue;
        }
        if (status == Status::Done && !bad) {
            if (!present) {
                faults << QStringLiteral("incident of step %1 (%2) was told done but is lost").arg(step.index).arg(id);
                continue;
            }
            const QJsonObject row = stored.value(id);
            if (row.value("child_id").toString() != run.children.value(step.action.value("child").toInt()) ||
                row.value("severity") != step.action.value("severity") ||
                row.value("description") != step.action.value("description"))
                faults << QStringLiteral("incident of step %1 differs: %2").arg(step.index).arg(compact(row));
            // The involved children have a result of their own beside the incident's: done asks
            // for exactly the named ones, and any other result asks for none at all.
            const QString children = line.value("children").toString();
            if (children == QLatin1String("done") && involved != others)
                faults << QStringLiteral("incident of step %1 has %2 of its %3 involved children")
                              .arg(step.index)
                              .arg(involved.size())
                              .arg(others.size());
            if (children != QLatin1String("done") && !involved.isEmpty())
                faults << QStringLiteral("incident of step %1 has involved children that were refused").arg(step.index);
        }
        // Runs for interrupted steps as well: some of the named children may be there, but no
        // others.
        if (!QSet<QString>(involved).subtract(others).isEmpty())
            faults << QStringLiteral("incident of step %1 has children it never named").arg(step.index);
    }
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (!known.contains(it.key()))
            faults << QStringLiteral("incident %1 made by no action").arg(it.key());
}

// A read between writes shows no entry deleted before it, here or on
// another device.
void checkReads(const RunRecord &run, QStringList &faults)
{
    // Both maps fill as the script is walked, so a read is held against deletes before it and
    // never against later ones. With a delete done at step 4, a read at step 3 may show the entry
    // and one at step 7 may not.
    QHash<QString, int> deletedAt; // id -> step, by this device
    QHash<QString, int> deletedElsewhere; // id -> step, by the other device
    for (const Step &step : run.script) {
        if (step.isFault)
            continue;
        const QString kind = step.action.value("do").toString();
        const QJsonObject line = run.journal.value(step.index);
        const QString of = stepId(run.schoolId, step.action.value("of").toInt(), 0);
        if (kind == QLatin1String("delete") && statusOf(run, step.index) == Status::Done)
            deletedAt.insert(of, step.index);
        if (kind == QLatin1String("other-delete") && line.value("stored").toBool())
            deletedElsewhere.insert(of, step.index);
        if (kind != QLatin1String("read") || statusOf(run, step.index) != Status::Done)
            continue;
        // A read made offline can't know what the other device deleted, so those deletes count for
        // online reads alone.
        const bool online = !run.offlineReads.contains(step.index);
        for (const QJsonValue &value : line.value("entries").toArray()) {
            const QString id = value.toString();
            const int at = deletedAt.value(id, online ? deletedElsewhere.value(id, -1) : -1);
            if (at >= 0)
                faults << QStringLiteral("the read of step %1 shows entry %2, deleted at step %3")
                              .arg(step.index)
                              .arg(id)
                              .arg(at);
        }
    }
}

} // namespace

namespace {

// Messages counted by intent: each message begun is one message at most,
// under its own id, with its text; pressed again, it is the same message. A
// message begun anew with the same text while an earlier one's outcome is not
// known may continue that one, but never one already told sent.
void checkMessages(const RunRecord &run, const BackendState &backend, QStringList &faults)
{
    QHash<QString, QString> textOf; // by the intent's id
    QHash<QString, int> sentBy; // the intent first told sent under an id
    for (const Step &step : run.script) {
        if (step.isFault || step.action.value("do") != QLatin1String("message"))
            continue;
        const int intent = step.action.value("intent").toInt();
        const QString text = step.action.value("text").toString();
        textOf.insert(messageId(run.schoolId, intent), text);
        const QJsonObject line = run.journal.value(step.index);
        if (line.value("result") != QLatin1String("done"))
            continue;
        // The id the journal gives, which may be an earlier intent's when this one continued it.
        const QString id = line.value("id").toString();
        const auto found = std::find_if(backend.messages.cbegin(), backend.messages.cend(),
                                        [&id](const QJsonValue &row) { return row["id"].toString() == id; });
        if (found == backend.messages.cend() || (*found).toObject().value("body").toString() != text)
            faults << QStringLiteral("step %1: message told sent is not stored with its text").arg(step.index);
        // If intent 1 was told sent under an id and intent 3 is then told sent under the same one,
        // two messages were promised and one is stored. The same intent pressed again is accepted.
        const auto earlier = sentBy.constFind(id);
        if (earlier != sentBy.cend() && *earlier != intent)
            faults << QStringLiteral("step %1: message merged into the one begun at step %2")
                          .arg(step.index)
                          .arg(*earlier);
        if (earlier == sentBy.cend())
            sentBy.insert(id, intent);
    }
    for (const QJsonValue &row : backend.messages) {
        const auto text = textOf.constFind(row["id"].toString());
        if (text == textOf.cend())
            faults << QStringLiteral("message of no intent: %1").arg(compact(row.toObject()));
        else if (*text != row["body"].toString())
            faults << QStringLiteral("message stored with another's text: %1").arg(compact(row.toObject()));
    }
}

// Threads counted by intent: one thread at most under its id, whole (its
// first message and its sender taking part) once a press was told done, with
// the subject of the last press told done, or of a later one whose outcome
// is not known: an edit between presses is stored.
void checkThreads(const RunRecord &run, const BackendState &backend, QStringList &faults)
{
    struct Press {
        int step;
        QString subject;
        Status status;
    };
    QHash<QString, QList<Press>> presses; // by the intent's id
    QHash<QString, QString> bodyOf;
    for (const Step &step : run.script) {
        if (step.isFault || step.action.value("do") != QLatin1String("thread"))
            continue;
        const QString id = threadId(run.schoolId, step.action.value("intent").toInt());
        presses[id].append({step.index, step.action.value("subject").toString(), statusOf(run, step.index)});
        bodyOf.insert(id, step.action.value("body").toString());
    }
    QHash<QString, QJsonObject> stored;
    for (const QJsonValue &value : backend.threads) {
        const QJsonObject row = value.toObject();
        stored.insert(row.value("id").toString(), row);
        if (!presses.contains(row.value("id").toString()))
            faults << QStringLiteral("thread of no intent: %1").arg(compact(row));
    }
    for (auto it = presses.cbegin(); it != presses.cend(); ++it) {
        const QList<Press> &made = it.value();
        // Stays -1 when no press was told done; then the thread may be missing or incomplete.
        qsizetype lastDone = -1;
        for (qsizetype i = 0; i < made.size(); ++i)
            if (made[i].status == Status::Done)
                lastDone = i;
        const int first = made.first().step;
        const auto row = stored.constFind(it.key());
        if (row == stored.cend()) {
            if (lastDone >= 0)
                faults << QStringLiteral("thread begun at step %1 was told sent but is lost").arg(first);
            continue;
        }
        QStringList allowed;
        // Presses before the last done one no longer count, as it settled the subject. With the
        // presses A done, B interrupted, C done, D refused, lastDone is 2 and the subjects C and D
        // are allowed. With none done, the subject of every press is.
        for (qsizetype i = std::max<qsizetype>(lastDone, 0); i < made.size(); ++i)
            if (i == lastDone || made[i].status != Status::Done)
                allowed << made[i].subject;
        const QString subject = row->value("subject").toString();
        if (!allowed.contains(subject))
            faults << QStringLiteral("thread begun at step %1 has the subject \"%2\", expected one of: %3")
                          .arg(first)
                          .arg(subject, allowed.join(" | "));
        const QJsonArray messages = backend.threadMessages.value(it.key());
        // The first message's id is derived from the thread's, so a message under another id, or
        // with another text, is reported even when the thread was never told done.
        const QString firstMessage = partId(it.key(), QStringLiteral("messages"));
        for (const QJsonValue &message : messages)
            if (message["id"].toString() != firstMessage || message["body"].toString() != bodyOf.value(it.key()))
                faults << QStringLiteral("thread begun at step %1 holds another message: %2")
                              .arg(first)
                              .arg(compact(message.toObject()));
        // Not asked of a thread without a done press, which may have been cut short between its
        // parts.
        if (lastDone >= 0 && (messages.size() != 1 || backend.threadParticipants.value(it.key()) < 1))
            faults << QStringLiteral("thread begun at step %1 was told sent but has %2 messages and %3 participants")
                          .arg(first)
                          .arg(messages.size())
                          .arg(backend.threadParticipants.value(it.key()));
    }
}

} // namespace

BackendState readBackend(const QString &schoolId, const QStringList &children, const QString &threadId)
{
    BackendState state;
    const QString inChildren = QStringLiteral("in.(") + children.join(',') + u')';
    state.logs = test::serviceSelect(QStringLiteral("daily_logs?school_id=eq.") + schoolId);
    for (const QString &kind : kEntryKinds)
        state.entries.insert(kind, test::serviceSelect(tableOf(kind) + QStringLiteral("?child_id=") + inChildren));
    state.incidents = test::serviceSelect(QStringLiteral("incidents?school_id=eq.") + schoolId);
    state.incidentChildren = test::serviceSelect(QStringLiteral("incident_children?child_id=") + inChildren);
    state.messages = test::serviceSelect(QStringLiteral("messages?thread_id=eq.") + threadId);
    // The thread given by threadId holds the single messages read above. It is left out here,
    // since checkThreads() would report it as a thread of no intent.
    state.threads = test::serviceSelect(
        QStringLiteral("message_threads?school_id=eq.%1&id=neq.%2").arg(schoolId, threadId));
    for (const QJsonValue &thread : std::as_const(state.threads)) {
        const QString id = thread["id"].toString();
        state.threadMessages.insert(id, test::serviceSelect(QStringLiteral("messages?thread_id=eq.") + id));
        state.threadParticipants.insert(
            id, int(test::serviceSelect(QStringLiteral("message_thread_participants?thread_id=eq.") + id).size()));
    }
    return state;
}

// An empty list means no check found a difference. The checks do not stop at the first fault, so
// one cause may show up in several texts.
QStringList checkRun(const RunRecord &run, const BackendState &backend)
{
    QStringList faults;
    // Without this a step that left no trace would count as never made and could pass the checks
    // below unnoticed.
    for (const Step &step : run.script)
        if (!step.isFault && statusOf(run, step.index) == Status::Missing)
            faults << QStringLiteral("step %1 has no journal line and was not interrupted").arg(step.index);
    QHash<QString, QString> logIds;
    checkLogs(run, backend, faults, logIds);
    checkEntries(run, backend, logIds, faults);
    checkReads(run, faults);
    QSet<QString> refusable;
    checkIncidents(run, backend, faults, refusable);
    checkMessages(run, backend, faults);
    checkThreads(run, backend, faults);
    for (const QJsonValue &value : run.outbox) {
        const QJsonObject op = value.toObject();
        // An operation still in the outbox is a fault unless all three conditions hold: a bad
        // incident that is still waiting, not set aside, is reported as well.
        const bool deliberate = op.value("set_aside").toBool() && op.value("entity") == QLatin1String("incident") &&
            refusable.contains(op.value("row_id").toString());
        if (!deliberate)
            faults << QStringLiteral("left in the outbox: %1").arg(compact(op));
    }
    return faults;
}

} // namespace zumbel::reliability
