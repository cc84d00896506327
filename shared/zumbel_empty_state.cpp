/*
 * Lays out a centred column of circle, title, subtitle and optional button, and colours it from
 * the current KitColors. The constructor builds the widgets and fixes their sizes and fonts;
 * restyle() does everything that depends on colour. It runs once at the end of construction and
 * again whenever the style or the parent changes.
 */
#include "shared/zumbel_empty_state.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_dialog.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_fonts.h"
#include "shared/zumbel_theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;

ZumbelEmptyState::ZumbelEmptyState(const QString &icon, const QString &title, const QString &subtitle,
                                   std::optional<QString> actionLabel, std::function<void()> onAction, QWidget *parent)
    : QWidget(parent), iconName_(icon), circle_(new platform::ui::TextLabel(this)),
      title_(new platform::ui::TextLabel(title, this)), subtitle_(new platform::ui::TextLabel(subtitle, this)),
      onAction_(std::move(onAction))
{
    setObjectName(QStringLiteral("emptyState"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    outer->setSpacing(0);
    outer->addStretch(1);
    circle_->setFixedSize(72, 72);
    outer->addWidget(circle_, 0, Qt::AlignHCenter);
    outer->addSpacing(16);
    title_->setObjectName(QStringLiteral("emptyStateTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    title_->setFont(ZumbelFonts::font(16, 700));
    outer->addWidget(title_);
    outer->addSpacing(6);
    subtitle_->setObjectName(QStringLiteral("emptyStateSubtitle"));
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setWordWrap(true);
    subtitle_->setFont(ZumbelFonts::font(13, 400));
    outer->addWidget(subtitle_);
    // The button is made here or not at all: setTexts() can relabel it but never adds one. The
    // test uses onAction_, since the parameter has already been moved from.
    if (actionLabel && onAction_) {
        outer->addSpacing(20);
        action_ = new QPushButton(this);
        platform::ui::setButtonText(action_, *actionLabel);
        action_->setObjectName(QStringLiteral("emptyStateAction"));
        platform::ui::styleAction(action_, platform::ui::ActionStyle::Filled);
        action_->setIconSize(QSize(18, 18));
        connect(action_, &QPushButton::clicked, this, [this] {
            if (onAction_)
                onAction_();
        });
        outer->addWidget(action_, 0, Qt::AlignHCenter);
    }
    outer->addStretch(1);
    restyle();
}

// Without an action label the button keeps its present text, and a label is ignored when there is
// no button.
void ZumbelEmptyState::setTexts(const QString &title, const QString &subtitle, std::optional<QString> actionLabel)
{
    title_->setText(title);
    subtitle_->setText(subtitle);
    if (action_ && actionLabel)
        platform::ui::setButtonText(action_, *actionLabel);
}

void ZumbelEmptyState::restyle()
{
    const KitColors c = KitColors::of(this);
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2 it holds
    // 144 x 144 pixels while the drawing below still works in 72 x 72.
    QPixmap pm(QSize(72, 72) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed to the label.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor tint = ZumbelTheme::brandGreen();
        tint.setAlphaF(0.08f);
        p.setBrush(tint);
        p.drawEllipse(QRectF(0, 0, 72, 72));
        KitIcons::paint(p, QRectF(20, 20, 32, 32), iconName_, c.textHint);
    }
    circle_->setPixmap(pm);
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(c.textPrimary.name()));
    subtitle_->setStyleSheet(QStringLiteral("color: %1;").arg(c.textSecondary.name()));
    if (action_)
        action_->setIcon(KitIcons::icon(QStringLiteral("add"), 18, c.onBrand));
}

void ZumbelEmptyState::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new style or parent can mean other colours. The sheets that restyle() sets go to the child
    // labels, so they do not send this widget another StyleChange and the call does not loop.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        restyle();
}

} // namespace zumbel

#include "moc_zumbel_empty_state.cpp"
