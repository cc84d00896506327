#include "app/features/daily_log/child_log_save.h"

#include "app/features/auth/auth_providers.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "app/features/shell/write_reloads.h"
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

// The fields this editor changed, over the identity of the child's day: a
// save must not lay the opened copy's other fields over a newer row.
QJsonObject changedFields(const DailyLog &opened, const DailyLog &edited)
{
    const QJsonObject before = opened.toUpsertMap();
    const QJsonObject after = edited.toUpsertMap();
    QJsonObject changes;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const bool identity = it.key() == QStringLiteral("child_id") || it.key() == QStringLiteral("school_id") ||
            it.key() == QStringLiteral("class_id") || it.key() == QStringLiteral("log_date");
        if (identity || before.value(it.key()) != it.value())
            changes.insert(it.key(), it.value());
    }
    return changes;
}

// Deletes each entry by its id; a failed deletion is passed over without a word.
template<typename Entry>
QCoro::Task<void> deleteEntries(QList<Entry> entries, std::function<QCoro::Task<void>(QString)> remove)
{
    for (const Entry &entry : entries) {
        try {
            auto deleting = remove(entry.id());
            co_await std::move(deleting);
        } catch (...) {
        }
    }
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

// The saved entries that the editor opened with (kept, not written again).
template<typename Entry>
QList<Entry> kept(const QList<Entry> &saved, const std::optional<DailyLog> &opened,
                  const QList<Entry> &(DailyLog::*entries)() const)
{
    QList<Entry> out;
    if (!opened)
        return out;
    for (const Entry &entry : saved)
        for (const Entry &was : ((*opened).*entries)())
            if (was.id() == entry.id())
                out << entry;
    return out;
}

// A nap that ends at or before its start ran past midnight.
QDateTime sleepEndOn(const QDateTime &date, const SleepSession &session)
{
    const QDateTime start = onDate(date, session.start);
    const QDateTime end = onDate(date, session.end);
    return end <= start ? end.addDays(1) : end;
}

QCoro::Task<QList<SleepEntry>> saveSleeps(std::shared_ptr<DailyLogRepository> repo, ChildLogSave save, QString logId)
{
    auto plan = planEntries(save.opened ? save.opened->sleepEntries() : QList<SleepEntry>(), save.values.sleeps,
                            &sleepSessionOf, [](const SleepSession &a, const SleepSession &b) {
                                return a.start == b.start && a.end == b.end &&
                                    trimmedOrNone(a.notes) == trimmedOrNone(b.notes);
                            });
    auto deleting = deleteEntries(plan.gone, [repo](QString id) { return repo->deleteSleepEntry(id); });
    co_await std::move(deleting);
    QList<SleepEntry> saved = plan.kept;
    for (const SleepSession &session : plan.fresh) {
        try {
            auto inserting = repo->startSleepAtTime(save.child.id(), logId, onDate(save.date, session.start),
                                                    sleepEndOn(save.date, session), trimmedOrNone(session.notes));
            SleepEntry entry = co_await std::move(inserting);
            if (entry.id().isEmpty())
                debugLog(QStringLiteral("[ChildLogEditor] empty sleep id after save"));
            saved << entry;
        } catch (...) {
            debugLog(QStringLiteral("[ChildLogEditor] sleep save failed: ") + errorText(std::current_exception()));
        }
    }
    co_return saved;
}

QCoro::Task<QList<NappyEntry>> saveNappies(std::shared_ptr<DailyLogRepository> repo, ChildLogSave save, QString logId)
{
    auto plan = planEntries(save.opened ? save.opened->nappyEntries() : QList<NappyEntry>(), save.values.nappies,
                            &nappySessionOf, [](const NappySession &a, const NappySession &b) {
                                return a.time == b.time && a.type == b.type &&
                                    trimmedOrNone(a.notes) == trimmedOrNone(b.notes);
                            });
    auto deleting = deleteEntries(plan.gone, [repo](QString id) { return repo->deleteNappyEntry(id); });
    co_await std::move(deleting);
    QList<NappyEntry> saved = plan.kept;
    for (const NappySession &session : plan.fresh) {
        try {
            auto inserting = repo->addNappyEntry(save.child.id(), logId, onDate(save.date, session.time), session.type,
                                                 trimmedOrNone(session.notes));
            saved << co_await std::move(inserting);
        } catch (...) {
            debugLog(QStringLiteral("[ChildLogEditor] nappy save failed: ") + errorText(std::current_exception()));
        }
    }
    co_return saved;
}

QCoro::Task<QList<MilkEntry>> saveMilks(std::shared_ptr<DailyLogRepository> repo, ChildLogSave save, QString logId)
{
    auto plan = planEntries(save.opened ? save.opened->milkEntries() : QList<MilkEntry>(), save.values.milks,
                            &milkSessionOf, [](const MilkSession &a, const MilkSession &b) {
                                return a.time == b.time && a.amountMl == b.amountMl && a.source == b.source &&
                                    typedOrNone(a.notes) == typedOrNone(b.notes);
                            });
    auto deleting = deleteEntries(plan.gone, [repo](QString id) { return repo->deleteMilkEntry(id); });
    co_await std::move(deleting);
    QList<MilkEntry> saved = plan.kept;
    for (const MilkSession &session : plan.fresh) {
        try {
            auto inserting = repo->addMilkEntry(save.child.id(), logId, onDate(save.date, session.time),
                                                session.amountMl, session.source, typedOrNone(session.notes));
            saved << co_await std::move(inserting);
        } catch (...) {
            debugLog(QStringLiteral("[ChildLogEditor] milk save failed: ") + errorText(std::current_exception()));
        }
    }
    co_return saved;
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

QCoro::Task<std::optional<DailyLog>> saveChildLog(QPointer<ProviderContainer> container, ChildLogSave save)
{
    auto reading = signedInUser(*container);
    const std::optional<AppUser> user = co_await std::move(reading);
    const auto role = user ? user->primaryRole() : std::nullopt;
    if (!role)
        co_return std::nullopt;
    const QString schoolId = role->schoolId();
    auto repo = platform::state::alive(container).read(dailyLogRepositoryProvider);
    auto notifier = classDailyLogNotifierProvider.notifier(*container);

    std::optional<DailyLog> saved;
    if (save.values.isPresent) {
        std::optional<DailyLog> base = save.opened;
        if (!base) {
            auto marking = repo->markPresent(save.child.id(), save.classId, save.date.date(), save.values.mood,
                                             schoolId);
            base = co_await std::move(marking);
        }
        auto upserting = repo->upsertLogChanges(*base, changedFields(*base, logToSave(*base, save.values)));
        const DailyLog stored = co_await std::move(upserting);
        auto sleeping = saveSleeps(repo, save, stored.id());
        QList<SleepEntry> sleeps = co_await std::move(sleeping);
        auto changing = saveNappies(repo, save, stored.id());
        QList<NappyEntry> nappies = co_await std::move(changing);
        auto feeding = saveMilks(repo, save, stored.id());
        QList<MilkEntry> milks = co_await std::move(feeding);
        // Entries left as they were keep a local copy too: the day read
        // offline shows them.
        auto keeping = repo->keepLocally(
            save.child.id(), stored.id(), kept(sleeps, save.opened, &DailyLog::sleepEntries),
            kept(nappies, save.opened, &DailyLog::nappyEntries), kept(milks, save.opened, &DailyLog::milkEntries));
        co_await std::move(keeping);
        // The list gets the entries just written, not those deleted above.
        DailyLog::Fields f = stored.fields();
        f.sleepEntries = sleeps;
        f.nappyEntries = nappies;
        f.milkEntries = milks;
        saved = DailyLog(f);
    } else if (save.opened && !save.opened->isPresent()) {
        // Already absent: marking again would erase the stored reason.
        saved = save.opened;
    } else {
        auto marking = repo->markAbsent(save.child.id(), save.classId, save.date.date(), schoolId);
        saved = co_await std::move(marking);
    }
    // The list shows what was saved; writing it again would lay this copy
    // over whatever another device stored meanwhile.
    notifier->updateInList(*saved);
    if (container)
        reloadAfter(*container, DataWrite::dailyLogSaved);
    co_return saved;
}

} // namespace zumbel
