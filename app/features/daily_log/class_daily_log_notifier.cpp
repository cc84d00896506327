/*
 * Holds the daily logs of one class and day as asynchronous state, reads them from the repository
 * and merges in logs that were written meanwhile. load records the class and date that the marking
 * methods and refresh then use. The marking methods write through the repository, wait, and hand
 * the stored logs to updateInList. Logs handed over during a read are also gathered in
 * putSinceLoad_ and laid over its answer, so an older answer does not undo them.
 */
#include "app/features/daily_log/class_daily_log_notifier.h"

#include "app/features/daily_log/daily_log_providers.h"

namespace zumbel {

using namespace platform::state;

// The list starts empty and counts as not loaded until load succeeds. classId_ and date_ are left
// alone, so refresh still knows what to read after a rebuild.
QCoro::Task<QList<DailyLog>> ClassDailyLogNotifier::build()
{
    loaded_.reset();
    ++builds_;
    co_return QList<DailyLog>();
}

QCoro::Task<void> ClassDailyLogNotifier::load(QString classId, QDateTime date)
{
    auto self = shared_from_this(); // kept through the await
    // Stored before any wait: a mark present at any later moment uses them.
    classId_ = classId;
    date_ = date;
    // Each load takes its own number. If load 1 is still waiting when load 2 begins, loadSerial_
    // is 2 when the answer to load 1 arrives, and 1 != 2 drops it.
    const quint64 serial = ++loadSerial_;
    ++changes_;
    // From here on the list gathers only what is put in during this read.
    putSinceLoad_.clear();
    AsyncValue<QList<DailyLog>> outcome;
    bool loaded = false;
    // Getting the repository and waiting for its answer are both inside the try, so a failure of
    // either becomes the error state.
    try {
        auto repository = ref().container().read(dailyLogRepositoryProvider);
        auto reading = repository->getLogsForClass(classId, date.date());
        QList<DailyLog> logs = co_await std::move(reading);
        outcome = AsyncValue<QList<DailyLog>>::data(std::move(logs));
        loaded = true;
    } catch (...) {
        outcome = AsyncValue<QList<DailyLog>>::error(std::current_exception());
    }
    // A quicker later load has already set the list of the date now shown.
    if (serial != loadSerial_ || !mounted())
        co_return;
    if (loaded) {
        loaded_ = LoadedDay{classId, date.date()};
        // The backend may have answered before these were stored.
        QList<DailyLog> logs = outcome.value();
        // updateInList takes logs of other days and classes too, so only those of this day and
        // class go in; a log without a class counts as this one's. They are applied in the order
        // they came, so the latest for a child wins.
        for (const DailyLog &put : putSinceLoad_)
            if (put.logDate() == date.date() && put.classId().value_or(classId) == classId)
                putIn(logs, put);
        outcome = AsyncValue<QList<DailyLog>>::data(std::move(logs));
    } else {
        loaded_.reset();
    }
    putSinceLoad_.clear();
    setState(std::move(outcome));
}

void ClassDailyLogNotifier::refresh()
{
    auto element = liveElement<AsyncElement<QList<DailyLog>>>();
    // A screen that shows the list again loads its day itself.
    if (!element || !element->hasSubscribers() || !classId_ || !date_)
        return;
    // The task is not awaited: a QCoro task starts at once and runs on by itself, and load holds a
    // shared pointer to the notifier meanwhile.
    load(*classId_, *date_);
}

QCoro::Task<DailyLogRepository::DayWrite> ClassDailyLogNotifier::markPresent(QString childId, QString schoolId)
{
    std::optional<DailyLog> shown;
    const AsyncValue<QList<DailyLog>> current = state();
    if (current.hasValue())
        for (const DailyLog &log : current.value())
            if (log.childId() == childId) {
                // The first match is also the one putIn replaces, so the mark builds on the same
                // entry it later updates.
                shown = log;
                break;
            }
    auto marking = markPresent(std::move(childId), std::move(schoolId), std::move(shown));
    co_return co_await std::move(marking);
}

QCoro::Task<DailyLogRepository::DayWrite> ClassDailyLogNotifier::markPresent(QString childId, QString schoolId,
                                                                             std::optional<DailyLog> shown,
                                                                             std::optional<quint64> unlessChosenSince)
{
    auto self = shared_from_this(); // kept through the await
    auto repository = ref().container().read(dailyLogRepositoryProvider);
    auto marking = repository->markPresent(childId, classId_.value_or(QString()), date_.value_or(QDateTime()).date(),
                                           schoolId, shown, unlessChosenSince);
    DailyLogRepository::DayWrite written = co_await std::move(marking);
    updateInList(written.log);
    co_return written;
}

QCoro::Task<QList<DailyLogRepository::Marked>>
ClassDailyLogNotifier::markAllPresent(QString schoolId, QList<DailyLogRepository::Marking> children,
                                      std::optional<quint64> unlessChosenSince)
{
    auto self = shared_from_this(); // kept through the await
    auto repository = ref().container().read(dailyLogRepositoryProvider);
    // Copied before the wait, because a load begun meanwhile changes the members. If they differ
    // afterwards, the list is left alone but the caller still gets every result.
    const std::optional<QString> classId = classId_;
    const std::optional<QDateTime> date = date_;
    auto marking = repository->markAllPresent(classId.value_or(QString()), date.value_or(QDateTime()).date(),
                                              std::move(schoolId), std::move(children), unlessChosenSince);
    QList<DailyLogRepository::Marked> marked = co_await std::move(marking);
    if (classId_ == classId && date_ == date) {
        QList<DailyLog> logs;
        // Children without a written day are skipped here and stay in the returned list.
        for (const DailyLogRepository::Marked &child : marked)
            if (child.written)
                logs << child.written->log;
        updateInList(logs);
    }
    co_return marked;
}

void ClassDailyLogNotifier::updateInList(const DailyLog &log)
{
    updateInList(QList<DailyLog>{log});
}

void ClassDailyLogNotifier::updateInList(const QList<DailyLog> &logs)
{
    if (logs.isEmpty())
        return;
    // Counted and gathered before the early returns below: even if the list cannot show the logs
    // now, a load under way still picks them up.
    ++changes_;
    putSinceLoad_.append(logs);
    auto element = liveElement<AsyncElement<QList<DailyLog>>>();
    if (!element)
        return;
    // A rebuild pending after an invalidation runs first.
    element->ensureFresh();
    // Read only after ensureFresh, as a rebuild may have replaced the state.
    const AsyncValue<QList<DailyLog>> current = state();
    if (current.hasError() || !current.hasValue())
        return;
    // The changes go into a copy that is set once, so several logs appear in a single state
    // change.
    QList<DailyLog> next = current.value();
    for (const DailyLog &log : logs)
        putIn(next, log);
    setState(AsyncValue<QList<DailyLog>>::data(std::move(next)));
}

// Children are matched by id alone, so the caller decides beforehand whether the log's class and
// day belong in this list.
void ClassDailyLogNotifier::putIn(QList<DailyLog> &logs, const DailyLog &log)
{
    const auto it = std::find_if(logs.begin(), logs.end(),
                                 [&](const DailyLog &held) { return held.childId() == log.childId(); });
    if (it != logs.end())
        *it = log;
    else
        logs.append(log);
}

} // namespace zumbel
