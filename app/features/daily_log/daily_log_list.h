// The class's children with their status for the day: on the current day the
// mark-all bar and the editor on a tap, on other days a view-only banner and
// a summary sheet. Nothing opens until the shown class and day are loaded, so
// an editor is never handed another day's log or "no log" for a stored one.
#pragma once

#include "app/data/models/child.h"
#include "app/data/models/daily_log.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPushButton>
#include <QWidget>
#include <optional>

class QLabel;
class QStackedWidget;

namespace zumbel {

class KeyedColumn;
class ZumbelEmptyState;

class DailyLogList : public QWidget {
    Q_OBJECT
public:
    struct Data {
        QList<Child> children; // sorted
        QList<DailyLog> logs;
        QString classId;
        QDateTime date;
        std::optional<QString> childId; // the route's deep link
        bool isToday = false;
        bool loaded = false; // the logs are those of this class and day
    };

    explicit DailyLogList(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    void setData(Data data);
    // A list shown again after giving way to something else starts afresh.
    void resetDeepLink() { deepLinkHandled_ = false; }

    // Taps, the deep link and "All present" act only while this holds.
    bool acceptsTaps() const;
    std::optional<DailyLog> logFor(const QString &childId) const;
    void tap(const QString &childId);
    QCoro::Task<void> markAllPresent();
    KeyedColumn *tiles() const { return tiles_; }

private:
    void openEditor(const QString &childId);
    void openWhenLoaded(const QString &childId);
    void restyle();

    platform::state::ProviderContainer *container_;
    Data data_;
    bool deepLinkHandled_ = false;
    // One run of "all present" at a time: two would both see a child absent and mark it twice.
    platform::ui::ActionFlag marking_{[this](bool busy) { allPresent_->setEnabled(!busy); }};
    // A neighbour asked for while its day was loading; only for that day.
    struct PendingEditor {
        QString childId;
        QString classId;
        QDate day;
    };
    std::optional<PendingEditor> pendingEditor_;
    QStackedWidget *pages_;
    // Made when a class first shows without children.
    ZumbelEmptyState *empty_ = nullptr;
    QWidget *content_;
    QWidget *markAll_;
    QLabel *markAllHint_;
    QPushButton *allPresent_;
    QWidget *viewOnly_;
    QLabel *viewOnlyText_;
    KeyedColumn *tiles_;
};

} // namespace zumbel
