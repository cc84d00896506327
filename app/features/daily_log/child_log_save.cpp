#include "app/features/daily_log/child_log_save.h"

#include "app/features/auth/auth_providers.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "platform/core/date_time.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

#include <algorithm>

namespace zumbel {

using platform::core::debugLog;
using platform::core::errorText;
using namespace platform::state;

namespace {

std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    return text ? trimmedOrNone(*text) : std::nullopt;
}

// Bottle notes keep what was typed; only blank notes become none.
std::optional<QString> typedOrNone(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty() ? text : std::nullopt;
}

QDateTime onDate(const QDateTime &date, const QTime &time)
{
    return QDateTime(date.date(), QTime(time.hour(), time.minute(), 0));
}

DailyLog logToSave(const DailyLog &base, const ChildLogValues &v)
{
    // Every edited field takes the editor's value, none included.
    DailyLog::Fields f = base.fields();
    f.isPresent = true;
    f.presenceMarked = true;
    f.arrivalMood = v.mood;
    f.dayMood = v.dayMood;
    f.breakfastStatus = v.breakfast;
    f.morningSnackStatus = v.morningSnack;
    f.lunchStatus = v.lunch;
    f.afternoonSnackStatus = v.afternoonSnack;
    f.arrivalMoodNotes = trimmedOrNone(v.moodNotes);
    f.dayMoodNotes = trimmedOrNone(v.dayMoodNotes);
    f.teacherNote = trimmedOrNone(v.note);
    f.pottyNotes = trimmedOrNone(v.pottyNotes);
    f.accidentsNotes = trimmedOrNone(v.accidentsNotes);
    f.nappyPees = v.nappyPees;
    f.nappyPoos = v.nappyPoos;
    f.pottyPees = v.pottyPees;
    f.pottyPoos = v.pottyPoos;
    f.pottyAccidents = v.pottyAccidents;
    f.sunscreenApplied = v.sunscreenApplied;
    return DailyLog(f);
}

// The editor's change of the day: each field it holds otherwise than the log
// it opened with, from that log's value. A child without a log arrives now.
DayChange changeOf(const ChildLogSave &save, const QString &schoolId)
{
    DayChange change = DailyLogRepository::dayOf(save.child.id(), save.classId, save.date.date(), schoolId);
    QJsonObject none = change.day;
    none.insert(QStringLiteral("id"), QString());
    const DailyLog base = save.opened ? *save.opened : DailyLog::fromMap(none);
    const QJsonObject edited = logToSave(base, save.values).toUpsertMap();
    for (auto it = edited.constBegin(); it != edited.constEnd(); ++it) {
        if (dayIdentityKeys().contains(it.key()))
            continue;
        const QJsonValue shown = shownDayValue(save.opened, it.key());
        // Texts are saved trimmed: one stored with spaces around it and left
        // as it was is no change, and no choice over another device's.
        if (shown.isString() && it.value() == QJsonValue(shown.toString().trimmed()))
            continue;
        change.set(it.key(), it.value(), shown);
    }
    if (!save.opened)
        change.set(QStringLiteral("arrival_time"), platform::core::formatInstant(QDateTime::currentDateTime()),
                   QJsonValue());
    return change;
}

// Splits the editor's rows into entries it opened with and left as they were
// (kept as stored: their notes and any edit made elsewhere survive), entries
// it dropped or changed (gone), and rows to insert (fresh).
template<typename Entry, typename Session>
struct EntryPlan {
    QList<Entry> kept;
    QList<Entry> gone;
    QList<Session> fresh;
};

template<typename Entry, typename Session, typename SessionOf, typename Same>
EntryPlan<Entry, Session> planEntries(const QList<Entry> &opened, const QList<Session> &sessions, SessionOf sessionOf,
                                      Same same)
{
    EntryPlan<Entry, Session> plan;
    plan.gone = opened;
    for (const Session &session : sessions) {
        const auto match = std::find_if(plan.gone.begin(), plan.gone.end(),
                                        [&](const Entry &entry) { return same(sessionOf(entry), session); });
        if (match == plan.gone.end()) {
            plan.fresh << session;
            continue;
        }
        plan.kept << *match;
        plan.gone.erase(match);
    }
    return plan;
}

// A nap that ends at or before its start ran past midnight.
QDateTime sleepEndOn(const QDateTime &date, const SleepSession &session)
{
    const QDateTime start = onDate(date, session.start);
    const QDateTime end = onDate(date, session.end);
    return end <= start ? end.addDays(1) : end;
}

// The editor's entries as a save writes them: removed, added (without ids
// yet) and kept.
void planDay(const ChildLogSave &save, DailyLogRepository::DaySave &day)
{
    const auto sleepPlan = planEntries(
        save.opened ? save.opened->sleepEntries() : QList<SleepEntry>(), save.values.sleeps, &sleepSessionOf,
        [](const SleepSession &a, const SleepSession &b) {
            return a.start == b.start && a.end == b.end && trimmedOrNone(a.notes) == trimmedOrNone(b.notes);
        });
    day.goneSleeps = sleepPlan.gone;
    day.keptSleeps = sleepPlan.kept;
    for (const SleepSession &session : sleepPlan.fresh)
        day.newSleeps << SleepEntry(QString(), onDate(save.date, session.start), sleepEndOn(save.date, session),
                                    trimmedOrNone(session.notes));

    const auto nappyPlan = planEntries(
        save.opened ? save.opened->nappyEntries() : QList<NappyEntry>(), save.values.nappies, &nappySessionOf,
        [](const NappySession &a, const NappySession &b) {
            return a.time == b.time && a.type == b.type && trimmedOrNone(a.notes) == trimmedOrNone(b.notes);
        });
    day.goneNappies = nappyPlan.gone;
    day.keptNappies = nappyPlan.kept;
    for (const NappySession &session : nappyPlan.fresh)
        day.newNappies << NappyEntry(QString(), onDate(save.date, session.time), session.type,
                                     trimmedOrNone(session.notes));

    const auto milkPlan = planEntries(save.opened ? save.opened->milkEntries() : QList<MilkEntry>(), save.values.milks,
                                      &milkSessionOf, [](const MilkSession &a, const MilkSession &b) {
                                          return a.time == b.time && a.amountMl == b.amountMl && a.source == b.source &&
                                              typedOrNone(a.notes) == typedOrNone(b.notes);
                                      });
    day.goneMilks = milkPlan.gone;
    day.keptMilks = milkPlan.kept;
    for (const MilkSession &session : milkPlan.fresh)
        day.newMilks << MilkEntry(QString(), onDate(save.date, session.time), session.amountMl, session.source,
                                  typedOrNone(session.notes));
}

QCoro::Task<std::optional<AppUser>> signedInUser(ProviderContainer &container)
{
    std::optional<AppUser> user;
    try {
        auto reading = container.future(currentUserProvider);
        user = co_await std::move(reading);
    } catch (...) {
        user.reset();
    }
    co_return user;
}

} // namespace

