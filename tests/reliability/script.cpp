/*
 * Turns a seed into a random list of steps that mixes this device's actions, changes made by
 * another device and faults, and supplies the helpers that give steps their ids, columns and
 * printed form. makeScript runs 16 to 35 rounds; a round may first add side steps, may then start
 * or end a fault, and closes with one main action and the steps that react to it. A step's index
 * is its position in the list, and later steps point back to earlier ones by that number. Actions
 * are plain JSON objects told apart by their "do" key, which the functions after makeScript read
 * again.
 */
#include "tests/reliability/script.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <optional>
#include <random>

namespace zumbel::reliability {

namespace {

// Indexed by the numeric value of Fault in faultName, so the order here must follow the enum. A
// kind added to the enum without a name here would leave a null pointer at the end of the array.
const char *const kNames[kFaultKinds] = {
    "net-down",      "net-up",    "unreachable",      "reachable",
    "stall",         "cut",       "refuse",           "backend-stop",
    "backend-start", "kill-idle", "kill-before-send", "kill-after-apply",
    "clock-back",    "filter",
};

// Source of all randomness in a script. The engine's sequence is fixed by the C++ standard, but
// the distribution's is not, so one seed may give another script under another standard library.
// Every call advances the engine: a draw added or removed changes all that follow from the same
// object.
class Dice {
public:
    explicit Dice(quint64 seed) : engine_(seed) { }
    // Gives 0 to n - 1. n must be at least 1, since the distribution needs a range that is not
    // empty; callers that pick from a list check that it has elements or build it so.
    int below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(engine_)); }
    // With 30, the rolls 0 to 29 count as a hit; 0 never hits and 100 always does.
    bool chance(int percent) { return below(100) < percent; }

private:
    std::mt19937_64 engine_;
};

// A null costs one draw and a value two, so the percentage also affects which numbers later calls
// get.
QJsonValue orNull(Dice &dice, int values, int nullPercent)
{
    return dice.chance(nullPercent) ? QJsonValue() : QJsonValue(dice.below(values));
}

QJsonObject saveAction(Dice &dice, int step)
{
    // A braced list is evaluated from left to right, so the order of these lines is the order of
    // the draws. Moving one changes the script of every seed, even though the resulting JSON
    // object would have the same keys.
    return QJsonObject{
        {"do", "save"},
        {"child", dice.below(kChildren)},
        {"is_present", !dice.chance(10)},
        {"arrival_mood", orNull(dice, 4, 30)},
        {"day_mood", orNull(dice, 4, 30)},
        {"breakfast_status", orNull(dice, 3, 30)},
        {"lunch_status", orNull(dice, 3, 30)},
        {"teacher_note", dice.chance(30) ? QJsonValue() : QJsonValue(QStringLiteral("note %1").arg(step))},
        {"nappy_pees", dice.below(6)},
        {"potty_pees", dice.below(4)},
        {"sunscreen_applied", dice.chance(50)},
    };
}

// The position matters beyond the name: makeScript stores it with each added entry and takes 2 to
// mean sleep when it looks for naps.
const char *const kEntryKinds[3] = {"milk", "nappy", "sleep"};
const char *const kMoods[4] = {"happy", "tired", "upset", "unwell"};
const char *const kMeals[3] = {"ate_well", "ate_some", "ate_none"};

// Some fields of a child's day, none at its default: what another device
// stores, or what an editor opened on no log changed.
QJsonObject someFields(Dice &dice, int step)
{
    switch (dice.below(3)) {
    case 0:
        return {{"day_mood", kMoods[dice.below(4)]}};
    case 1:
        return {{"breakfast_status", kMeals[dice.below(3)]}, {"teacher_note", QStringLiteral("fields %1").arg(step)}};
    // The 1 + keeps the counters off zero: nappies get 1 to 5 and potty 1 to 3.
    default:
        return {{"nappy_pees", 1 + dice.below(5)}, {"potty_pees", 1 + dice.below(3)}, {"sunscreen_applied", true}};
    }
}

