// The home destination: greeting, today's attendance, the figure cards, the
// overdue banner (administrators of schools that bill), quick actions and the
// newest announcements. It only reads; pulling down reloads what it shows.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QWidget>

class QScrollArea;
class QStackedWidget;

namespace zumbel {

namespace platform::ui {
class PullToRefresh;
}

class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit DashboardScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    // What a pull does: invalidates the figures (the billing summary only
    // when it is shown), the announcements and the modules, without waiting.
    QCoro::Task<void> refresh();

    // The widest the column of cards grows.
    static constexpr int kMaxColumnWidth = 720;

private:
    void render();
    void rebuild(const QString &key);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QStackedWidget *stack_;
    QScrollArea *scroll_;
    platform::ui::PullToRefresh *pull_;
    QString builtFor_;
    bool showBilling_ = false;
};

} // namespace zumbel