QCoro::Task<std::optional<DailyLogRepository::DayWrite>> saveChildLog(QPointer<ProviderContainer> container,
                                                                      ChildLogSave save)
{
    auto reading = signedInUser(*container);
    const std::optional<AppUser> user = co_await std::move(reading);
    const auto role = user ? user->primaryRole() : std::nullopt;
    if (!role)
        co_return std::nullopt;
    const QString schoolId = role->schoolId();
    auto repo = platform::state::alive(container).read(dailyLogRepositoryProvider);
    auto notifier = classDailyLogNotifierProvider.notifier(*container);

    std::optional<DailyLogRepository::DayWrite> saved;
    if (save.values.isPresent) {
        DailyLogRepository::DaySave day;
        day.childId = save.child.id();
        day.classId = save.classId;
        day.schoolId = schoolId;
        day.date = save.date.date();
        day.opened = save.opened;
        day.change = changeOf(save, schoolId);
        planDay(save, day);
        // The list gets the entries just written, not those deleted.
        auto saving = repo->saveDay(std::move(day));
        saved = co_await std::move(saving);
    } else {
        auto marking = repo->markAbsent(save.child.id(), save.classId, save.date.date(), schoolId, save.opened);
        saved = co_await std::move(marking);
    }
    // The list shows what was saved; writing it again would lay this copy
    // over whatever another device stored meanwhile.
    notifier->updateInList(saved->log);
    co_return saved;
}

} // namespace zumbel
