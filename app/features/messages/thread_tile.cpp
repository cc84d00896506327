/*
 * Shows a message thread as a card-shaped button. The constructor builds the labels once,
 * setThread() fills them from the thread, and restyle() then sets symbol, fonts and colours to
 * match its unread and closed state. A new time locale or overflow text goes through setThread()
 * again with the stored thread, so text is worked out in one place. paintEvent() draws just the
 * card behind the child labels, reading the same stored thread.
 */
#include "app/features/messages/thread_tile.h"

#include "app/features/messages/message_styles.h"
#include "platform/ui/badge.h"
#include "platform/ui/elided_text_label.h"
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

// Side of the leading circle in logical pixels. The 24 pixel symbol is placed at 11 in restyle(),
// which centres it: 11 + 24 + 11 = 46. Change these numbers together.
constexpr int kLeading = 46;
constexpr int kRadius = 14;

} // namespace

ThreadTile::ThreadTile(MessageThread thread, QWidget *parent) : QAbstractButton(parent), thread_(std::move(thread))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);

    leading_ = new platform::ui::TextLabel(this);
    leading_->setFixedSize(kLeading, kLeading);
    row->addWidget(leading_, 0, Qt::AlignTop);

    auto *middle = new QVBoxLayout();
    middle->setSpacing(3);
    subject_ = new platform::ui::TextLabel(this);
    subject_->setObjectName(QStringLiteral("threadSubject"));
    middle->addWidget(subject_);
    childRow_ = new QWidget(this);
    auto *childLayout = new QHBoxLayout(childRow_);
    childLayout->setContentsMargins(0, 0, 0, 0);
    childLayout->setSpacing(4);
    childIcon_ = new platform::ui::TextLabel(childRow_);
    childName_ = new platform::ui::TextLabel(childRow_);
    childName_->setObjectName(QStringLiteral("threadChild"));
    childLayout->addWidget(childIcon_);
    childLayout->addWidget(childName_, 1);
    middle->addWidget(childRow_);
    lastMessage_ = new platform::ui::ElidedTextLabel(this);
    lastMessage_->setObjectName(QStringLiteral("threadLastMessage"));
    // Ignored takes the text's own width out of the layout, so a long message can't widen the
    // card; the label gets the width that is left.
    lastMessage_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    middle->addWidget(lastMessage_);
    row->addLayout(middle, 1);

    auto *trailing = new QVBoxLayout();
    trailing->setSpacing(6);
    time_ = new platform::ui::TextLabel(this);
    time_->setObjectName(QStringLiteral("threadTime"));
    time_->setAlignment(Qt::AlignRight);
    badge_ = new platform::ui::Badge(this);
    badge_->setObjectName(QStringLiteral("threadUnread"));
    trailing->addWidget(time_, 0, Qt::AlignRight);
    trailing->addWidget(badge_, 0, Qt::AlignRight);
    // Takes up the spare height, which keeps time and badge at the top of a tall card.
    trailing->addStretch();
    row->addLayout(trailing);

    setThread(thread_);
}

// The thread is taken by value because the constructor and both setters pass thread_ itself: the
// move then empties a copy, not the member that is being assigned.
void ThreadTile::setThread(MessageThread thread)
{
    thread_ = std::move(thread);
    setObjectName(QStringLiteral("threadTile_") + thread_.id());
    subject_->setText(thread_.subject());
    // A hidden row takes no space in the layout, so a thread without a child name closes the gap
    // between subject and message.
    childRow_->setVisible(thread_.childDisplayName().has_value());
    childName_->setText(thread_.childDisplayName().value_or(QString()));
    const auto &latest = thread_.latestMessage();
    lastMessage_->setVisible(latest.has_value());
    time_->setVisible(latest.has_value());
    time_->setText(latest ? latest->timeFormatted(timeLocale_) : QString());
    const int unread = thread_.unreadMessageCount();
    // 99 is shown as a number, 100 and above as overflow_. For 0 the text is set too, but the next
    // line hides the badge.
    badge_->setText(unread >= 100 ? overflow_ : QString::number(unread));
    badge_->setVisible(unread > 0);
    lastMessage_->setFullText(latest ? latest->body() : QString());
    // Comes last because weights and colours depend on the unread count and closed state of the
    // thread just stored.
    restyle();
}

