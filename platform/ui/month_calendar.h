// A month calendar with coloured markers under the days that have something
// (events, holidays, birthdays), drawn as a kit card: its own header of the
// month's name between two chevrons in place of the stock navigation bar.
// Month and day names follow the kit's locale.
#pragma once

#include <QCalendarWidget>
#include <QColor>
#include <QHash>
#include <QList>
#include <QLocale>
#include <functional>

class QLabel;
class QToolButton;
#include <optional>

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

    // Days in range the predicate refuses are drawn greyed and cannot be
    // chosen: a click on one does nothing and a key that lands on one goes back.
    void setSelectableDayPredicate(std::function<bool(QDate)> predicate);
    bool isSelectable(QDate date) const;

    // Month and weekday names in this locale, whatever the kit's language.
    void setFixedLocale(const QLocale &locale);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();
    void showPage();
    // Whether the view's cell at pos holds a day of a neighbouring month.
    bool isNeighbourCell(const QPoint &pos) const;
    // The day in the view's cell at pos; invalid outside the day cells.
    QDate dateAt(const QPoint &pos) const;
    void keepSelectable();

    QHash<QDate, QList<QColor>> markers_;
    bool neighbourDaysShown_ = true;
    std::function<bool(QDate)> selectable_;
    QDate lastSelectable_;
    std::optional<QLocale> fixedLocale_;
    QToolButton *previous_ = nullptr;
    QToolButton *next_ = nullptr;
    QLabel *title_ = nullptr;
};

} // namespace zumbel::platform::ui
