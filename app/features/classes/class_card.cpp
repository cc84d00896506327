/*
 * Draws one class as a clickable card and keeps its colours in step with the theme. The
 * constructor lays out empty parts, setClass() fills them and stores the class colour in color_,
 * and restyle() turns color_ and the current theme into style sheets and icons. A palette change
 * reruns restyle() alone, so the texts stay as they were. Clicks leave the card as signals, and
 * the owner decides where they lead.
 */
#include "app/features/classes/class_card.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/classes/class_ink.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitIcons;

ClassCard::ClassCard(QWidget *parent) : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    // As tall as its parts need: a long list scrolls rather than squeezing
    // the cards until their buttons lose their labels.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(12);

    auto *top = new QHBoxLayout();
    top->setSpacing(14);
    initial_ = new platform::ui::TextLabel(this);
    initial_->setObjectName(QStringLiteral("classCardInitial"));
    initial_->setFixedSize(52, 52);
    initial_->setAlignment(Qt::AlignCenter);
    top->addWidget(initial_);

    auto *info = new QVBoxLayout();
    info->setSpacing(6);
    auto *nameRow = new QHBoxLayout();
    nameRow->setSpacing(8);
    dot_ = new platform::ui::TextLabel(this);
    dot_->setFixedSize(10, 10);
    name_ = new platform::ui::TextLabel(this);
    name_->setObjectName(QStringLiteral("classCardName"));
    // The zumbel:: prefix is needed: inside the class the plain name finds the member restyle(),
    // which takes no arguments.
    zumbel::restyle(name_, QStringLiteral("font-size: 17px; font-weight: 800;"));
    name_->setMinimumWidth(40);
    nameRow->addWidget(dot_);
    nameRow->addWidget(name_, 1);
    info->addLayout(nameRow);
    auto *pills = new QHBoxLayout();
    pills->setSpacing(6);
    ageGroup_ = new platform::ui::StatusPill(QString(), QColor(), this);
    ageGroup_->setObjectName(QStringLiteral("classCardAgeGroup"));
    ageGroup_->setIconName(QStringLiteral("cake"));
    children_ = new platform::ui::StatusPill(QString(), QColor(), this);
    children_->setObjectName(QStringLiteral("classCardChildren"));
    children_->setIconName(QStringLiteral("child_care"));
    pills->addWidget(ageGroup_);
    pills->addWidget(children_);
    pills->addStretch();
    info->addLayout(pills);
    top->addLayout(info, 1);
    chevron_ = new platform::ui::TextLabel(this);
    top->addWidget(chevron_);
    column->addLayout(top);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    logToday_ = new QPushButton(this);
    logToday_->setObjectName(QStringLiteral("classCardLogToday"));
    weeklyPlan_ = new QPushButton(this);
    weeklyPlan_->setObjectName(QStringLiteral("classCardWeeklyPlan"));
    // Equal stretch gives the two buttons the same share of the width, whatever their labels.
    for (QPushButton *button : {logToday_, weeklyPlan_}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setProperty("variant", QStringLiteral("text"));
        buttons->addWidget(button, 1);
    }
    column->addLayout(buttons);

    // The buttons accept their own mouse events, so a click on one does not also reach the card
    // and emit opened().
    connect(logToday_, &QPushButton::clicked, this, &ClassCard::logTodayRequested);
    connect(weeklyPlan_, &QPushButton::clicked, this, &ClassCard::weeklyPlanRequested);
}

// The remainder is taken twice because % keeps the sign in C++: position 5 gives entry 1, and -1
// gives -1, then 3, rather than an index before the array.
QColor ClassCard::cardColor(const std::optional<QString> &color, int position)
{
    static const QColor palette[] = {QColor(0x9D, 0xC4, 0x9C), QColor(0xA5, 0xD4, 0xDC), QColor(0xE8, 0xB8, 0x9A),
                                     QColor(0xB8, 0xE0, 0xC8)};
    return classColor(color, palette[((position % 4) + 4) % 4]);
}

void ClassCard::setClass(const SchoolClass &schoolClass, int position, const AppLocalizations &texts)
{
    // Must come before restyle() at the end, which reads color_.
    color_ = cardColor(schoolClass.color(), position);
    // A class without a name shows "?"; "bears" shows "B".
    initial_->setText(schoolClass.name().isEmpty() ? QStringLiteral("?") : schoolClass.name().left(1).toUpper());
    name_->setText(schoolClass.name());
    // Hiding the pill keeps a class without an age group from showing an empty one.
    ageGroup_->setVisible(schoolClass.ageGroup().has_value());
    ageGroup_->setText(schoolClass.ageGroup().value_or(QString()));
    // "children" for every count, one included.
    children_->setText(texts.format(QStringLiteral("nChildren"),
                                    {{QStringLiteral("count"), QString::number(schoolClass.childCount())}}));
    platform::ui::setButtonText(logToday_, texts.text(QStringLiteral("logToday")));
    platform::ui::setButtonText(weeklyPlan_, texts.text(QStringLiteral("weeklyPlan")));
    restyle();
}

// Qt sends the release to the widget that took the press, even if the pointer has left it. The
// rect() test lets a user cancel by dragging off the card before letting go.
void ClassCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit opened();
    QFrame::mouseReleaseEvent(event);
}

// The theme colours are written into style strings and drawn into pixmaps, which do not follow the
// palette by themselves.
void ClassCard::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void ClassCard::restyle()
{
    const auto colors = themeColors(this);
    const ClassInk::Card ink = ClassInk::card(color_, colors.surface, platform::ui::KitColors::of(this).dark);
    // Style sheets write the namespace separator "::" as "--". Naming the class keeps the
    // background and border off the labels and buttons inside the card.
    zumbel::restyle(this,
                    QStringLiteral("zumbel--ClassCard { background: %1; border: 1px solid %2; border-radius: 18px; }")
                        .arg(colors.surface.name(), colors.border.name()));
    zumbel::restyle(initial_,
                    QStringLiteral("background: %1; color: %2; border-radius: 14px; font-size: 22px; "
                                   "font-weight: 800;")
                        .arg(ink.initialFill.name(), ink.initialText.name()));
    // HexArgb keeps the colour's alpha, which plain name() would drop. The 5px radius is half the
    // dot's 10px side, which makes it a circle.
    zumbel::restyle(dot_, QStringLiteral("background: %1; border-radius: 5px;").arg(color_.name(QColor::HexArgb)));
    ageGroup_->setInk(ink.pill);
    children_->setInk(ink.pill);
    // Drawn for the screen's pixel ratio, so the arrow stays sharp on high-density displays.
    chevron_->setPixmap(KitIcons::pixmap(QStringLiteral("chevron_right"), 22, colors.textHint, devicePixelRatioF()));
    logToday_->setIcon(KitIcons::icon(QStringLiteral("edit_note"), 18, QColor(0x6B, 0x9E, 0x6A)));
    weeklyPlan_->setIcon(KitIcons::icon(QStringLiteral("event_note"), 18, QColor(0x5F, 0x8F, 0xC8)));
}

} // namespace zumbel

#include "moc_class_card.cpp"
