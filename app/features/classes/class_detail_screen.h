// One class: a coloured header (initial, name, age group, children shown,
// capacity, today's log and the weekly plan) over the class's children in
// name order, each opening the child's profile.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/school_class.h"
#include "platform/state/state.h"

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zumbel {

class StatePages;
class KeyedColumn;
class ZumbelEmptyState;

namespace platform::ui {
class StatusPill;
}

class ClassDetailScreen : public RenderedWidget {
    Q_OBJECT
public:
    ClassDetailScreen(platform::state::ProviderContainer &container, QString classId, bool showBackButton,
                      QWidget *parent = nullptr);

    const QString &classId() const { return classId_; }
    bool showsBackButton() const { return showBackButton_; }
    KeyedColumn *childRows() const { return rows_; }

    // No class, no colour or unreadable text: the default green.
    static QColor headerColor(const std::optional<SchoolClass> &schoolClass);

private:
    void render() override;
    void push(const QString &location);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString classId_;
    bool showBackButton_;
    StatePages *stack_;
    QWidget *hero_;
    QToolButton *back_;
    QLabel *initial_;
    QLabel *name_;
    QLabel *ageGroup_;
    platform::ui::StatusPill *childrenPill_;
    platform::ui::StatusPill *capacityPill_;
    QPushButton *logToday_;
    QPushButton *weeklyPlan_;
    QLabel *childrenTitle_;
    QLabel *childrenBadge_;
    ZumbelEmptyState *empty_;
    KeyedColumn *rows_;
};

} // namespace zumbel
