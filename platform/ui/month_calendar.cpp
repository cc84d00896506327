/*
 * Turns the stock QCalendarWidget into a themed card with its own month header, marker dots and
 * days that can be refused. The base class keeps the page and the selection; its signals drive
 * showPage(), which updates the header, and keepSelectable(), which undoes a refused choice. Mouse
 * events on the inner view pass through eventFilter() first, which maps the position to a date and
 * swallows clicks on refused or empty cells. restyle() reapplies colours, fonts and locale
 * whenever the theme, language or parent changes.
 */
#include "platform/ui/month_calendar.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/window_host.h"

#include "platform/ui/kit_icons.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>
#include <QToolButton>

namespace zumbel::platform::ui {

MonthCalendar::MonthCalendar(QWidget *parent) : QCalendarWidget(parent)
{
    setObjectName(QStringLiteral("monthCalendar"));
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
    setMinimumSize(320, 300);
    // Only the rounded card is painted; its corners show the page.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setNavigationBarVisible(false);
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("monthCalendarHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 4);
    const auto arrow = [header](const char *name) {
        auto *button = new QToolButton(header);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        // The 20 px border radius set in restyle() is half of this size, which makes the hover
        // fill a circle.
        button->setFixedSize(40, 40);
        button->setIconSize(QSize(24, 24));
        return button;
    };
    previous_ = arrow("monthCalendarPrevious");
    next_ = arrow("monthCalendarNext");
    title_ = new QLabel(header);
    title_->setObjectName(QStringLiteral("monthCalendarTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    row->addWidget(previous_);
    row->addWidget(title_, 1);
    row->addWidget(next_);
    // The header goes above the grid in the base class's own layout, in the place of the hidden
    // navigation bar.
    if (auto *column = qobject_cast<QBoxLayout *>(layout())) {
        column->setContentsMargins(12, 8, 12, 12);
        column->insertWidget(0, header);
    }
    connect(previous_, &QToolButton::clicked, this, &QCalendarWidget::showPreviousMonth);
    connect(next_, &QToolButton::clicked, this, &QCalendarWidget::showNextMonth);
    connect(this, &QCalendarWidget::currentPageChanged, this, &MonthCalendar::showPage);
    // Qt runs the filter installed last first, so this calendar judges a click before the view
    // acts on it.
    if (auto *view = findChild<QAbstractItemView *>())
        view->viewport()->installEventFilter(this);
    connect(this, &QCalendarWidget::selectionChanged, this, &MonthCalendar::keepSelectable);
    // Must come last: it styles the arrows and the title and ends in showPage(), which uses them
    // too.
    restyle();
}

void MonthCalendar::showPage()
{
    const QDate first(yearShown(), monthShown(), 1);
    // The standalone form is the one for a month name without a day, which differs in languages
    // that inflect it.
    title_->setText(locale().standaloneMonthName(monthShown()) + QLatin1Char(' ') + QString::number(yearShown()));
    // First days of months are compared, so the day within the limit does not matter. With a
    // minimum of 15 March the arrow is off in March and on in April.
    previous_->setEnabled(first > QDate(minimumDate().year(), minimumDate().month(), 1));
    next_->setEnabled(first < QDate(maximumDate().year(), maximumDate().month(), 1));
}

void MonthCalendar::showEvent(QShowEvent *event)
{
    QCalendarWidget::showEvent(event);
    // The range may have changed since the page did.
    showPage();
}

void MonthCalendar::paintEvent(QPaintEvent *)
{
    // A card like the others: rounded, bordered, on the page's background.
    const KitColors c = KitColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // A 1 px pen is centred on its path; the half-pixel inset puts the border on whole pixels and
    // inside the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(card, c.card);
    p.setPen(QPen(c.border, 1));
    p.drawPath(card);
}

// An empty predicate lifts the restriction. A current selection that the new predicate refuses is
// not changed here; there is just no day to go back to until an accepted one is chosen.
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
    // Stored as well as applied, because restyle() would otherwise put the host's locale back.
    fixedLocale_ = locale;
    setLocale(locale);
}

// setSelectedDate() emits selectionChanged again and re-enters this slot, which ends there as long
// as the predicate still accepts the remembered day. Other listeners can therefore be called for
// the refused day as well as for the restored one. With no remembered day the refused one stays
// selected.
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
    // An empty list drops the entry, so the hash holds no days without dots through this path.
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
    // Text that is not a number, such as a weekday name, becomes 0 and is rejected below.
    const int day = index.data(Qt::DisplayRole).toInt();
    if (week < 0 || day <= 0)
        return false;
    // A 30 in week 0 belongs to the month before and a 4 in week 5 to the month after, while a 28
    // in week 4 is the shown month's own.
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
        // With June shown, a 30 in the first week becomes 30 May and a 4 in the last week 4 July.
        // addMonths() also carries over the turn of the year.
        month = month.addMonths(week <= 1 ? -1 : 1);
    }
    return QDate(month.year(), month.month(), day);
}

bool MonthCalendar::eventFilter(QObject *watched, QEvent *event)
{
    // Release and double click are held back along with the press, since the view could still
    // choose the day on one of them.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
        event->type() == QEvent::MouseButtonDblClick) {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        // Empty neighbour cells are not days to choose.
        if (!neighbourDaysShown_ && isNeighbourCell(pos))
            return true;
        if (selectable_) {
            const QDate date = dateAt(pos);
            // Cells without a day give an invalid date and go on to the base class.
            if (date.isValid() && !isSelectable(date))
                return true;
        }
    }
    return QCalendarWidget::eventFilter(watched, event);
}

