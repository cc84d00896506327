// One child's incident reports ("/child/:childId/incidents"), newest first,
// with "Report Incident" for that child.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace zumbel {

class IncidentAppBar;
class ZumbelEmptyState;

namespace platform::ui {
class PullToRefresh;
}

class ChildIncidentsScreen : public QWidget {
    Q_OBJECT
public:
    ChildIncidentsScreen(platform::state::ProviderContainer &container, QString childId, QString childName,
                         QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void render();
    QCoro::Task<void> reportIncident();
    QCoro::Task<void> refresh();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString childId_;
    QString childName_;
    QList<QJsonObject> shownRows_;
    QString shownKey_;

    IncidentAppBar *appBar_;
    QStackedWidget *pages_; // shimmer, error, empty, list
    QLabel *error_;
    ZumbelEmptyState *empty_;
    QScrollArea *scroll_;
    platform::ui::PullToRefresh *pull_;
    QWidget *listContent_;
    QVBoxLayout *listColumn_;
    QPushButton *reportButton_;
};

} // namespace zumbel
