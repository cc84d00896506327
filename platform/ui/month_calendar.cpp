#include "platform/ui/month_calendar.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/window_host.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QMouseEvent>
#include <QToolButton>

#include "platform/ui/kit_icons.h"
#include <QPainter>
#include <QTextCharFormat>

namespace zumbel::platform::ui {

MonthCalendar::MonthCalendar(QWidget *parent) : QCalendarWidget(parent)
{
    setObjectName(QStringLiteral("monthCalendar"));
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
    setMinimumSize(320, 300);
    if (auto *view = findChild<QAbstractItemView *>())
        view->viewport()->installEventFilter(this);
    connect(this, &QCalendarWidget::selectionChanged, this, &MonthCalendar::keepSelectable);
    restyle();
}

void MonthCalendar::setSelectableDayPredicate(std::function<bool(QDate)> predicate)
{
    selectable_ = std::move(predicate);
    lastSelectable_ = isSelectable(selectedDate()) ? selectedDate() : QDate();
    updateCells();
}

bool MonthCalendar::isSelectable(QDate date) const
{
    return date.isValid() && date >= minimumDate() && date <= maximumDate() && (!selectable_ || selectable_(date));
}

void MonthCalendar::setFixedLocale(const QLocale &locale)
{
    fixedLocale_ = locale;
    setLocale(locale);
}

void MonthCalendar::keepSelectable()
{
    if (!selectable_)
        return;
    if (isSelectable(selectedDate()))
        lastSelectable_ = selectedDate();
    else if (lastSelectable_.isValid())
        setSelectedDate(lastSelectable_);
}

void MonthCalendar::setMarkers(const QHash<QDate, QList<QColor>> &markers)
{
    markers_ = markers;
    updateCells();
}

void MonthCalendar::setDayMarkers(QDate date, const QList<QColor> &colors)
{
    if (colors.isEmpty())
        markers_.remove(date);
    else
        markers_.insert(date, colors);
    updateCell(date);
}

void MonthCalendar::clearMarkers()
{
    markers_.clear();
    updateCells();
}

void MonthCalendar::setNeighbourDaysShown(bool shown)
{
    neighbourDaysShown_ = shown;
    updateCells();
}

bool MonthCalendar::isNeighbourCell(const QPoint &pos) const
{
    auto *view = findChild<QAbstractItemView *>();
    if (!view)
        return false;
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid())
        return false;
    // The model's first row holds the weekday names when they are shown; a
    // month's first two weeks hold no day past the 14th of its own, its last
    // two no day before the 15th.
    const int week = index.row() - (horizontalHeaderFormat() == NoHorizontalHeader ? 0 : 1);
    const int day = index.data(Qt::DisplayRole).toInt();
    if (week < 0 || day <= 0)
        return false;
    return (week <= 1 && day > 14) || (week >= 4 && day < 15);
}

QDate MonthCalendar::dateAt(const QPoint &pos) const
{
    auto *view = findChild<QAbstractItemView *>();
    if (!view)
        return {};
    const QModelIndex index = view->indexAt(pos);
    const int day = index.isValid() ? index.data(Qt::DisplayRole).toInt() : 0;
    if (day <= 0)
        return {};
    QDate month(yearShown(), monthShown(), 1);
    if (isNeighbourCell(pos)) {
        const int week = index.row() - (horizontalHeaderFormat() == NoHorizontalHeader ? 0 : 1);
        month = month.addMonths(week <= 1 ? -1 : 1);
    }
    return QDate(month.year(), month.month(), day);
}

bool MonthCalendar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
        event->type() == QEvent::MouseButtonDblClick) {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        // Empty neighbour cells are not days to choose.
        if (!neighbourDaysShown_ && isNeighbourCell(pos))
            return true;
        if (selectable_) {
            const QDate date = dateAt(pos);
            if (date.isValid() && !isSelectable(date))
                return true;
        }
    }
    return QCalendarWidget::eventFilter(watched, event);
}

