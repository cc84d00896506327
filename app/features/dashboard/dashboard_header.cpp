/*
 * Builds the greeting block at the top of the home page once, from a user, a moment in time and
 * the texts passed in. The constructor picks the greeting through greetingForHour, shortens the
 * name through firstName and places both under a row of chips. It keeps none of its arguments, so
 * a later hour, name or language shows only in a newly built header. The painted background lies
 * behind labels that are themselves transparent.
 */
#include "app/features/dashboard/dashboard_header.h"

#include "app/core/widgets/green_header.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zumbel {

namespace {

constexpr qreal kCornerRadius = 28;

// A translucent white pill with an icon and a text.
QFrame *chip(const QString &name, const QString &iconName, const QString &text, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    // The "#name" selector limits the pill style to this frame. A bare background rule would pass
    // down to the icon and text labels and paint the translucent white over itself. The text
    // label's own name ends in "Text", so the selector does not match it.
    frame->setStyleSheet(QStringLiteral("#%1 { background: rgba(255,255,255,0.25); border-radius: 14px; }").arg(name));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 5, 12, 5);
    row->setSpacing(6);
    auto *icon = new platform::ui::TextLabel(frame);
    icon->setPixmap(platform::ui::KitIcons::pixmap(iconName, 14, Qt::white, frame->devicePixelRatioF()));
    auto *label = new platform::ui::TextLabel(text, frame);
    label->setObjectName(name + QStringLiteral("Text"));
    label->setStyleSheet(QStringLiteral("color: white; font-size: 12px; font-weight: 600; background: transparent;"));
    row->addWidget(icon);
    row->addWidget(label);
    return frame;
}

} // namespace

Greeting greetingForHour(int hour)
{
    // The tests run in rising order and each limit is exclusive, so every branch starts at the
    // limit before it: 11 is still morning, 12 is afternoon, 17 is evening. Hours from 18 on reach
    // the last return. The hour of an invalid QTime is -1, which lands in this first branch.
    if (hour < 6)
        return {QStringLiteral("dashboardGoodNight"), QStringLiteral("\U0001F31C")};
    if (hour < 10)
        return {QStringLiteral("dashboardGoodMorning"), QStringLiteral("\u2600\uFE0F")};
    if (hour < 12)
        return {QStringLiteral("dashboardGoodMorning"), QStringLiteral("\U0001F31E")};
    if (hour < 14)
        return {QStringLiteral("dashboardGoodAfternoon"), QStringLiteral("\U0001F31E")};
    if (hour < 17)
        return {QStringLiteral("dashboardGoodAfternoon"), QStringLiteral("\U0001F327\uFE0F")};
    if (hour < 18)
        return {QStringLiteral("dashboardGoodEvening"), QStringLiteral("\U0001F327\uFE0F")};
    return {QStringLiteral("dashboardGoodEvening"), QStringLiteral("\U0001F319")};
}

QString firstName(const QString &fullName)
{
    // Only a plain space splits the name, and nothing is trimmed. An empty name has no space and
    // comes back empty.
    const qsizetype space = fullName.indexOf(QLatin1Char(' '));
    return space < 0 ? fullName : fullName.left(space);
}

DashboardHeader::DashboardHeader(const AppUser &user, const QDateTime &now, const AppLocalizations &texts,
                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboardHeader"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 28, 24, 32);
    column->setSpacing(10);

    auto *chips = new QHBoxLayout();
    chips->setSpacing(8);
    // The locale of the texts, not the system's, names the day and month, so the date matches the
    // language of the greeting.
    chips->addWidget(chip(QStringLiteral("dashboardDateChip"), QStringLiteral("calendar_today"),
                          texts.locale().toString(now.date(), QStringLiteral("dddd, d MMMM")), this));
    const std::optional<UserSchoolRole> role = user.primaryRole();
    // A user without a role, or whose role has no name, gets the date chip alone instead of an
    // empty pill.
    if (role && !role->name().isEmpty())
        chips->addWidget(chip(QStringLiteral("dashboardSchoolChip"), QStringLiteral("school"), role->name(), this));
    chips->addStretch();
    column->addLayout(chips);

    const Greeting greeting = greetingForHour(now.time().hour());
    auto *greetingLine = new platform::ui::TextLabel(texts.text(greeting.key) + QLatin1Char(' ') + greeting.emoji,
                                                     this);
    greetingLine->setObjectName(QStringLiteral("dashboardGreeting"));
    greetingLine->setStyleSheet(
        QStringLiteral("color: rgba(255,255,255,0.9); font-size: 16px; background: transparent;"));
    column->addWidget(greetingLine);

    auto *name = new platform::ui::TextLabel(firstName(user.fullName()), this);
    name->setObjectName(QStringLiteral("dashboardFirstName"));
    name->setStyleSheet(QStringLiteral("color: white; font-size: 30px; font-weight: 800; background: transparent;"));
    column->addWidget(name);
}

void DashboardHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Painted over the full rect on each paint, so the background follows the widget when its
    // width changes.
    paintGreenHeader(p, rect(), kCornerRadius);
}

} // namespace zumbel

#include "moc_dashboard_header.cpp"
