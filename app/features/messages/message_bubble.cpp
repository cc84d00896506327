/*
 * Shows one message as a bubble with its text and time. BubbleFrame paints the shape, and
 * MessageBubble fills it and places it in the row. The constructor creates only the widgets its
 * side needs: a tick for the user's own message, an avatar and a name for another's. restyle has
 * to follow the same split, because the pointers of the other side stay null. It sets colours and
 * pixmaps only, while the wording is fixed at construction.
 */
#include "app/features/messages/message_bubble.h"

#include "app/features/messages/message_styles.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_adaptive_colors.h"
#include "shared/zumbel_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zumbel {

using message_styles::css;

using platform::ui::KitIcons;

namespace {

// Rounded 16 everywhere but the corner next to the sender (4).
class BubbleFrame : public QWidget {
public:
    BubbleFrame(bool mine, QWidget *parent) : QWidget(parent), mine_(mine) { }
    void setColors(QColor fill, std::optional<QColor> border)
    {
        fill_ = fill;
        border_ = border;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The border pen is 1 wide and centred on the path, so half a pixel of inset keeps it
        // inside the widget: a width of 100 gives edges at 0.5 and 99.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal big = 16;
        const qreal small = 4;
        // An own message has 16 at the bottom left and 4 at the bottom right; another's has them
        // the other way round.
        const qreal bl = mine_ ? big : small;
        const qreal br = mine_ ? small : big;
        QPainterPath path;
        // Runs clockwise from the end of the top left corner. Each corner is a quadratic curve
        // whose control point is the corner of the box itself.
        path.moveTo(r.left() + big, r.top());
        path.lineTo(r.right() - big, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + big);
        path.lineTo(r.right(), r.bottom() - br);
        path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
        path.lineTo(r.left() + bl, r.bottom());
        path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
        path.lineTo(r.left(), r.top() + big);
        path.quadTo(r.left(), r.top(), r.left() + big, r.top());
        p.fillPath(path, fill_);
        if (border_) {
            p.setPen(QPen(*border_, 1));
            p.drawPath(path);
        }
    }

private:
    bool mine_;
    QColor fill_;
    std::optional<QColor> border_;
};

} // namespace

MessageBubble::MessageBubble(Message message, bool isMine, const QString &parentName, QWidget *parent)
    : QWidget(parent), message_(std::move(message)), mine_(isMine)
{
    setObjectName(QStringLiteral("messageBubble_") + message_.id());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(8);
    // The bubble is the parent of the name, body, time and tick; the avatar belongs to the row, as
    // it stands outside the painted shape.
    bubble_ = new BubbleFrame(mine_, this);
    auto *inside = new QVBoxLayout(bubble_);
    inside->setContentsMargins(14, 10, 14, 8);
    inside->setSpacing(4);
    if (!mine_) {
        avatar_ = new platform::ui::TextLabel(this);
        avatar_->setFixedSize(30, 30);
        name_ = new platform::ui::TextLabel(message_.senderDisplayName().value_or(parentName), bubble_);
        name_->setObjectName(QStringLiteral("bubbleSender"));
        inside->addWidget(name_);
    }
    body_ = new QLabel(bubble_);
    body_->setObjectName(QStringLiteral("bubbleBody"));
    body_->setWordWrap(true);
    body_->setTextFormat(Qt::RichText);
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Escaping has to come before the line breaks are replaced, or the inserted <br> would be
    // escaped as well and show as text. A body of "a<b", a new line and "c" becomes "a&lt;b<br>c".
    // The label is set to rich text, so unescaped characters of the message would be read as
    // markup.
    body_->setText(QStringLiteral("<div style=\"line-height: 140%;\">%1</div>")
                       .arg(message_.body().toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
    inside->addWidget(body_);
    auto *meta = new QHBoxLayout();
    meta->setSpacing(4);
    meta->addStretch();
    // The locale is fixed, so the time looks the same in whatever language the app runs: five past
    // two in the afternoon, local time, is "14:05".
    time_ = new platform::ui::TextLabel(QLocale(QLocale::English, QLocale::UnitedStates)
                                            .toString(message_.createdAt().toLocalTime(), QStringLiteral("HH:mm")),
                                        bubble_);
    time_->setObjectName(QStringLiteral("bubbleTime"));
    meta->addWidget(time_);
    if (mine_) {
        tick_ = new platform::ui::TextLabel(bubble_);
        tick_->setObjectName(QStringLiteral("bubbleReadMark"));
        tick_->setProperty("read", message_.readTime().has_value());
        meta->addWidget(tick_);
    }
    inside->addLayout(meta);

    if (mine_) {
        row->addStretch();
        row->addWidget(bubble_);
    } else {
        // Bottom alignment sets the avatar beside the bubble's small corner, however tall the
        // message is.
        row->addWidget(avatar_, 0, Qt::AlignBottom);
        row->addWidget(bubble_);
        row->addStretch();
    }
    restyle();
}

// Limits the bubble and not the row, so a short message may stay narrower and the stretch takes up
// the rest.
void MessageBubble::setMaxBubbleWidth(int width)
{
    bubble_->setMaximumWidth(width);
}

void MessageBubble::restyle()
{
    const auto colors = platform::ui::KitColors::of(this);
    const QColor brand = ZumbelTheme::brandGreen();
    // The cast holds because the constructor puts nothing but a BubbleFrame into bubble_.
    auto *frame = static_cast<BubbleFrame *>(bubble_);
    if (mine_) {
        frame->setColors(brand, std::nullopt);
        body_->setStyleSheet(QStringLiteral("font-size: 14px; color: white;"));
        QColor faded = Qt::white;
        faded.setAlphaF(0.7f);
        time_->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(css(faded)));
        const bool read = message_.readTime().has_value();
        tick_->setPixmap(KitIcons::pixmap(read ? QStringLiteral("done_all") : QStringLiteral("done"), 14,
                                          read ? QColor(0x53, 0xBD, 0xEB) : faded, devicePixelRatioF()));
        // name_ and avatar_ are null for an own message, so the code below must not be reached.
        return;
    }
    frame->setColors(colors.surface, colors.border);
    body_->setStyleSheet(QStringLiteral("font-size: 14px; color: %1;").arg(css(colors.textPrimary)));
    name_->setStyleSheet(
        QStringLiteral("font-size: 11px; font-weight: 700; color: %1;").arg(css(colors.textSecondary)));
    time_->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(css(colors.textHint)));
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 1.5 it is 45
    // by 45, while the drawing still uses 30 by 30. The icon of 16 is centred by an offset of (30
    // - 16) / 2 = 7.
    QPixmap circle(qRound(30 * devicePixelRatio()), qRound(30 * devicePixelRatio()));
    circle.setDevicePixelRatio(devicePixelRatio());
    circle.fill(Qt::transparent);
    QPainter p(&circle);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.inputFill);
    p.drawEllipse(QRectF(0, 0, 30, 30));
    KitIcons::paint(p, QRectF(7, 7, 16, 16), QStringLiteral("person"), colors.textSecondary);
    // Ends the painting explicitly, as p is still in scope when the label takes the pixmap.
    p.end();
    avatar_->setPixmap(circle);
}

void MessageBubble::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The style sheets set by restyle go to child widgets, so this widget gets no new StyleChange
    // from them.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        restyle();
}

} // namespace zumbel

#include "moc_message_bubble.cpp"
