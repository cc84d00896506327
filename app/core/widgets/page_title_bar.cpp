/*
 * Lays out a back button, a title and trailing widgets in one row, and forwards the button's click
 * as backPressed(), leaving navigation to the listener. The icon is made in a theme colour, so it
 * is made again when the palette changes.
 */
#include "app/core/widgets/page_title_bar.h"

#include "app/core/widgets/theme_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace zumbel {

PageTitleBar::PageTitleBar(const QString &namePrefix, QWidget *parent)
    : QWidget(parent), row_(new QHBoxLayout(this)), back_(new QToolButton(this)),
      title_(new platform::ui::TextLabel(this))
{
    row_->setContentsMargins(8, 8, 12, 8);
    back_->setObjectName(namePrefix + QStringLiteral("Back"));
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    title_->setObjectName(namePrefix + QStringLiteral("Title"));
    title_->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800;"));
    row_->addWidget(back_);
    // The title takes the spare width, which pushes widgets from addTrailing() to the right end,
    // in call order.
    row_->addWidget(title_, 1);
    connect(back_, &QToolButton::clicked, this, &PageTitleBar::backPressed);
    refreshIcon();
}

void PageTitleBar::setTitle(const QString &title)
{
    title_->setText(title);
}

void PageTitleBar::addTrailing(QWidget *widget)
{
    row_->addWidget(widget);
}

void PageTitleBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshIcon();
}

void PageTitleBar::refreshIcon()
{
    // The colour is fixed when the icon is created; without a new icon the arrow would keep the
    // old theme's colour.
    back_->setIcon(platform::ui::KitIcons::icon(QStringLiteral("arrow_back"), 24, themeColors(this).textPrimary));
}

} // namespace zumbel

#include "moc_page_title_bar.cpp"
