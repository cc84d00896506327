// One child's incident reports ("/child/:childId/incidents"), newest first,
// with "Report Incident" for that child.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace zumbel {

class IncidentAppBar;
class StatePages;
class ZumbelEmptyState;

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
    StatePages *states_;
    QWidget *list_; // the list's scroll area under its pull-to-refresh
    QWidget *listContent_;
    QVBoxLayout *listColumn_;
    // In place of the list when the child has none.
    ZumbelEmptyState *empty_;
    QPushButton *reportButton_;
};

} // namespace zumbel
