/*
 * Shows or hides one message and keeps its colours in step with the theme. setMessage stores the
 * text and derives the visibility from it. The background colour is looked up at each paint, while
 * the icon and text colours are fixed by restyle and renewed from changeEvent.
 */
#include "app/features/auth/login_error_banner.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;

LoginErrorBanner::LoginErrorBanner(const QString &name, QWidget *parent) : QFrame(parent)
{
    setObjectName(name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    icon_ = new platform::ui::TextLabel(this);
    icon_->setFixedSize(20, 20);
    text_ = new platform::ui::TextLabel(this);
    text_->setObjectName(name + QStringLiteral("Text"));
    text_->setWordWrap(true);
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    hide();
    restyle();
}

// Only nullopt hides the banner; an empty string counts as a message and shows it without words.
void LoginErrorBanner::setMessage(const std::optional<QString> &text)
{
    message_ = text;
    text_->setText(text.value_or(QString()));
    setVisible(text.has_value());
}

void LoginErrorBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::of(this).errorTint);
    painter.drawRoundedRect(rect(), 14, 14);
}

void LoginErrorBanner::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // restyle sets a style sheet on the child label, so the StyleChange it causes goes to that
    // label and not back here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

void LoginErrorBanner::restyle()
{
    const KitColors colors = KitColors::of(this);
    const QColor danger = colors.danger();
    icon_->setPixmap(KitIcons::pixmap(QStringLiteral("error_outline"), 20, danger));
    text_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 600;").arg(danger.name()));
}

} // namespace zumbel

#include "moc_login_error_banner.cpp"
