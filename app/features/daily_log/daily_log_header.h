// The top of the daily log: back arrow and title, the day with its previous
// and next buttons, and the present, absent and complete counts of the list.
#pragma once

#include "app/data/models/daily_log.h"

#include <QDateTime>
#include <QList>
#include <QPushButton>
#include <QWidget>

class QLabel;
class QToolButton;

namespace zumbel {

struct DailyLogCounts {
    int present = 0;
    int absent = 0; // not present, with a stored id
    int complete = 0;
    bool operator==(const DailyLogCounts &) const = default;
};
DailyLogCounts countLogs(const QList<DailyLog> &logs);

// A round day-step button; disabled it takes no taps and is drawn faded.
class DailyLogNavButton : public QPushButton {
    Q_OBJECT
public:
    DailyLogNavButton(const QString &name, const QString &iconName, QWidget *parent = nullptr);
    void setDisabledLook(bool disabled);

private:
    QString iconName_;
};

// "<count>/<total>" over a label.
class DailyLogStatChip : public QWidget {
    Q_OBJECT
public:
    DailyLogStatChip(const QString &name, const QString &iconName, QWidget *parent = nullptr);
    void set(const QString &label, int count, int total);
    QString countText() const;

private:
    QLabel *icon_;
    QLabel *count_;
    QLabel *label_;
    QString iconName_;
};

class DailyLogHeader : public QWidget {
    Q_OBJECT
public:
    explicit DailyLogHeader(QWidget *parent = nullptr);
    void set(const QDateTime &date, bool isToday, int total, const DailyLogCounts &counts);

signals:
    void backRequested();
    void previousDay();
    void nextDay();

private:
    QToolButton *back_;
    QLabel *title_;
    DailyLogNavButton *prev_;
    DailyLogNavButton *next_;
    QLabel *date_;
    QLabel *dateLine_;
    DailyLogStatChip *present_;
    DailyLogStatChip *absent_;
    DailyLogStatChip *complete_;
};

} // namespace zumbel