void MonthCalendar::paintCell(QPainter *painter, const QRect &rect, QDate date) const
{
    const KitColors c = KitColors::of(this);
    painter->save();
    // Over the item view's own cell background, which ignores the theme.
    painter->fillRect(rect, c.card);
    const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
    if (!inMonth && !neighbourDaysShown_) {
        painter->restore();
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = date == selectedDate();
    const bool today = date == QDate::currentDate();
    // The dots keep a row of their own under the circle, so they never touch
    // it, however short the row.
    const qreal r = 2.5;
    const qreal dotRow = 2 * r + 4;
    const qreal d = qMax(qreal(8), qMin(qreal(rect.width() - 6), rect.height() - 2 - dotRow));
    const QRectF circle(rect.center().x() - d / 2.0 + 0.5, rect.top() + 2, d, d);
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.brand);
        painter->drawEllipse(circle);
    } else if (today) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(c.brand, 0.3));
        painter->drawEllipse(circle);
    }
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(selected || today ? QFont::Bold : QFont::Medium);
    painter->setFont(f);
    const bool enabled = isSelectable(date);
    painter->setPen(selected ? c.onBrand : !inMonth || !enabled ? c.textHint : c.textPrimary);
    painter->drawText(circle, Qt::AlignCenter, QString::number(date.day()));

    const QList<QColor> dots = markers_.value(date).mid(0, 3);
    if (!dots.isEmpty()) {
        const qreal gap = 3;
        const qreal count = qreal(dots.size());
        const qreal total = count * 2 * r + (count - 1) * gap;
        qreal x = rect.center().x() + 0.5 - total / 2;
        const qreal y = circle.bottom() + 2 + r;
        painter->setPen(Qt::NoPen);
        for (const QColor &dot : dots) {
            painter->setBrush(dot);
            painter->drawEllipse(QPointF(x + r, y), r, r);
            x += 2 * r + gap;
        }
    }
    painter->restore();
}

void MonthCalendar::restyle()
{
    const KitColors c = KitColors::of(this);
    QTextCharFormat header;
    header.setForeground(c.textSecondary);
    QFont hf = font();
    hf.setPixelSize(12);
    hf.setWeight(QFont::DemiBold);
    header.setFont(hf);
    header.setBackground(c.card);
    setHeaderTextFormat(header);
    // Weekends look like weekdays: the markers carry the meaning.
    QTextCharFormat weekday;
    weekday.setForeground(c.textPrimary);
    setWeekdayTextFormat(Qt::Saturday, weekday);
    setWeekdayTextFormat(Qt::Sunday, weekday);
    // The grid sits on whatever card holds the calendar.
    if (auto *view = findChild<QAbstractItemView *>()) {
        view->viewport()->setAutoFillBackground(false);
        view->setAutoFillBackground(false);
        QPalette pal = view->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::AlternateBase, c.surface);
        pal.setColor(QPalette::Text, c.textPrimary);
        pal.setColor(QPalette::WindowText, c.textPrimary);
        view->setPalette(pal);
    }
    if (auto *prev = findChild<QToolButton *>(QStringLiteral("qt_calendar_prevmonth")))
        prev->setIcon(KitIcons::icon(QStringLiteral("chevron_left"), 24, c.textSecondary));
    if (auto *next = findChild<QToolButton *>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(KitIcons::icon(QStringLiteral("chevron_right"), 24, c.textSecondary));
    if (auto *bar = findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar"))) {
        bar->setAutoFillBackground(true);
        QPalette pal = bar->palette();
        pal.setColor(QPalette::Window, c.card);
        pal.setColor(QPalette::ButtonText, c.textPrimary);
        pal.setColor(QPalette::WindowText, c.textPrimary);
        bar->setPalette(pal);
    }
    if (fixedLocale_)
        setLocale(*fixedLocale_);
    else if (auto *host = WindowHost::of(this))
        setLocale(host->texts().locale);
}

void MonthCalendar::changeEvent(QEvent *event)
{
    QCalendarWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::LanguageChange ||
        event->type() == QEvent::ParentChange)
        restyle();
}

} // namespace zumbel::platform::ui

#include "moc_month_calendar.cpp"
