#include "app/features/daily_log/child_log_save.h"

#include "app/features/auth/auth_providers.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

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

QCoro::Task<QList<SleepEntry>> saveSleeps(std::shared_ptr<DailyLogRepository> repo, ChildLogSave save, QString logId)
{
    auto deleting = deleteEntries(save.opened ? save.opened->sleepEntries() : QList<SleepEntry>(),
                                  [repo](QString id) { return repo->deleteSleepEntry(id); });
    co_await std::move(deleting);
    QList<SleepEntry> saved;
    for (const SleepSession &session : save.values.sleeps) {
        try {
            auto inserting = repo->startSleepAtTime(save.child.id(), logId, onDate(save.date, session.start),
                                                    onDate(save.date, session.end), trimmedOrNone(session.notes));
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
    auto deleting = deleteEntries(save.opened ? save.opened->nappyEntries() : QList<NappyEntry>(),
                                  [repo](QString id) { return repo->deleteNappyEntry(id); });
    co_await std::move(deleting);
    QList<NappyEntry> saved;
    for (const NappySession &session : save.values.nappies) {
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
    auto deleting = deleteEntries(save.opened ? save.opened->milkEntries() : QList<MilkEntry>(),
                                  [repo](QString id) { return repo->deleteMilkEntry(id); });
    co_await std::move(deleting);
    QList<MilkEntry> saved;
    for (const MilkSession &session : save.values.milks) {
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

// Detached: the list's own write runs on after the editor has closed.
QCoro::Task<void> handOver(std::shared_ptr<ClassDailyLogNotifier> notifier, DailyLog log)
{
    try {
        auto writing = notifier->upsertLog(std::move(log));
        co_await std::move(writing);
    } catch (...) {
        debugLog(QStringLiteral("[ChildLogEditor] list update failed: ") + errorText(std::current_exception()));
    }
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
        auto upserting = repo->upsertLog(logToSave(*base, save.values));
        const DailyLog stored = co_await std::move(upserting);
        auto sleeping = saveSleeps(repo, save, stored.id());
        QList<SleepEntry> sleeps = co_await std::move(sleeping);
        auto changing = saveNappies(repo, save, stored.id());
        QList<NappyEntry> nappies = co_await std::move(changing);
        auto feeding = saveMilks(repo, save, stored.id());
        QList<MilkEntry> milks = co_await std::move(feeding);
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
    handOver(notifier, *saved);
    co_return saved;
}

} // namespace zumbel
