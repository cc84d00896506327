// One class of the class list: its initial, colour, name, age group and
// child count, and two quick buttons (today's log, the weekly plan).
#pragma once

#include "app/data/models/school_class.h"

#include <QFrame>

class QLabel;
class QPushButton;

namespace zumbel {

class AppLocalizations;

namespace platform::ui {
class StatusPill;
}

class ClassCard : public QFrame {
    Q_OBJECT
public:
    explicit ClassCard(QWidget *parent = nullptr);

    void setClass(const SchoolClass &schoolClass, int position, const AppLocalizations &texts);
    QPushButton *logTodayButton() const { return logToday_; }
    QPushButton *weeklyPlanButton() const { return weeklyPlan_; }

    // The class colour; the fallback palette entry goes by the card's position.
    static QColor cardColor(const std::optional<QString> &color, int position);

signals:
    void opened();
    void logTodayRequested();
    void weeklyPlanRequested();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QLabel *initial_;
    QLabel *dot_;
    QLabel *name_;
    platform::ui::StatusPill *ageGroup_;
    platform::ui::StatusPill *children_;
    QLabel *chevron_;
    QPushButton *logToday_;
    QPushButton *weeklyPlan_;
    QColor color_;
};

} // namespace zumbel
