// The daily care log of one class on one day: the header with the day and its
// counts, then the children's list, or a notice when the school is closed.
// Only the current day can be edited.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/features/school/school_modules.h"
#include "platform/router/extra.h"
#include "platform/state/state.h"

#include <QDateTime>
#include <optional>

class QLabel;
class QStackedWidget;

namespace zumbel {

class DailyLogHeader;
class DailyLogList;
class StatePages;

// The date and child a navigation's extra carries: a date-time, or a map with
// "date" (date-time) and "childId" (text); anything else gives neither.
struct DailyLogTarget {
    std::optional<QDateTime> date;
    std::optional<QString> childId;
};
DailyLogTarget dailyLogTarget(const platform::router::Extra &extra);

enum class DailyLogDayKind { schoolDay, closed, weekend };
// Without modules or holidays yet: Monday to Friday, no holidays. A closed
// day is a weekend by its weekday alone, whatever the operating days.
DailyLogDayKind dailyLogDayKind(const QDate &date, const std::optional<SchoolModules> &modules,
                                const std::optional<QSet<QString>> &holidays);

class DailyLogScreen : public RenderedWidget {
    Q_OBJECT
public:
    DailyLogScreen(platform::state::ProviderContainer &container, QString classId,
                   std::optional<QDateTime> date = std::nullopt, std::optional<QString> childId = std::nullopt,
                   QWidget *parent = nullptr);

    const QDateTime &selectedDate() const { return selectedDate_; }
    bool isToday() const;
    // By calendar day, keeping the time of day.
    void changeDate(int days);
    DailyLogList *list() const { return list_; }

private:
    void render() override;
    void load();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString classId_;
    std::optional<QString> childId_;
    QDateTime selectedDate_;
    // The notifier build this screen last loaded on: a new build (the
    // reconnection refresh) emptied the list, so the day is loaded again.
    quint64 loadedOnBuild_ = 0;
    StatePages *pages_;
    DailyLogHeader *header_;
    QStackedWidget *body_;
    QLabel *logsError_;
    DailyLogList *list_;
    QWidget *closed_;
    QLabel *closedBadge_;
    QLabel *closedTitle_;
    QLabel *closedLine_;
};

} // namespace zumbel
