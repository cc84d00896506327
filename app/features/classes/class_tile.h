// One class of the manage-classes list: colour square with its initial, the
// name, child count, age group and capacity chips, and an edit/delete menu.
#pragma once

#include "app/data/models/school_class.h"

#include <QFrame>

class QLabel;
class QToolButton;

namespace zumbel {

class AppLocalizations;

namespace platform::ui {
class StatusPill;
}

class ClassTile : public QFrame {
    Q_OBJECT
public:
    explicit ClassTile(QWidget *parent = nullptr);

    void setClass(const SchoolClass &schoolClass, const QColor &color, const AppLocalizations &texts);
    QToolButton *menuButton() const { return menu_; }

signals:
    void editRequested();
    void deleteRequested();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *initial_;
    QLabel *name_;
    platform::ui::StatusPill *children_;
    platform::ui::StatusPill *ageGroup_;
    platform::ui::StatusPill *capacity_;
    QToolButton *menu_;
    QAction *edit_;
    QAction *delete_;
};

} // namespace zumbel
