/*
 * Shows one message at the bottom of the window host and asks the host to take it away when its
 * time is up or its action is clicked. The constructor builds the label and the optional button,
 * styles them and starts the timer; the host is reached through parentWidget(). Colours given in
 * the request win over the theme's, and restyle() works out the text colours again when style or
 * palette change.
 */
#include "platform/ui/message_bar.h"

#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace zumbel::platform::ui {

MessageBar::MessageBar(WindowHost *host, MessageBarRequest request)
    : QFrame(host), request_(std::move(request)), label_(new TextLabel(this))
{
    setObjectName(QStringLiteral("messageBar"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 8, 12);
    layout->setSpacing(8);
    label_->setObjectName(QStringLiteral("messageBarText"));
    label_->setWordWrap(true);
    label_->setText(request_.text);
    layout->addWidget(label_, 1);
    // A button needs both a label and a callback; with one missing, the bar has text only and gets
    // an even margin of 16 on both sides.
    if (!request_.actionLabel.isEmpty() && request_.onAction) {
        action_ = new QPushButton(this);
        setButtonText(action_, request_.actionLabel);
        action_->setObjectName(QStringLiteral("messageBarAction"));
        action_->setProperty("variant", QStringLiteral("text"));
        action_->setCursor(Qt::PointingHandCursor);
        connect(action_, &QPushButton::clicked, this, [this] {
            // The callback is copied out first because request_ belongs to this bar, which the
            // host may discard while hiding it. Hiding comes before the call, so a message shown
            // by the action is not hidden straight away.
            auto onAction = request_.onAction;
            if (auto *owner = qobject_cast<WindowHost *>(parentWidget()))
                owner->hideMessage();
            onAction();
        });
        layout->addWidget(action_);
    } else {
        layout->setContentsMargins(16, 12, 16, 12);
    }
    restyle();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A bar that has been replaced must not hide its successor, so it acts only while it is
        // still the host's current message.
        if (auto *owner = qobject_cast<WindowHost *>(parentWidget()); owner && owner->currentMessage() == this)
            owner->hideMessage();
    });
    timer_.start(request_.duration);
}

QString MessageBar::text() const
{
    return request_.text;
}

QColor MessageBar::background() const
{
    return request_.background.value_or(KitColors::of(this).messageBarBackground);
}

void MessageBar::placeIn(const QRect &area)
{
    if (!request_.floating) {
        // The wrapped text makes the height depend on the width. heightForWidth() is not positive
        // when the layout has no such dependence, and the size hint then serves.
        const int height = heightForWidth(area.width()) > 0 ? heightForWidth(area.width()) : sizeHint().height();
        // QRect::bottom() is y + height - 1, hence the + 1: in an area 600 high from 0, a bar of
        // 48 starts at 552 and ends at the lower edge.
        setGeometry(area.x(), area.bottom() - height + 1, area.width(), height);
        return;
    }
    // Leaves 16 pixels at each side, up to a width of 560: an area 400 wide gives 368 at x 16, one
    // 1000 wide gives 560 at x 220.
    const int width = qMin(area.width() - 32, 560);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry(area.x() + (area.width() - width) / 2, area.bottom() - 16 - height + 1, width, height);
}

void MessageBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), request_.floating ? 8 : 0, request_.floating ? 8 : 0);
    p.fillPath(path, background());
}

void MessageBar::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // restyle() sets style sheets on the children and not on the bar, so it does not set off this
    // event again.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        restyle();
}

void MessageBar::restyle()
{
    const KitColors colors = KitColors::of(this);
    // Explicit backgrounds are light tints (the failure red): dark text reads best on them.
    const QColor text = request_.foreground ? *request_.foreground
        : request_.background               ? QColor(0x1A, 0x1A, 0x1A)
                                            : colors.messageBarText;
    label_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 500; background: transparent;")
                              .arg(text.name(QColor::HexArgb)));
    // The brand colour is shifted until it reads on the background really in use, be it the
    // request's or the theme's. The request's foreground does not apply to the action.
    if (action_)
        action_->setStyleSheet(QStringLiteral("color: %1;").arg(inkOn(colors.brand, background()).name()));
}

} // namespace zumbel::platform::ui

#include "moc_message_bar.cpp"