void ThreadTile::setTimeLocale(const QLocale &locale)
{
    if (timeLocale_ == locale)
        return;
    timeLocale_ = locale;
    // The time text is formatted only in setThread(), so the stored thread is run through it
    // again.
    setThread(thread_);
}

void ThreadTile::setOverflowText(const QString &text)
{
    if (overflow_ == text)
        return;
    overflow_ = text;
    setThread(thread_);
}

void ThreadTile::restyle()
{
    const auto colors = platform::ui::KitColors::of(this);
    const QColor brand = ZumbelTheme::brandGreen();
    const bool unread = isUnread();
    // Closing a thread mutes its symbol but not its text: a closed thread with 3 unread messages
    // has a grey circle and lock, yet keeps the heavier fonts, the brand-coloured time and the
    // badge.
    const bool accent = unread && !thread_.isClosed();

    const QColor muted = colors.textHint;
    QColor circle = accent ? brand : muted;
    circle.setAlphaF(0.18f);
    // The pixmap is sized in device pixels and then told its ratio, so the painting below can use
    // logical units. At a ratio of 1.5 it is 69 pixels wide and still drawn as 46. Its content is
    // undefined until it is filled.
    QPixmap pixmap(qRound(kLeading * devicePixelRatio()), qRound(kLeading * devicePixelRatio()));
    pixmap.setDevicePixelRatio(devicePixelRatio());
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(circle);
        p.drawEllipse(QRectF(0, 0, kLeading, kLeading));
        KitIcons::paint(p, QRectF(11, 11, 24, 24),
                        thread_.isClosed() ? QStringLiteral("lock") : QStringLiteral("chat_bubble_outline"),
                        accent ? brand : colors.textSecondary);
    }
    leading_->setPixmap(pixmap);

    subject_->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: %1; color: %2;")
                                .arg(unread ? 800 : 600)
                                .arg(css(colors.textPrimary)));
    childIcon_->setPixmap(KitIcons::pixmap(QStringLiteral("child_care"), 14, colors.textSecondary, devicePixelRatio()));
    childName_->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(css(colors.textSecondary)));
    lastMessage_->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: %1; color: %2;")
                                    .arg(unread ? 600 : 400)
                                    .arg(css(unread ? colors.textPrimary : colors.textSecondary)));
    time_->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: %1; color: %2;")
                             .arg(unread ? 700 : 400)
                             .arg(css(unread ? brand : colors.textHint)));
    badge_->setColors(brand, Qt::white);
    // The border drawn in paintEvent() depends on the same state, so the card itself needs
    // repainting as well.
    update();
}

void ThreadTile::paintEvent(QPaintEvent *)
{
    const auto colors = platform::ui::KitColors::of(this);
    QColor border = colors.border;
    qreal width = 1;
    // Closed is tested first, so a closed thread with unread messages gets the plain border, not
    // the green one.
    if (thread_.isClosed()) {
        border = colors.sheetHandle;
    } else if (isUnread()) {
        border = ZumbelTheme::brandGreen();
        width = 1.5;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // A pen is centred on its path. Moving the path in by half the width, 0.75 for a 1.5 border,
    // keeps the outer half of the stroke inside the widget.
    const qreal inset = width / 2;
    card.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
    QColor fill = colors.surface;
    // Pressed comes before hovered, since the pointer is normally over the card in both cases.
    if (isDown())
        fill = lerpColor(fill, colors.textPrimary, 0.06);
    else if (underMouse())
        fill = lerpColor(fill, colors.textPrimary, 0.03);
    p.fillPath(card, fill);
    p.setPen(QPen(border, width));
    p.drawPath(card);
}

// restyle() sets style sheets on the child labels only, so the style events it causes go to them
// and don't lead back here.
void ThreadTile::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        restyle();
}

} // namespace zumbel

#include "moc_thread_tile.cpp"
