// The pieces of the overdue list: the bands of days overdue with their
// colours, the summary card, a band's heading and one line's tile.
#pragma once

#include "app/data/models/fee_assignment_with_details.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QLabel>

namespace zumbel {

class AppLocalizations;

// Oldest first, as the list shows them.
enum class OverdueBand { oldest, middle, newest };

// More than 14 days, 8 to 14, fewer than 8 (a line due today has 0).
OverdueBand overdueBand(int daysOverdue);
QColor overdueBandColor(OverdueBand band);
// "15+ days overdue", "8–14 days overdue", "1–7 days overdue".
QString overdueBandTitle(OverdueBand band, const AppLocalizations &texts);
// "oldest", "middle", "newest": for widget names.
QString overdueBandName(OverdueBand band);

// The billed total of the listed lines and how many there are.
class OverdueSummaryCard : public QFrame {
    Q_OBJECT
public:
    explicit OverdueSummaryCard(QWidget *parent);

    void setTexts(const QString &total, const QString &count);
    void restyleCard();

private:
    QLabel *icon_;
    QLabel *total_;
    QLabel *count_;
};

// A dot and the band's title, both in the band's colour.
class OverdueGroupHeader : public QWidget {
    Q_OBJECT
public:
    OverdueGroupHeader(OverdueBand band, const QString &title, QWidget *parent);

    QString title() const { return title_->text(); }

private:
    QLabel *dot_;
    QLabel *title_;
};

// One overdue line: its days in a tinted square, the child and what is owed.
class OverdueTile : public QAbstractButton {
    Q_OBJECT
public:
    OverdueTile(const FeeAssignmentWithDetails &line, int daysOverdue, const AppLocalizations &texts, QWidget *parent);

    const FeeAssignmentWithDetails &line() const { return line_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FeeAssignmentWithDetails line_;
};

} // namespace zumbel
