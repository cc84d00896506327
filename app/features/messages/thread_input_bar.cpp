/*
 * Lays out the composer and keeps its button in step with one flag, sending_. A click only emits
 * sendPressed, and only while the flag is clear; the owner does the sending and reports it through
 * setSending. That call swaps icon and spinner and starts a colour fade, whose steps reach the
 * button through paintButton. A style or parent change runs restyle, which redoes the field and
 * the icon but leaves the button's fill to the fade.
 */
#include "app/features/messages/thread_input_bar.h"

#include "app/features/messages/message_styles.h"
#include "platform/ui/auto_grow_text_edit.h"
#include "platform/ui/elided_text_label.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/spinner.h"
#include "shared/zumbel_adaptive_colors.h"
#include "shared/zumbel_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace zumbel {

using message_styles::css;

namespace {

constexpr int kButton = 44;
const QColor kPaleGreen(0xC5, 0xDC, 0xC0);

} // namespace

ThreadInputBar::ThreadInputBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("threadInputBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    field_ = new platform::ui::AutoGrowTextEdit(this, 1, 4);
    field_->setObjectName(QStringLiteral("threadComposer"));
    field_->setTabChangesFocus(true);
    row->addWidget(field_, 1, Qt::AlignBottom);
    send_ = new QToolButton(this);
    send_->setObjectName(QStringLiteral("threadSend"));
    send_->setFixedSize(kButton, kButton);
    send_->setCursor(Qt::PointingHandCursor);
    send_->setIconSize(QSize(20, 20));
    row->addWidget(send_, 0, Qt::AlignBottom);
    spinner_ = new platform::ui::Spinner(send_, 18, 2);
    spinner_->setColor(Qt::white);
    // The spinner sits in no layout, so it is centred by hand: (44 - 18) / 2 = 13 pixels from the
    // left and the top.
    spinner_->move((kButton - 18) / 2, (kButton - 18) / 2);
    spinner_->hide();

    look_.setDuration(200);
    connect(&look_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { paintButton(value.value<QColor>()); });
    connect(send_, &QToolButton::clicked, this, [this] {
        if (!sending_)
            emit sendPressed();
    });
    restyle();
    // No fade has run yet and restyle does not touch the fill, so the resting colour is set
    // directly.
    paintButton(ZumbelTheme::brandGreen());
}

void ThreadInputBar::setSending(bool sending)
{
    // A repeated value must not restart the fade.
    if (sending_ == sending)
        return;
    sending_ = sending;
    spinner_->setVisible(sending);
    send_->setIcon(sending ? QIcon() : platform::ui::KitIcons::icon(QStringLiteral("send"), 20, Qt::white));
    // A fade cut short is not continued from its current shade: the new one begins at the full
    // start colour.
    look_.stop();
    look_.setStartValue(sending ? ZumbelTheme::brandGreen() : kPaleGreen);
    look_.setEndValue(sending ? kPaleGreen : ZumbelTheme::brandGreen());
    look_.start();
}

void ThreadInputBar::setHint(const QString &hint)
{
    field_->setPlaceholderText(hint);
}

void ThreadInputBar::setSendLabel(const QString &label)
{
    platform::ui::setPlainToolTip(send_, label);
    send_->setAccessibleName(label);
}

void ThreadInputBar::paintButton(const QColor &fill)
{
    send_->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; "
                                        "border: none; border-radius: %2px; }")
                             .arg(css(fill))
                             .arg(kButton / 2));
}

void ThreadInputBar::restyle()
{
    const auto colors = platform::ui::KitColors::of(this);
    // The unfocused border is transparent but just as wide as the focused one, so the text does
    // not shift when focus comes or goes.
    field_->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: %1; border: 1.5px "
                                         "solid transparent; "
                                         "border-radius: 20px; padding: 6px 10px; }"
                                         "QPlainTextEdit:focus { border: 1.5px solid %2; }")
                              .arg(css(colors.inputFill), css(ZumbelTheme::brandGreen())));
    update();
    // While sending, the icon stays empty under the spinner; setSending(false) puts it back.
    if (!sending_)
        send_->setIcon(platform::ui::KitIcons::icon(QStringLiteral("send"), 20, Qt::white));
}

void ThreadInputBar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), platform::ui::KitColors::of(this).surface);
}

void ThreadInputBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        restyle();
}

} // namespace zumbel

#include "moc_thread_input_bar.cpp"