// Another device's arrival or fields on a child's day, or this device's
// save of fields from an editor opened on a list that showed no log.
QJsonObject sharedDayStep(Dice &dice, int step)
{
    const int child = dice.below(kChildren);
    switch (dice.below(3)) {
    case 0:
        return {{"do", "other-present"}, {"child", child}, {"arrival_mood", kMoods[dice.below(4)]}, {"minute", step}};
    case 1:
        return {{"do", "other-fields"}, {"child", child}, {"fields", someFields(dice, step)}};
    default: {
        QJsonObject fields = someFields(dice, step);
        // The draw for the mood comes after the fields are built. An edit that gets one here is
        // what moodAfter later looks for.
        if (dice.chance(40))
            fields.insert("arrival_mood", kMoods[dice.below(4)]);
        return {{"do", "edit"}, {"child", child}, {"fields", fields}};
    }
    }
}

} // namespace

QString faultName(Fault fault)
{
    return QString::fromLatin1(kNames[int(fault)]);
}

// A version 5 UUID is a hash of the namespace and the text, so the same school, step and n give
// the same id in any process, also after a restart. Changing the namespace or the text pattern
// changes every id. n separates several ids belonging to one step.
QString stepId(const QString &schoolId, int step, int n)
{
    static const QUuid space(QStringLiteral("{5d0c27c4-6f5e-4a55-9d4b-2f3e1c7a9b10}"));
    return QUuid::createUuidV5(space, QStringLiteral("%1/%2/%3").arg(schoolId).arg(step).arg(n))
        .toString(QUuid::WithoutBraces);
}

QString messageId(const QString &schoolId, int intent)
{
    // Slot 90 is for messages and 91 for threads; another use of these numbers with stepId for the
    // same step would give the same id. The intent is the index of the step that began the
    // message, so a second press yields the first one's id.
    return stepId(schoolId, intent, 90);
}

QString threadId(const QString &schoolId, int intent)
{
    return stepId(schoolId, intent, 91);
}

