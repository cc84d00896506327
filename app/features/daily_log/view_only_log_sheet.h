// A read-only summary of a child's log of a past or future day, in a
// draggable sheet: attendance, arrival mood, meals, entry counts, sunscreen
// and the teacher's note.
#pragma once

#include "app/data/models/child.h"
#include "app/data/models/daily_log.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QWidget>

namespace zumbel {

namespace platform::ui {
class WindowHost;
}

// The label and value of each row the log has something for, in order.
QList<QPair<QString, QString>> viewOnlyRows(const QWidget *widget, const DailyLog &log);

class ViewOnlyLogSheet : public QWidget {
    Q_OBJECT
public:
    ViewOnlyLogSheet(const Child &child, const DailyLog &log, const QDateTime &date, QWidget *parent = nullptr);

    static ViewOnlyLogSheet *open(platform::ui::WindowHost *host, const Child &child, const DailyLog &log,
                                  const QDateTime &date);
};

} // namespace zumbel