void MonthCalendar::paintCell(QPainter *painter, const QRect &rect, QDate date) const
{
    const KitColors c = KitColors::of(this);
    // Paired with a restore() on both ways out, so the pen, brush and font set here do not leak
    // into the next cell.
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
    // The circle takes what the dot row and margins leave, but at least 8 px. In a 48 x 40 cell
    // that is the smaller of 42 and 40 - 2 - 9, so 29.
    const qreal d = qMax(qreal(8), qMin(qreal(rect.width() - 6), rect.height() - 2 - dotRow));
    // QRect::center() names a pixel; adding 0.5 gives the middle of it, 24.5 in a cell 49 px wide
    // that starts at 0.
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
    // The predicate runs for each day drawn, on each repaint, so it should be quick.
    const bool enabled = isSelectable(date);
    // Selection wins over greying, so a refused day that is still selected stays readable on the
    // brand circle.
    painter->setPen(selected ? c.onBrand : !inMonth || !enabled ? c.textHint : c.textPrimary);
    painter->drawText(circle, Qt::AlignCenter, QString::number(date.day()));

    const QList<QColor> dots = markers_.value(date).mid(0, 3);
    if (!dots.isEmpty()) {
        const qreal gap = 3;
        const qreal count = qreal(dots.size());
        // Three dots take 3 * 5 + 2 * 3 = 21 px, so the row starts 10.5 px left of the centre and
        // x moves on by 8 for each dot.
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
    // The colours are written into the style sheet as text, so a theme change needs this whole
    // method again. HexArgb keeps the 0.2 opacity, which the default name() would drop.
    const QString arrowStyle = QStringLiteral(
                                   "QToolButton { border: none; border-radius: 20px; background: transparent; }"
                                   "QToolButton:hover { background: %1; }")
                                   .arg(withOpacity(c.brand, 0.2).name(QColor::HexArgb));
    previous_->setStyleSheet(arrowStyle);
    next_->setStyleSheet(arrowStyle);
    previous_->setIcon(KitIcons::icon(QStringLiteral("chevron_left"), 24, c.textPrimary));
    next_->setIcon(KitIcons::icon(QStringLiteral("chevron_right"), 24, c.textPrimary));
    title_->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 700; background: transparent;")
                              .arg(c.textPrimary.name()));
    // A fixed locale comes first, then the host's; with neither, the widget's current locale
    // stays.
    if (fixedLocale_)
        setLocale(*fixedLocale_);
    else if (auto *host = WindowHost::of(this))
        setLocale(host->texts().locale);
    // Called even after setLocale(), because setting an unchanged locale sends no LocaleChange to
    // refresh the title.
    showPage();
}

void MonthCalendar::changeEvent(QEvent *event)
{
    QCalendarWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::LanguageChange ||
        event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange)
        restyle();
    else if (event->type() == QEvent::LocaleChange)
        showPage();
}

} // namespace zumbel::platform::ui

#include "moc_month_calendar.cpp"
