/*
 * Shows what belongs to one calendar day below a heading with its date. The constructor lays out
 * only the heading and a stretch; setDay() then replaces everything in between with new tiles for
 * birthdays and events. The last part depends on the day's state: a placeholder while loading, a
 * notice for an empty day, or the attendance card when there are logs. The widget changes no data
 * itself and passes edit, delete and daily log requests on as signals.
 */
#include "app/features/calendar/calendar_day_summary.h"

#include "app/features/calendar/calendar_day_tiles.h"
#include "app/features/calendar/calendar_labels.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/text_label.h"
#include "shared/shimmer_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;

namespace {

// The leading FF is the alpha byte, which this QColor constructor ignores, so the colours are
// opaque. The tiles apply their own opacity to them.
const QColor kPresent(0xFF9DC49C);
const QColor kAbsent(0xFFE79A9A);
const QColor kChildBirthdayTint(0xFFF5C430);
const QColor kStaffBirthdayTint(0xFFE91E63);

} // namespace

CalendarDaySummary::CalendarDaySummary(QWidget *parent)
    : QWidget(parent), heading_(new platform::ui::TextLabel(this)), column_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("calendarDaySummary"));
    column_->setContentsMargins(16, 16, 16, 24);
    column_->setSpacing(10);
    heading_->setObjectName(QStringLiteral("calendarDayHeading"));
    heading_->setProperty("textRole", QStringLiteral("titleMedium"));
    column_->addWidget(heading_);
    // Keeps the content at the top when the widget is taller than its list.
    column_->addStretch();
}

// Replaces the whole list, so pointers to tiles from an earlier call are no longer valid
// afterwards.
void CalendarDaySummary::setDay(const Day &day)
{
    const auto texts = AppLocalizations::of(this);
    // Day and month names come from the app's locale; in English, 14 March 2026 reads "Saturday,
    // 14 March 2026".
    heading_->setText(texts->locale().toString(day.day, QStringLiteral("dddd, d MMMM yyyy")));
    heading_->setStyleSheet(
        QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(KitColors::of(this).textPrimary.name()));
    // A day's list is a handful of cards: made anew for each change.
    delete items_;
    // Deleting the old container has also destroyed its tiles and taken it out of column_. On the
    // first call items_ was null, which delete accepts.
    items_ = new QWidget(this);
    auto *list = new QVBoxLayout(items_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    // Index 1 lies between the heading at 0 and the stretch, and this holds only because the old
    // container is already gone.
    column_->insertWidget(1, items_);

    // Ages are asked for the year of the shown day and not the current one, so a day in another
    // year shows the age for that year.
    const int year = day.day.year();
    for (const ChildBirthday &birthday : day.childBirthdays) {
        list->addWidget(new BirthdayTile(
            texts->format(QStringLiteral("calendarChildBirthday"),
                          {{"name", birthday.firstName()}, {"n", QString::number(birthday.turningAge(year))}}),
            kChildBirthdayTint, items_));
    }
    for (const StaffBirthday &birthday : day.staffBirthdays) {
        list->addWidget(new BirthdayTile(texts->format(QStringLiteral("calendarStaffBirthday"),
                                                       {{"name", birthday.fullName()},
                                                        {"role", staffRoleLabel(*texts, birthday.role())},
                                                        {"n", QString::number(birthday.turningAge(year))}}),
                                         kStaffBirthdayTint, items_));
    }
    for (const CalendarEvent &event : day.events) {
        auto *tile = new EventTile(event, day.administrator, items_);
        // Signals are chained to signals, so tiles can be rebuilt on each call while listeners
        // stay connected to this widget.
        connect(tile, &EventTile::editRequested, this, &CalendarDaySummary::editRequested);
        connect(tile, &EventTile::deleteRequested, this, &CalendarDaySummary::deleteRequested);
        list->addWidget(tile);
    }

    // Loading is tested first, so the placeholder wins even if logs are already present. Once
    // loaded, a day with an event or a child's birthday but no logs gets neither the notice nor
    // the card.
    if (day.loading) {
        auto *shimmer = new ShimmerList(3, 68, 10, items_);
        shimmer->setObjectName(QStringLiteral("calendarDayShimmer"));
        list->addWidget(shimmer);
    } else if (day.logs.isEmpty() && day.events.isEmpty() && day.childBirthdays.isEmpty()) {
        // Staff birthdays alone leave the day without a log.
        auto *empty = new EmptyDay(day.day, day.classId, items_);
        connect(empty, &EmptyDay::startLogRequested, this, &CalendarDaySummary::dailyLogRequested);
        list->addWidget(empty);
    } else if (!day.logs.isEmpty()) {
        list->addWidget(attendanceCard(day));
    }
}

// Expects items_ to exist, since the card is created as its child; setDay() makes it before
// calling here.
QWidget *CalendarDaySummary::attendanceCard(const Day &day)
{
    const auto texts = AppLocalizations::of(this);
    const KitColors colors = KitColors::of(this);
    int present = 0;
    for (const DailyLog &log : day.logs)
        present += log.isPresent() ? 1 : 0;
    // A log that is not marked present counts as absent: 12 logs with 9 present give 3.
    const int absent = int(day.logs.size()) - present;

    auto *card = new QFrame(items_);
    card->setObjectName(QStringLiteral("calendarAttendanceCard"));
    // The selector names the card, because labels and chips are QFrames too and would otherwise
    // get the same border and background.
    card->setStyleSheet(QStringLiteral("QFrame#calendarAttendanceCard { background: %1; border: 1px solid %2; "
                                       "border-radius: 16px; }")
                            .arg(colors.card.name(), colors.border.name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(10);
    auto *presentChip = new StatChip(
        QStringLiteral("check_circle"),
        texts->format(QStringLiteral("calendarPresent"), {{"n", QString::number(present)}}), kPresent, card);
    presentChip->setObjectName(QStringLiteral("calendarPresentChip"));
    auto *absentChip = new StatChip(QStringLiteral("cancel"),
                                    texts->format(QStringLiteral("calendarAbsent"), {{"n", QString::number(absent)}}),
                                    kAbsent, card);
    absentChip->setObjectName(QStringLiteral("calendarAbsentChip"));
    chips->addWidget(presentChip, 1);
    chips->addWidget(absentChip, 1);
    column->addLayout(chips);
    auto *open = new QPushButton(card);
    platform::ui::setButtonText(
        open,
        texts->format(QStringLiteral("calendarOpenDailyLog"), {{"date", texts->locale().toString(day.day, "d MMM")}}));
    open->setObjectName(QStringLiteral("calendarOpenDailyLog"));
    open->setProperty("variant", QStringLiteral("filled"));
    open->setIcon(KitIcons::icon(QStringLiteral("edit_note"), 18, colors.onBrand));
    // The signal carries no date, so the receiver has to know which day is selected.
    connect(open, &QPushButton::clicked, this, &CalendarDaySummary::dailyLogRequested);
    column->addWidget(open);
    return card;
}

} // namespace zumbel

#include "moc_calendar_day_summary.cpp"
