/*
 * Draws the cards that make up a day's list: events, birthdays, attendance counts and the notice
 * for a day without entries. Each tile reads its texts and colours once, in its constructor, and
 * builds its row there; only the event tile also paints its own background, and it looks up the
 * card colours on each paint. Tiles do not act on data: the event menu and the start button emit
 * signals for the owner to handle.
 */
#include "app/features/calendar/calendar_day_tiles.h"

#include "app/features/calendar/calendar_labels.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/elided_text_label.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;
using platform::ui::withOpacity;

namespace {

// The pixmap is rendered for the parent's pixel ratio so it stays sharp on high-density screens,
// while the fixed size is in logical pixels. The parent must not be null.
QLabel *iconLabel(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setPixmap(KitIcons::pixmap(name, size, color, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

// event_ is kept because the menu actions and paintEvent() need the event after the constructor
// has returned. Only an administrator gets the menu, and so only there can the edit and delete
// signals be emitted.
EventTile::EventTile(const CalendarEvent &event, bool administrator, QWidget *parent) : QFrame(parent), event_(event)
{
    setObjectName(QStringLiteral("eventTile"));
    const auto texts = AppLocalizations::of(this);
    const KitColors colors = KitColors::of(this);
    const QColor accent = event.displayColor();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(12);

    auto *icon = new platform::ui::TextLabel(this);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(KitIcons::pixmap(eventTypeIconName(event.eventType()), 22, accent, devicePixelRatioF()));
    // HexArgb is needed here, as the plain name() leaves out the alpha and would give a solid
    // square.
    icon->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 10px;").arg(withOpacity(accent, 0.15).name(QColor::HexArgb)));
    row->addWidget(icon);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *title = new platform::ui::TextLabel(event.title(), this);
    title->setObjectName(QStringLiteral("eventTileTitle"));
    title->setStyleSheet(
        QStringLiteral("font-size: 15px; font-weight: 700; color: %1;").arg(colors.textPrimary.name()));
    column->addWidget(title);
    const QString description = event.description().value_or(QString());
    auto *subtitle = new platform::ui::TextLabel(this);
    subtitle->setObjectName(QStringLiteral("eventTileSubtitle"));
    // Without a description, the name of the event type takes its place, so the second row still
    // has text.
    const QString line = description.isEmpty() ? localizedEventType(*texts, event.eventType()) : description;
    // Only the first line is shown, and the tooltip holds the whole text: "Bring hats\nand water"
    // shows "Bring hats".
    subtitle->setText(line.section(QLatin1Char('\n'), 0, 0));
    platform::ui::setPlainToolTip(subtitle, line);
    subtitle->setMinimumWidth(40);
    // Ignored keeps a long description from widening the tile; the label takes the width that is
    // left, but no less than 40.
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitle->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(colors.textSecondary.name()));
    column->addWidget(subtitle);
    row->addLayout(column, 1);

    // The menu and the repeat mark share the end of the row, so an administrator sees the menu
    // even on a yearly event, without the mark.
    if (administrator) {
        menu_ = new QToolButton(this);
        menu_->setObjectName(QStringLiteral("eventTileMenu"));
        menu_->setAutoRaise(true);
        // The menu opens on a plain click, with no separate action on the button. The style below
        // removes the arrow that Qt would draw beside the icon.
        menu_->setPopupMode(QToolButton::InstantPopup);
        menu_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        menu_->setIcon(KitIcons::icon(QStringLiteral("more_vert"), 20, colors.textSecondary));
        // setMenu() does not take ownership, so the button is made the parent to have the menu
        // deleted with it.
        auto *menu = new QMenu(menu_);
        QAction *edit = platform::ui::addMenuAction(menu, texts->text(QStringLiteral("calendarEdit")));
        // A fixed key that stays the same whatever language the label is in.
        edit->setData(QStringLiteral("edit"));
        QAction *remove = platform::ui::addMenuAction(menu, texts->text(QStringLiteral("calendarDelete")));
        remove->setData(QStringLiteral("delete"));
        remove->setIcon(KitIcons::icon(QStringLiteral("delete_outline"), 18, KitColors::of(this).danger()));
        connect(edit, &QAction::triggered, this, [this] { emit editRequested(event_); });
        connect(remove, &QAction::triggered, this, [this] { emit deleteRequested(event_); });
        menu_->setMenu(menu);
        row->addWidget(menu_);
    } else if (event.isYearly()) {
        auto *repeat = iconLabel(QStringLiteral("repeat"), 16, colors.textHint, this);
        repeat->setObjectName(QStringLiteral("eventTileYearly"));
        row->addWidget(repeat);
    }
}

// Paints without calling QFrame's own version. The order matters: fill, then border, then the
// coloured strip, which covers the border on the left edge.
void EventTile::paintEvent(QPaintEvent *)
{
    const KitColors c = KitColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The 1-pixel pen is centred on the path, so the half-pixel inset keeps the line inside the
    // widget: at width 100 the path runs from 0.5 to 99.5 and the line from 0 to 100.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(card, c.card);
    p.setPen(QPen(c.border, 1));
    p.drawPath(card);
    // Clipping to the card makes the square strip follow the rounded corners.
    p.setClipPath(card);
    p.fillRect(QRectF(0, 0, 4, height()), event_.displayColor());
}

BirthdayTile::BirthdayTile(const QString &text, const QColor &tint, QWidget *parent)
    : QFrame(parent), label_(new platform::ui::TextLabel(text, this))
{
    setObjectName(QStringLiteral("birthdayTile"));
    const KitColors colors = KitColors::of(this);
    // One tint gives both colours, faint for the fill and stronger for the border, so a caller
    // passes an opaque colour.
    setStyleSheet(
        QStringLiteral("QFrame#birthdayTile { background: %1; border: 1px solid %2; border-radius: 14px; }")
            .arg(withOpacity(tint, 0.14).name(QColor::HexArgb), withOpacity(tint, 0.35).name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto *cake = new platform::ui::TextLabel(QStringLiteral("🎂"), this);
    cake->setStyleSheet(QStringLiteral("font-size: 22px; background: transparent;"));
    row->addWidget(cake);
    label_->setObjectName(QStringLiteral("birthdayTileText"));
    // A long name wraps and makes the tile taller instead of being cut off.
    label_->setWordWrap(true);
    label_->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600; color: %1; background: transparent;")
                              .arg(colors.textPrimary.name()));
    row->addWidget(label_, 1);
}

QString BirthdayTile::text() const
{
    return label_->text();
}

// The given colour is used in full for icon and text, and at 10 and 20 percent opacity for fill
// and border.
StatChip::StatChip(const QString &iconName, const QString &label, const QColor &color, QWidget *parent)
    : QFrame(parent), label_(new platform::ui::TextLabel(label, this))
{
    setObjectName(QStringLiteral("statChip"));
    setStyleSheet(
        QStringLiteral("QFrame#statChip { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(withOpacity(color, 0.10).name(QColor::HexArgb), withOpacity(color, 0.20).name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    // Together with the stretch at the end, this centres icon and text when the chip is given
    // extra width.
    row->addStretch();
    row->addWidget(iconLabel(iconName, 18, color, this));
    label_->setStyleSheet(
        QStringLiteral("font-size: 14px; font-weight: 700; color: %1; background: transparent;").arg(color.name()));
    row->addWidget(label_);
    row->addStretch();
}

QString StatChip::text() const
{
    return label_->text();
}

// Chooses one notice by elimination, with the constructor returning as soon as a case fits. The
// start button is therefore reached only for a weekday that is not in the future and has a class.
EmptyDay::EmptyDay(const QDate &day, const QString &classId, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("emptyDay"));
    const auto texts = AppLocalizations::of(this);
    const KitColors colors = KitColors::of(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 8);
    column->setSpacing(12);
    auto *notice = new platform::ui::TextLabel(this);
    notice->setObjectName(QStringLiteral("emptyDayText"));
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("font-size: 14px; color: %1;").arg(colors.textSecondary.name()));
    column->addWidget(notice);
    // Qt counts Monday as 1, so Saturday is 6 and Sunday 7. Tested before the future check, so a
    // coming Saturday is called a weekend and not a day without a log yet.
    if (day.dayOfWeek() >= Qt::Saturday) {
        notice->setText(texts->text(QStringLiteral("calendarWeekend")));
        return;
    }
    // Today is not later than itself, so it falls through and a log can be started for it.
    if (day > QDate::currentDate()) {
        notice->setText(texts->text(QStringLiteral("calendarNoLogYet")));
        return;
    }
    notice->setText(texts->text(QStringLiteral("calendarNoLogRecorded")));
    // With no class chosen the notice stands alone, without a button.
    if (classId.isEmpty())
        return;
    auto *start = new QPushButton(this);
    platform::ui::setButtonText(
        start, texts->format(QStringLiteral("calendarStartLog"), {{"date", texts->locale().toString(day, "d MMM")}}));
    start->setObjectName(QStringLiteral("emptyDayStartLog"));
    start->setIcon(KitIcons::icon(QStringLiteral("add"), 18, KitColors::of(this).onBrand));
    start->setProperty("variant", QStringLiteral("filled"));
    connect(start, &QPushButton::clicked, this, &EmptyDay::startLogRequested);
    column->addWidget(start);
}

} // namespace zumbel

#include "moc_calendar_day_tiles.cpp"
