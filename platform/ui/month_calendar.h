// A month calendar with coloured markers under the days that have something
// (events, holidays, birthdays). Month and day names follow the kit's locale.
#pragma once

#include <QCalendarWidget>
#include <QColor>
#include <QHash>
#include <QList>

namespace zumbel::platform::ui {

class MonthCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    explicit MonthCalendar(QWidget *parent = nullptr);

    // Up to three dots are drawn per day, in the order given.
    void setMarkers(const QHash<QDate, QList<QColor>> &markers);
    void setDayMarkers(QDate date, const QList<QColor> &colors);
    QList<QColor> markers(QDate date) const { return markers_.value(date); }
    void clearMarkers();

    // Days of the neighbouring months: shown greyed (the default) or left as empty cells.
    void setNeighbourDaysShown(bool shown);
    bool neighbourDaysShown() const { return neighbourDaysShown_; }

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();
    // Whether the view's cell at pos holds a day of a neighbouring month.
    bool isNeighbourCell(const QPoint &pos) const;

    QHash<QDate, QList<QColor>> markers_;
    bool neighbourDaysShown_ = true;
};

} // namespace zumbel::platform::ui