// The list is built front to back and never reordered, because each index is taken from the list's
// size just before its step is appended. Anything that inserts a step elsewhere would break the
// references held in "of" and "intent".
QList<Step> makeScript(quint64 seed)
{
    Dice dice(seed);
    QList<Step> steps;
    auto fault = [&](Fault f) {
        Step s;
        s.index = int(steps.size());
        s.isFault = true;
        s.fault = f;
        steps.append(s);
    };
    // The persistent fault under way, if any, and the one that ends it.
    Fault ending = Fault::NetUp;
    // Set only for net-down, unreachable and backend-stop, which last until their counterpart is
    // added. While it is true no second fault is drawn from the main dice or put before a message
    // or thread, though the filter may still come.
    bool underWay = false;
    int refusals = 0;
    int bad = 0;
    // Entries leave this list when either device deletes them, so no later step deletes or edits
    // an entry that an earlier step removed.
    QList<std::pair<int, int>> added; // (step, kind) of each entry added
    const int actions = 16 + dice.below(20);
    // The writes of a day stored elsewhere and the edits over it come from
    // dice of their own, between the other steps: the rest of the script is
    // what it was before they were added.
    Dice elsewhere(seed ^ 0x9e3779b97f4a7c15ULL);
    // The reception desk's arrivals right after a mark or a first save of the
    // same child, which may still wait in the queue: dice of their own too.
    Dice reception(seed ^ 0x2545f4914f6cdd1dULL);
    // Must be called after the action has been appended, so that the new step gets the next index.
    // The kind is tested before the dice are rolled, hence other actions use up no draw. The index
    // also serves as the minute, which otherLogColumns wraps at 60.
    const auto arrivalAfter = [&](const QJsonObject &action) {
        const QString kind = action.value("do").toString();
        if ((kind != QLatin1String("present") && kind != QLatin1String("edit")) || !reception.chance(35))
            return;
        Step s;
        s.index = int(steps.size());
        s.action = {{"do", "other-arrival"},
                    {"child", action.value("child")},
                    {"arrival_mood", kMoods[reception.below(4)]},
                    {"minute", s.index}};
        steps.append(s);
    };
    // Another device's mood right after an edit that chose one, which may
    // still wait in the queue: dice of their own too.
    Dice desk(seed ^ 0xbb67ae8584caa73bULL);
    // Only edits can match, and these come from sharedDayStep alone, which is why the main action
    // at the end of a round is not passed here.
    const auto moodAfter = [&](const QJsonObject &action) {
        if (action.value("do") != QLatin1String("edit") ||
            !action.value("fields").toObject().contains("arrival_mood") || !desk.chance(50))
            return;
        Step s;
        s.index = int(steps.size());
        s.action = {{"do", "other-mood"}, {"child", action.value("child")}, {"arrival_mood", kMoods[desk.below(4)]}};
        steps.append(s);
    };
    // Another device's value in a field of a day right after this device's
    // write changed it, which may still wait in the queue: one field group
    // the write touched (presence, arrival, mood, meal, counter, note), each
    // field to another value. Dice of their own too.
    Dice same(seed ^ 0x510e527fade682d1ULL);
    // Collects one candidate per field group the action wrote, then picks one. The values of all
    // candidates are drawn before the pick, so a new group shifts the later draws of these dice.
    const auto sameAfter = [&](const QJsonObject &action) {
        const QString kind = action.value("do").toString();
        if ((kind != QLatin1String("save") && kind != QLatin1String("edit") && kind != QLatin1String("present") &&
             kind != QLatin1String("absent")) ||
            !same.chance(35))
            return;
        // An edit counts as making the child present, while a save does so only if it says so.
        // This decides the opposite presence below and whether an arrival time is a candidate.
        const bool present = kind == QLatin1String("present") || kind == QLatin1String("edit") ||
            (kind == QLatin1String("save") && action.value("is_present").toBool());
        // This group is there for every kind, so the list is never empty and the pick at the end
        // has a valid range. After "absent" it is the only one.
        QList<QJsonObject> groups{QJsonObject{{"is_present", !present}}};
        if (present)
            groups << QJsonObject{
                {"is_present", true},
                {"arrival_time",
                 QStringLiteral("2026-03-02T07:%1:00+00:00").arg(same.below(60), 2, 10, QLatin1Char('0'))}};
        const QJsonObject fields = kind == QLatin1String("edit") ? action.value("fields").toObject() : QJsonObject();
        // A save writes every field, an edit only those in its "fields", and a "present" at most
        // the mood, when that is a number and not null.
        const auto touches = [&](const char *field) {
            return kind == QLatin1String("save") || fields.contains(QLatin1String(field)) ||
                (kind == QLatin1String("present") && QLatin1String(field) == QLatin1String("arrival_mood") &&
                 action.value("arrival_mood").isDouble());
        };
        if (touches("arrival_mood"))
            groups << QJsonObject{{"arrival_mood", kMoods[same.below(4)]}};
        if (touches("day_mood"))
            groups << QJsonObject{{"day_mood", kMoods[same.below(4)]}};
        if (touches("breakfast_status"))
            groups << QJsonObject{{"breakfast_status", kMeals[same.below(3)]}};
        if (kind == QLatin1String("save"))
            groups << QJsonObject{{"lunch_status", kMeals[same.below(3)]}};
        // Starts at 6 because a save stores 0 to 5 and an edit 1 to 5: with 6 to 9 the other
        // device's count always differs from the one just written. The potty counter works the
        // same way.
        if (touches("nappy_pees"))
            groups << QJsonObject{{"nappy_pees", 6 + same.below(4)}};
        if (touches("potty_pees"))
            groups << QJsonObject{{"potty_pees", 6 + same.below(4)}};
        if (touches("sunscreen_applied"))
            groups << QJsonObject{{"sunscreen_applied", same.chance(50)}};
        if (touches("teacher_note"))
            groups << QJsonObject{{"teacher_note", QStringLiteral("other note %1").arg(steps.size())}};
        Step s;
        s.index = int(steps.size());
        s.action = {{"do", "other-same"},
                    {"child", action.value("child")},
                    {"fields", groups.at(same.below(int(groups.size())))}};
        steps.append(s);
    };
    // So do the messages: one begun, its answer often lost, then pressed
    // again or begun anew with the same text.
    Dice notes(seed ^ 0x6a09e667f3bcc908ULL);
    // Without an intent the step's own index becomes the intent, which begins a new message.
    // Passing the returned number back in repeats that message, whose id messageId derives from
    // the same number.
    const auto message = [&steps](const QString &text, std::optional<int> intent) {
        Step s;
        s.index = int(steps.size());
        s.action = {{"do", "message"}, {"text", text}, {"intent", intent.value_or(s.index)}};
        steps.append(s);
        return s.index;
    };
    // And the threads: one begun, its answer often lost, then pressed again
    // with its subject edited in between.
    Dice threads(seed ^ 0xbb67ae8584caa73bULL);
    // A negative intent begins a new thread. The body is made from the beginning step and not from
    // the current one, so a repeat of thread 12 still says "body of 12" while its subject may
    // differ.
    const auto thread = [&steps](const QString &subject, int intent) {
        Step s;
        s.index = int(steps.size());
        const int begun = intent < 0 ? s.index : intent;
        s.action = {{"do", "thread"},
                    {"subject", subject},
                    {"body", QStringLiteral("body of %1").arg(begun)},
                    {"intent", begun}};
        steps.append(s);
        return s.index;
    };
    // And one write that a filter on the way refuses whenever it is sent.
    Dice filters(seed ^ 0x3c6ef372fe94f82bULL);
    bool filtered = false;
    for (int a = 0; a < actions; ++a) {
        if (threads.chance(10)) {
            // The fault goes directly before the thread step, so nothing comes between them.
            if (!underWay && threads.chance(60))
                fault(threads.chance(50) ? Fault::Cut : Fault::KillAfterApply);
            const int intent = thread(QStringLiteral("Outing %1").arg(steps.size()), -1);
            if (threads.chance(70))
                thread(QStringLiteral("Outing %1, edited").arg(intent), intent);
        }
        // The flag limits this to one filter and one marked incident per script. The fault is
        // appended first, and only then is the incident's index read.
        if (!filtered && filters.chance(6)) {
            filtered = true;
            fault(Fault::Filter);
            Step s;
            s.index = int(steps.size());
            s.action = {{"do", "incident"},
                        {"child", filters.below(kChildren)},
                        {"others", QJsonArray()},
                        {"severity", "minor"},
                        {"description", QStringLiteral("incident at step %1 %2").arg(s.index).arg(filterMarker())}};
            steps.append(s);
        }
        if (elsewhere.chance(18)) {
            Step s;
            s.index = int(steps.size());
            s.action = sharedDayStep(elsewhere, s.index);
            steps.append(s);
            arrivalAfter(s.action);
            moodAfter(s.action);
            sameAfter(s.action);
        }
        if (notes.chance(15)) {
            if (!underWay && notes.chance(60))
                fault(notes.chance(50) ? Fault::Cut : Fault::KillAfterApply);
            // Few texts: the same content comes back in other messages too.
            const QString text = QStringLiteral("note %1").arg(notes.below(3));
            // The returned intent is used by one of the three outcomes that follow: the same
            // message again, a new message with equal text, or nothing more.
            const int intent = message(text, std::nullopt);
            const int next = notes.below(3);
            if (next == 0)
                message(text, intent);
            else if (next == 1)
                message(text, std::nullopt);
        }
        // Ending a fault and starting one exclude each other within a round, so after a fault ends
        // at least that round's main action runs before the main dice can choose a new one.
        if (underWay) {
            if (dice.chance(40)) {
                fault(ending);
                underWay = false;
            }
        } else if (dice.chance(40)) {
            // Cut is listed twice and so is twice as likely as the others: 2 in 11 while Refuse is
            // on offer, 2 in 10 once three refusals have been used.
            QList<Fault> choices{
                Fault::NetDown,  Fault::Unreachable, Fault::BackendStop,    Fault::Stall,          Fault::Cut,
                Fault::KillIdle, Fault::Cut,         Fault::KillBeforeSend, Fault::KillAfterApply, Fault::ClockBack};
            if (refusals < 3)
                choices.append(Fault::Refuse);
            const Fault f = choices.at(dice.below(int(choices.size())));
            fault(f);
            if (f == Fault::Refuse)
                ++refusals;
            // For the one-shot kinds this stays false, and the value then given to ending is not
            // read.
            underWay = f == Fault::NetDown || f == Fault::Unreachable || f == Fault::BackendStop;
            ending = f == Fault::NetDown  ? Fault::NetUp
                : f == Fault::Unreachable ? Fault::Reachable
                                          : Fault::BackendStart;
        }

        Step s;
        s.index = int(steps.size());
        // A one-shot fault meets the writer's next write: nothing comes between.
        const bool afterFault = !steps.isEmpty() && steps.last().isFault;
        // The 100 lies above every threshold below, so after a fault the step is one of this
        // device's own writes. No number is drawn in that case. Without a fault, about one round
        // in five goes to the other device or to a read.
        const int other = afterFault ? 100 : dice.below(100);
        QList<int> naps;
        for (const auto &[of, kind] : added)
            if (kind == 2)
                naps << of;
        // A branch whose list is empty falls through to the next range: a 3 with no entry added
        // becomes an absence, and an 11 with no nap becomes a read.
        if (other < 5 && !added.isEmpty()) {
            const auto [of, kind] = added.takeAt(dice.below(int(added.size())));
            s.action = {{"do", "other-delete"}, {"kind", kEntryKinds[kind]}, {"of", of}};
            steps.append(s);
            continue;
        }
        if (other < 9) {
            s.action = {{"do", "other-absence"},
                        {"child", dice.below(kChildren)},
                        {"reason", QStringLiteral("reason %1").arg(s.index)}};
            steps.append(s);
            continue;
        }
        if (other < 13 && !naps.isEmpty()) {
            s.action = {{"do", "other-nap"},
                        {"kind", "sleep"},
                        {"of", naps.at(dice.below(int(naps.size())))},
                        {"notes", QStringLiteral("edited at %1").arg(s.index)}};
            steps.append(s);
            continue;
        }
        if (other < 21) {
            s.action = {{"do", "read"}};
            steps.append(s);
            continue;
        }
        // The thresholds are cumulative: 0 to 24 save, 25 to 34 present, 35 to 37 absent, 38 to 40
        // all-present, 41 to 64 add, 65 to 74 delete, 75 to 99 incident. When there is nothing to
        // delete, 65 to 74 adds an entry instead, so takeAt never meets an empty list.
        const int roll = dice.below(100);
        if (roll < 25) {
            s.action = saveAction(dice, s.index);
        } else if (roll < 35) {
            s.action = {{"do", "present"}, {"child", dice.below(kChildren)}, {"arrival_mood", orNull(dice, 4, 30)}};
        } else if (roll < 38) {
            s.action = {{"do", "absent"}, {"child", dice.below(kChildren)}};
        } else if (roll < 41) {
            s.action = {{"do", "all-present"}};
            // The teacher marks a child (absent, or present with a mood) just
            // before the run reaches her, or while it writes her day.
            if (dice.chance(75)) {
                const int child = dice.below(kChildren);
                QJsonObject race = dice.chance(50)
                    ? QJsonObject{{"do", "absent"}, {"child", child}}
                    : QJsonObject{{"do", "present"}, {"child", child}, {"arrival_mood", dice.below(4)}};
                // Tells the two cases apart: true for the mark made before the run reaches the
                // child, false for the one made while her day is being written.
                race.insert("first", dice.chance(50));
                s.action.insert("race", race);
            }
        } else if (roll < 65 || (roll < 75 && added.isEmpty())) {
            const int kind = dice.below(3);
            s.action = {{"do", "add"},
                        {"kind", kEntryKinds[kind]},
                        {"child", dice.below(kChildren)},
                        {"amount", orNull(dice, 300, 20)},
                        {"type", dice.below(4)}};
            added.append({s.index, kind});
        } else if (roll < 75) {
            const auto [of, kind] = added.takeAt(dice.below(int(added.size())));
            s.action = {{"do", "delete"}, {"kind", kEntryKinds[kind]}, {"of", of}};
        } else {
            const int child = dice.below(kChildren);
            // At most two incidents per script carry the severity from badSeverity(); after the
            // second, the dice are no longer rolled for it.
            const bool refusable = bad < 2 && dice.chance(20);
            QJsonArray others;
            // The offsets are 1 or 2 for the first child and 3 for the second, so with at least
            // four children neither equals the main child or the other. Were kChildren 5, child 3
            // would get 4 or 0, and 1.
            if (!refusable)
                others = {(child + 1 + dice.below(2)) % kChildren, (child + 3) % kChildren};
            bad += refusable ? 1 : 0;
            static const char *const severities[3] = {"minor", "moderate", "serious"};
            s.action = {{"do", "incident"},
                        {"child", child},
                        {"others", others},
                        {"severity", refusable ? badSeverity() : QString::fromLatin1(severities[dice.below(3)])},
                        {"description", QStringLiteral("incident at step %1").arg(s.index)}};
        }
        steps.append(s);
        // Both look at the kind themselves, so any action may be passed. They follow the append
        // because they number their steps by the list's size.
        arrivalAfter(s.action);
        sameAfter(s.action);
    }
    // A lasting fault still under way is ended here, so a script never finishes with the network
    // or the backend down.
    if (underWay)
        fault(ending);
    return steps;
}

