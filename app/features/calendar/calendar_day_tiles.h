// The cards of a calendar day's list: an event, a child's or staff member's
// birthday, an attendance figure, and the notice of a day without a log.
#pragma once

#include "app/data/models/calendar_event.h"

#include <QDate>
#include <QFrame>

class QLabel;
class QPushButton;
class QToolButton;

namespace zumbel {

class AppLocalizations;

// A card with a bar in the event's colour, its type symbol, title and
// description (or type); administrators get an Edit/Delete menu, others a
// repeat symbol on yearly events.
class EventTile : public QFrame {
    Q_OBJECT
public:
    EventTile(const CalendarEvent &event, bool administrator, QWidget *parent = nullptr);

    const CalendarEvent &event() const { return event_; }
    QToolButton *menuButton() const { return menu_; }

signals:
    void editRequested(const CalendarEvent &event);
    void deleteRequested(const CalendarEvent &event);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CalendarEvent event_;
    QToolButton *menu_ = nullptr;
};

// A cake on a tinted card with the birthday's line.
class BirthdayTile : public QFrame {
    Q_OBJECT
public:
    BirthdayTile(const QString &text, const QColor &tint, QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *label_;
};

// A symbol and a label in one colour on a light tint of it.
class StatChip : public QFrame {
    Q_OBJECT
public:
    StatChip(const QString &iconName, const QString &label, const QColor &color, QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *label_;
};

// The notice of a day without a log: the weekend, a past day (with a button
// that starts its log when a class is chosen) or a day still to come.
class EmptyDay : public QFrame {
    Q_OBJECT
public:
    EmptyDay(const QDate &day, const QString &classId, QWidget *parent = nullptr);

signals:
    void startLogRequested();
};

} // namespace zumbel
