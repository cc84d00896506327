/*
 * Draws and styles the building blocks of the billing hub. The summary card and the action button
 * share paintTileCard() for their background, and each adds its own content: the card through
 * child labels in a layout, the button by painting icon and text itself with a badge widget on
 * top. Colours come from the current theme, apart from the accent each piece is given when it is
 * created.
 */
#include "app/features/billing/billing_hub_parts.h"

#include "app/core/widgets/theme_colors.h"
#include "platform/ui/badge.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zumbel {

// Opens and closes its own painter on the widget. A caller that also paints must create its
// painter afterwards, since a widget takes only one active painter at a time.
void paintTileCard(QWidget *widget, bool hovered)
{
    // As the kit's navigation tiles, so the hub's cards and tiles match.
    const auto c = platform::ui::KitColors::of(widget);
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(c.border, 1));
    // Hovering lightens a dark card by 15 percent but darkens a light one slightly, as a light
    // card has little room to get brighter.
    painter.setBrush(hovered ? (c.dark ? c.card.lighter(115) : c.card.darker(102)) : c.card);
    // The pen is centred on the outline, so half a pixel of inset puts the 1-pixel border on whole
    // pixels inside the widget instead of clipping it.
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

BillingHeading::BillingHeading(QWidget *parent) : platform::ui::TextLabel(parent)
{
    setContentsMargins(4, 12, 0, 4);
}

// Reads the theme colour on each call, so setting the text again also renews the style.
void BillingHeading::setHeading(const QString &text)
{
    setText(text.toUpper());
    const auto colors = themeColors(this);
    restyle(this,
            QStringLiteral("color: %1; font-size: 12px; font-weight: 700; letter-spacing: 1px;")
                .arg(colors.textSecondary.name()));
}

BillingSummaryCard::BillingSummaryCard(const QString &namePrefix, const QString &iconName, const QColor &accent,
                                       QWidget *parent)
    : QWidget(parent), iconName_(iconName), accent_(accent), icon_(new platform::ui::TextLabel(this)),
      value_(new platform::ui::TextLabel(this)), label_(new platform::ui::TextLabel(this)),
      subtitle_(new platform::ui::TextLabel(this))
{
    // The prefix keeps the names of several cards apart: "billingOutstanding" gives
    // billingOutstandingCard, billingOutstandingValue and so on.
    setObjectName(namePrefix + QStringLiteral("Card"));
    value_->setObjectName(namePrefix + QStringLiteral("Value"));
    label_->setObjectName(namePrefix + QStringLiteral("Label"));
    subtitle_->setObjectName(namePrefix + QStringLiteral("Subtitle"));
    setMinimumHeight(110);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(4);
    // Values start under the icon, so two cards side by side line up whether
    // or not one has a subtitle.
    column->addWidget(icon_);
    column->addSpacing(8);
    column->addWidget(value_);
    column->addWidget(label_);
    column->addWidget(subtitle_);
    column->addStretch();
    restyleCard();
}

void BillingSummaryCard::setTexts(const QString &value, const QString &label, const QString &subtitle)
{
    value_->setText(value);
    label_->setText(label);
    subtitle_->setText(subtitle);
    // A hidden label takes no room in the layout, so an empty subtitle leaves no gap.
    subtitle_->setVisible(!subtitle.isEmpty());
}

void BillingSummaryCard::restyleCard()
{
    const auto colors = themeColors(this);
    // Qt style sheets write the namespace separator as two hyphens. Naming the type keeps the
    // border off the labels inside the card.
    restyle(this,
            QStringLiteral("zumbel--BillingSummaryCard { background: %1; border: 1px solid %2; "
                           "border-radius: 16px; }")
                .arg(colors.surface.name(), colors.border.name()));
    icon_->setPixmap(platform::ui::KitIcons::pixmap(iconName_, 24, accent_, devicePixelRatioF()));
    restyle(value_, QStringLiteral("color: %1; font-size: 22px; font-weight: 800;").arg(colors.textPrimary.name()));
    restyle(label_, QStringLiteral("color: %1; font-size: 13px;").arg(colors.textSecondary.name()));
    restyle(subtitle_, QStringLiteral("color: %1; font-size: 12px;").arg(accent_.name()));
}

void BillingSummaryCard::paintEvent(QPaintEvent *)
{
    // Never drawn as hovered, because the card cannot be clicked.
    paintTileCard(this, false);
}

void BillingSummaryCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colours are fixed into the style sheets and the icon, so a new palette has to rebuild
    // them.
    if (event->type() == QEvent::PaletteChange)
        restyleCard();
}

BillingActionButton::BillingActionButton(const QString &iconName, const QColor &accent, QWidget *parent)
    : QAbstractButton(parent), iconName_(iconName), accent_(accent), badge_(new platform::ui::Badge(this))
{
    setCursor(Qt::PointingHandCursor);
    badge_->setCount(0);
}

void BillingActionButton::setBadgeCount(int count)
{
    badgeCount_ = count;
    badge_->setCount(count);
    badge_->setVisible(count > 0);
    // A new count can change the badge's width while the button keeps its size, so Qt sends no
    // resize event. Passing null works because the handler ignores its argument; it must stay that
    // way.
    resizeEvent(nullptr);
}

QSize BillingActionButton::sizeHint() const
{
    return {100, 104};
}

// Shared by painting and badge placement so that the two cannot drift apart. A button 100 wide
// gets its 48-pixel circle at x = 26, y = 10.
QRect BillingActionButton::iconRect() const
{
    return {width() / 2 - 24, 10, 48, 48};
}

void BillingActionButton::resizeEvent(QResizeEvent *)
{
    const QSize size = badge_->sizeHint();
    const QRect icon = iconRect();
    // Centres the badge on the circle's right edge with a third of it above the top. At width 100,
    // an 18 x 18 badge goes to (64, 4).
    badge_->setGeometry(icon.right() - size.width() / 2, icon.top() - size.height() / 3, size.width(), size.height());
}

void BillingActionButton::paintEvent(QPaintEvent *)
{
    paintTileCard(this, underMouse());
    const auto colors = themeColors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect icon = iconRect();
    QColor tint = accent_;
    tint.setAlphaF(0.15f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(icon);
    const QPixmap symbol = platform::ui::KitIcons::pixmap(iconName_, 24, accent_, devicePixelRatioF());
    // Half of the 24-pixel symbol is taken off the centre. The size is in logical pixels; the
    // device ratio only makes the pixmap sharper.
    painter.drawPixmap(icon.center() - QPoint(12, 12), symbol);
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    painter.setPen(colors.textPrimary);
    // At a height of 104 the circle ends at 57, so the text area runs from 63 to 100. The mnemonic
    // flag shows a doubled ampersand as one and underlines the letter after a single one.
    painter.drawText(QRect(4, icon.bottom() + 6, width() - 8, height() - icon.bottom() - 10),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, text());
}

} // namespace zumbel

#include "moc_billing_hub_parts.cpp"
