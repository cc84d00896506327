/*
 * Paints the card and keeps its header in step with what it holds. The setters for fill, radius,
 * border and accent store a value and ask for a repaint, and paintEvent looks up the kit colours
 * anew. The icon is a ready-made pixmap instead, so refreshIcon has to render it again when its
 * name, its colour or the style changes.
 */
#include "platform/ui/section_card.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zumbel::platform::ui {

// header_ is declared before icon_ and title_, so it exists by the time they take it as parent;
// keep that order in the class.
SectionCard::SectionCard(const QString &title, QWidget *parent)
    : QFrame(parent), header_(new QWidget(this)), icon_(new TextLabel(header_)), title_(new TextLabel(header_))
{
    setObjectName(QStringLiteral("sectionCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(12);
    headerLayout_ = new QHBoxLayout(header_);
    headerLayout_->setContentsMargins(0, 0, 0, 0);
    headerLayout_->setSpacing(8);
    icon_->setFixedSize(20, 20);
    icon_->hide();
    headerLayout_->addWidget(icon_);
    title_->setObjectName(QStringLiteral("sectionTitle"));
    title_->setProperty("textRole", QStringLiteral("titleMedium"));
    headerLayout_->addWidget(title_, 1);
    outer->addWidget(header_);
    content_ = new QVBoxLayout;
    content_->setSpacing(8);
    outer->addLayout(content_);
    // There is no icon yet, so an empty title hides the header and the content starts at the top
    // margin.
    setTitle(title);
}

void SectionCard::setTitle(const QString &title)
{
    title_->setText(title);
    header_->setVisible(!title.isEmpty() || !iconName_.isEmpty());
}

void SectionCard::setIconName(const QString &name, std::optional<QColor> color)
{
    iconName_ = name;
    iconColor_ = color;
    icon_->setVisible(!name.isEmpty());
    header_->setVisible(!title_->text().isEmpty() || !name.isEmpty());
    refreshIcon();
}

void SectionCard::setTrailing(QWidget *widget)
{
    widget->setParent(header_);
    // The title takes the row's spare width, which pushes this to the far end; a second widget
    // goes after the first and does not replace it.
    headerLayout_->addWidget(widget);
    header_->show();
}

void SectionCard::setFill(Fill fill)
{
    fill_ = fill;
    update();
}

void SectionCard::setRadius(int radius)
{
    radius_ = radius;
    update();
}

void SectionCard::setBorderVisible(bool visible)
{
    border_ = visible;
    update();
}

void SectionCard::setAccent(std::optional<QColor> background, std::optional<QColor> border)
{
    background_ = background;
    borderColor_ = border;
    update();
}

void SectionCard::refreshIcon()
{
    if (!iconName_.isEmpty())
        icon_->setPixmap(
            KitIcons::pixmap(iconName_, 20, iconColor_.value_or(KitColors::of(this).brand), devicePixelRatioF()));
}

void SectionCard::paintEvent(QPaintEvent *)
{
    const KitColors c = KitColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(background_.value_or(fill_ == Fill::Card ? c.card : c.surface));
    // A border colour from setAccent draws the outline even after setBorderVisible(false).
    if (border_ || borderColor_)
        p.setPen(QPen(borderColor_.value_or(c.border), 1));
    else
        p.setPen(Qt::NoPen);
    // Half a pixel in, the 1-wide pen covers whole pixels: in a card 100 wide the left line fills
    // 0 to 1 and the right one 99 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

void SectionCard::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        refreshIcon();
}

} // namespace zumbel::platform::ui

#include "moc_section_card.cpp"
