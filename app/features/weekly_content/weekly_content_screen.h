// The weekly planner of one class ("/weekly-content/:classId"): the week's
// Monday-to-Friday span with arrows to the weeks around it, and the editor of
// that week's plan.
#pragma once

#include "platform/state/state.h"

#include <QDate>
#include <QWidget>

class QLabel;
class QToolButton;

namespace zumbel {

class WeeklyContentEditor;

namespace platform::ui {
class AsyncView;
}

class WeeklyContentScreen : public QWidget {
    Q_OBJECT
public:
    WeeklyContentScreen(platform::state::ProviderContainer &container, QString classId, QWidget *parent = nullptr);

    QDate selectedDate() const { return selected_; }
    // The Monday of the selected date's week.
    QDate weekStart() const;
    // One week back (-1) or on (+1).
    void changeWeek(int step);

    // "<Monday> – <Friday>", each "yyyy-MM-dd".
    static QString weekLabel(const QDate &weekStart);

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString classId_;
    QDate selected_;
    // Until the next plan arrives, the editor still holds the last one.
    bool awaitingPlan_ = true;
    QLabel *title_ = nullptr;
    QToolButton *back_ = nullptr;
    QToolButton *previous_ = nullptr;
    QToolButton *next_ = nullptr;
    QLabel *week_ = nullptr;
    platform::ui::AsyncView *view_ = nullptr;
    WeeklyContentEditor *editor_ = nullptr;
};

} // namespace zumbel