// Translates another device's step into the daily log columns it sets. Kinds that set none, such
// as a read or a deleted entry, give an empty object, as does a fault step, whose action has no
// "do".
QJsonObject otherLogColumns(const QJsonObject &action)
{
    const QString kind = action.value("do").toString();
    if (kind == QLatin1String("other-absence"))
        return {{"absence_reason", action.value("reason")}};
    // The minute is the step's index modulo 60, padded to two digits: step 65 arrives at 08:05.
    // The times made in sameAfter lie in the hour from 07:00, so the two never coincide.
    if (kind == QLatin1String("other-present") || kind == QLatin1String("other-arrival"))
        return {{"is_present", true},
                {"arrival_time",
                 QStringLiteral("2026-03-02T08:%1:00+00:00")
                     .arg(action.value("minute").toInt() % 60, 2, 10, QLatin1Char('0'))},
                {"arrival_mood", action.value("arrival_mood")}};
    if (kind == QLatin1String("other-fields") || kind == QLatin1String("other-same"))
        return action.value("fields").toObject();
    if (kind == QLatin1String("other-mood"))
        return {{"arrival_mood", action.value("arrival_mood")}};
    return {};
}

// True for exactly the kinds that makeScript places right behind a write of this device to the
// same child's day. The other device's independent changes, "other-present", "other-fields" and
// "other-absence", give false.
bool otherMakesDay(const QJsonObject &action)
{
    const QString kind = action.value("do").toString();
    return kind == QLatin1String("other-arrival") || kind == QLatin1String("other-mood") ||
        kind == QLatin1String("other-same");
}

// Gives one line per step, such as "7 fault net-down", or the index followed by the action as
// compact JSON, whose keys Qt writes in sorted order.
QString describe(const Step &step)
{
    if (step.isFault)
        return QStringLiteral("%1 fault %2").arg(step.index).arg(faultName(step.fault));
    return QStringLiteral("%1 %2")
        .arg(step.index)
        .arg(QString::fromUtf8(QJsonDocument(step.action).toJson(QJsonDocument::Compact)));
}

} // namespace zumbel::reliability
