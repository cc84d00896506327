/*
 * Builds a row around a switch that holds the on/off state. A click on the row is passed to the
 * switch, which flips, slides its thumb and sends toggled; the row then redraws its icon and
 * passes the signal on. The row's setChecked sends no signal and does not slide. The switch paints
 * from position_, which can lag behind isChecked() during a slide.
 */
#include "platform/ui/switch_row.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zumbel::platform::ui {

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("toggleSwitch"));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    slide_.setDuration(120);
    slide_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        position_ = v.toReal();
        update();
    });
}

// Qt calls this from setChecked, but not when that call comes from within nextCheckState, so a
// click keeps the old position_ to slide from.
void ToggleSwitch::checkStateSet()
{
    // Set from code: no animation, the thumb is where the value says.
    slide_.stop();
    position_ = isChecked() ? 1 : 0;
    update();
}

void ToggleSwitch::nextCheckState()
{
    // This comes first because the end value below reads the new state. toggled goes out in here,
    // before the slide starts.
    QAbstractButton::nextCheckState();
    slide_.stop();
    // Starting from where the thumb is now lets a second click in mid-slide turn it back without a
    // jump, say from 0.6 to 0.
    slide_.setStartValue(position_);
    slide_.setEndValue(isChecked() ? 1.0 : 0.0);
    slide_.start();
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors c = KitColors::of(this);
    const QRectF area = QRectF(rect()).adjusted(2, 4, -2, -4);
    const qreal radius = area.height() / 2;
    const QColor trackOff = c.dark ? c.outline.darker(160) : c.outline;
    QColor track = position_ >= 0.5 ? withOpacity(c.brand, 0.5) : trackOff;
    if (!isEnabled())
        track = withOpacity(track, 0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(area, radius, radius);

    const qreal thumb = area.height() + 4;
    const qreal left = area.left() - 2;
    // At 46 by 28 the track is 42 by 20 and the thumb 24 across, so the travel is 46 - 24 = 22:
    // the thumb's left edge goes from 0 when off to 22 when on.
    const qreal travel = area.width() + 4 - thumb;
    const QRectF knob(left + travel * position_, area.center().y() - thumb / 2, thumb, thumb);
    QColor fill = position_ >= 0.5 ? c.brand : (c.dark ? c.textSecondary : QColor(Qt::white));
    if (!isEnabled())
        fill = withOpacity(fill, 0.6);
    p.setBrush(withOpacity(Qt::black, 0.18));
    p.drawEllipse(knob.translated(0, 1));
    p.setBrush(fill);
    p.drawEllipse(knob);
    if (hasFocus()) {
        p.setPen(QPen(withOpacity(c.brand, 0.6), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(knob.adjusted(-2, -2, 2, 2));
    }
}

SwitchRow::SwitchRow(const QString &title, QWidget *parent)
    : QFrame(parent), icon_(new TextLabel(this)), title_(new TextLabel(title, this)), subtitle_(new TextLabel(this)),
      switch_(new ToggleSwitch(this))
{
    setObjectName(QStringLiteral("switchRow"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    icon_->setFixedSize(24, 24);
    icon_->hide();
    row->addWidget(icon_);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_->setObjectName(QStringLiteral("switchRowTitle"));
    title_->setProperty("textRole", QStringLiteral("bodyLarge"));
    title_->setWordWrap(true);
    subtitle_->setObjectName(QStringLiteral("switchRowSubtitle"));
    subtitle_->setProperty("textRole", QStringLiteral("bodyMedium"));
    subtitle_->setWordWrap(true);
    subtitle_->hide();
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
        // The icon comes first so that listeners to toggled find the row up to date.
        refreshIcon();
        emit toggled(on);
    });
}

void SwitchRow::setTitle(const QString &title)
{
    title_->setText(title);
}

QString SwitchRow::title() const
{
    return title_->text();
}

void SwitchRow::setSubtitle(const QString &subtitle)
{
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

void SwitchRow::setIconName(const QString &name)
{
    iconName_ = name;
    icon_->setVisible(!name.isEmpty());
    refreshIcon();
}

void SwitchRow::setDividerBelow(bool divider)
{
    divider_ = divider;
    update();
}

bool SwitchRow::isChecked() const
{
    return switch_->isChecked();
}

void SwitchRow::setChecked(bool checked)
{
    // The blocker also silences the row's own toggled handler, so the icon is refreshed by hand
    // below. checkStateSet is a virtual call, not a signal, and still moves the thumb.
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(checked);
    refreshIcon();
}

void SwitchRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release has to be inside the row, so dragging off it cancels. The switch handles a
    // release on itself and does not pass it up, so one click does not flip it twice.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        switch_->click();
    QFrame::mouseReleaseEvent(event);
}

void SwitchRow::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (!divider_)
        return;
    QPainter p(this);
    p.setPen(QPen(KitColors::of(this).border, 1));
    // Centres the 1-wide line on the last pixel row: at height 40 it fills 39 to 40.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void SwitchRow::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::EnabledChange)
        refreshIcon();
}

void SwitchRow::refreshIcon()
{
    const KitColors c = KitColors::of(this);
    // Set before the early return, as the subtitle needs its colour even in a row with no icon.
    subtitle_->setStyleSheet(QStringLiteral("color: %1;").arg(c.textSecondary.name()));
    if (iconName_.isEmpty())
        return;
    icon_->setPixmap(KitIcons::pixmap(iconName_, 24, isChecked() ? c.brand : c.textHint, devicePixelRatioF()));
}

} // namespace zumbel::platform::ui

#include "moc_switch_row.cpp"
