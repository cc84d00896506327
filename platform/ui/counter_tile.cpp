/*
 * Shows a count between two bounds and lets two buttons move it by one. Clicks go through step,
 * which emits valueChanged only on a real change, while setValue and setRange change the count
 * without a signal. Each of these paths ends in refresh, which brings the number, the buttons'
 * enabled states and the icons in line with the members.
 */
#include "platform/ui/counter_tile.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace zumbel::platform::ui {

CounterTile::CounterTile(const QString &label, QWidget *parent)
    : QFrame(parent), icon_(new TextLabel(this)), label_(new TextLabel(label, this)), count_(new TextLabel(this)),
      minus_(new QToolButton(this)), plus_(new QToolButton(this))
{
    setObjectName(QStringLiteral("counterTile"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(10);
    icon_->setFixedSize(22, 22);
    // The icon takes no room in the row until setIconName gets a non-empty name.
    icon_->hide();
    row->addWidget(icon_);
    label_->setProperty("textRole", QStringLiteral("titleMedium"));
    row->addWidget(label_, 1);
    minus_->setObjectName(QStringLiteral("counterMinus"));
    plus_->setObjectName(QStringLiteral("counterPlus"));
    count_->setObjectName(QStringLiteral("counterValue"));
    count_->setProperty("textRole", QStringLiteral("headlineMedium"));
    count_->setAlignment(Qt::AlignCenter);
    count_->setMinimumWidth(32);
    for (auto *b : {minus_, plus_}) {
        b->setProperty("variant", QStringLiteral("round"));
        b->setFixedSize(36, 36);
        b->setIconSize(QSize(20, 20));
        b->setCursor(Qt::PointingHandCursor);
    }
    row->addWidget(minus_);
    row->addWidget(count_);
    row->addWidget(plus_);
    connect(minus_, &QToolButton::clicked, this, [this] { step(-1); });
    connect(plus_, &QToolButton::clicked, this, [this] { step(1); });
    refresh();
}

void CounterTile::setLabel(const QString &label)
{
    label_->setText(label);
}

void CounterTile::setIconName(const QString &name)
{
    iconName_ = name;
    icon_->setVisible(!name.isEmpty());
    refresh();
}

void CounterTile::setValue(int value)
{
    // qBound needs minimum_ <= maximum_, which setRange ensures.
    value_ = qBound(minimum_, value, maximum_);
    refresh();
}

void CounterTile::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    // A maximum below the minimum is raised to it: setRange(5, 3) leaves 5..5, so the value
    // becomes 5 and both buttons are disabled.
    maximum_ = qMax(minimum, maximum);
    setValue(value_);
}

void CounterTile::step(int delta)
{
    const int next = qBound(minimum_, value_ + delta, maximum_);
    // At a bound the clamped result equals the old value, as with 99 + 1 under a maximum of 99,
    // and no signal goes out.
    if (next == value_)
        return;
    value_ = next;
    refresh();
    emit valueChanged(value_);
}

void CounterTile::refresh()
{
    const KitColors c = KitColors::of(this);
    count_->setText(QString::number(value_));
    minus_->setEnabled(value_ > minimum_);
    plus_->setEnabled(value_ < maximum_);
    // Colours are drawn into the icons, so they must be made again whenever a bound is reached or
    // left, or the style changes.
    minus_->setIcon(KitIcons::icon(QStringLiteral("remove"), 20, value_ > minimum_ ? c.textPrimary : c.textHint));
    plus_->setIcon(KitIcons::icon(QStringLiteral("add"), 20, value_ < maximum_ ? c.textPrimary : c.textHint));
    if (!iconName_.isEmpty())
        icon_->setPixmap(KitIcons::pixmap(iconName_, 22, c.textSecondary, devicePixelRatioF()));
}

void CounterTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors c = KitColors::of(this);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.surface);
    // The half-pixel inset keeps the one-pixel outline whole within the tile.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

void CounterTile::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // A new style can bring other kit colours, which the finished icons would not pick up by
    // themselves.
    if (event->type() == QEvent::StyleChange)
        refresh();
}

} // namespace zumbel::platform::ui

#include "moc_counter_tile.cpp"
