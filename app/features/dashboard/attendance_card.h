// The attendance card of the home page: a placeholder while today's figures
// load, an error line, "no children", or the ring with its legend.
#pragma once

#include "app/data/repositories/dashboard_repository.h"
#include "platform/state/state.h"

#include <QFrame>
#include <optional>

class QHBoxLayout;
class QLabel;
class QStackedWidget;

namespace zumbel {

class AttendanceRing;
class AppLocalizations;

class AttendanceCard : public QFrame {
    Q_OBJECT
public:
    AttendanceCard(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

private:
    void render();
    void showPage(QWidget *page);
    void showSummary(const AttendanceSummary &summary, const AppLocalizations &texts);
    QWidget *buildShimmer();
    QWidget *buildContent(const AppLocalizations &texts);

    platform::state::ProviderWatcher *watcher_;
    QStackedWidget *stack_;
    QWidget *shimmer_;
    QLabel *error_;
    QWidget *content_ = nullptr;
    QLabel *totalChip_ = nullptr;
    QLabel *noChildren_ = nullptr;
    QWidget *figures_ = nullptr;
    QHBoxLayout *ringRow_ = nullptr;
    AttendanceRing *ring_ = nullptr;
    QLabel *legend_[3][2] = {};
};

} // namespace zumbel
