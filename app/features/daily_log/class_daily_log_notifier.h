// The daily logs of one class on one date, as the daily log screen shows
// them; the editor and mark-all-present put their saved logs into it.
#pragma once

#include "app/data/models/daily_log.h"
#include "app/data/repositories/daily_log_repository.h"
#include "platform/state/state.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace zumbel {

class ClassDailyLogNotifier : public std::enable_shared_from_this<ClassDailyLogNotifier>,
                              public platform::state::AsyncNotifier<QList<DailyLog>> {
public:
    QCoro::Task<QList<DailyLog>> build() override;

    // Never fails: a failure becomes the error state (the earlier list kept
    // beside it). Of loads that overlap, only the latest sets the state.
    QCoro::Task<void> load(QString classId, QDateTime date);
    // Loads the class and date of the last load again, the list staying
    // shown meanwhile; nothing before a first load or while nobody shows it.
    void refresh();
    // Marks the child present over its log as the list shows it, on the
    // class and date of the last load, and puts the day as stored (or as
    // queued) into the list; answers the write. Failures reach the caller.
    QCoro::Task<DailyLogRepository::DayWrite> markPresent(QString childId, QString schoolId);
    // The same over the log the list showed when the choice was made (none:
    // no log); a presence chosen on this device after unlessChosenSince (a
    // mark of the repository's ownWriteMark) stays.
    QCoro::Task<DailyLogRepository::DayWrite> markPresent(QString childId, QString schoolId,
                                                          std::optional<DailyLog> shown,
                                                          std::optional<quint64> unlessChosenSince = std::nullopt);

    // The children marked present so, in one write of the class; the days
    // written are put into the list at once, unless the list moved to
    // another class or day meanwhile. A failure of the whole write reaches
    // the caller.
    QCoro::Task<QList<DailyLogRepository::Marked>> markAllPresent(QString schoolId,
                                                                  QList<DailyLogRepository::Marking> children,
                                                                  std::optional<quint64> unlessChosenSince);

    // Replaces the child's first log in the list, or appends it; nothing
    // changes while the state is an error or the first load.
    void updateInList(const DailyLog &log);
    // The same for several children's logs, shown at once.
    void updateInList(const QList<DailyLog> &logs);

    const std::optional<QString> &classId() const { return classId_; }
    const std::optional<QDateTime> &date() const { return date_; }

    // The class and day the list was loaded for; none after a build or a
    // failed load. An editor must only be given logs of a loaded day.
    struct LoadedDay {
        QString classId;
        QDate date;
        bool operator==(const LoadedDay &) const = default;
    };
    const std::optional<LoadedDay> &loadedDay() const { return loaded_; }
    bool hasLoaded(const QString &classId, const QDate &date) const { return loaded_ == LoadedDay{classId, date}; }
    // Counts builds: a screen that sees it change knows its list was reset.
    quint64 builds() const { return builds_; }
    // Counts loads begun and logs put in: a read of a day begun before it
    // changed may be older than what the list holds.
    quint64 changes() const { return changes_; }

private:
    // Replaces the child's first log in logs, or appends it.
    static void putIn(QList<DailyLog> &logs, const DailyLog &log);

    std::optional<QString> classId_;
    std::optional<QDateTime> date_;
    std::optional<LoadedDay> loaded_;
    quint64 loadSerial_ = 0;
    // Logs put into the list since the latest load began: stored after its
    // read may have been answered, they go over what it answers.
    QList<DailyLog> putSinceLoad_;
    quint64 builds_ = 0;
    quint64 changes_ = 0;
};

} // namespace zumbel
