/*
 * Draws a row of emoji boxes and keeps at most one key selected. A click goes to tapped, which
 * changes selected_, and showSelection then tells each box whether it is the chosen one. A box
 * turns that into a blend_ value between 0 and 1, at once or through its animation, and paintEvent
 * derives border, tint and text colours from blend_ alone. Selecting from code takes the same path
 * without animation or signal.
 */
#include "platform/ui/choice_boxes.h"

#include "platform/ui/kit_colors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace zumbel::platform::ui {

namespace {

constexpr int kBoxEmojiPx = 26;
constexpr int kBoxLabelPx = 13;
constexpr int kBoxPadding = 10;
constexpr int kBoxGap = 4;

QColor blendColours(const QColor &from, const QColor &to, double t)
{
    const auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

QFont boxFont(QFont font, int pixels, bool bold)
{
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

ChoiceBox::ChoiceBox(ChoiceBoxOption option, int animationMs, QWidget *parent)
    : QAbstractButton(parent), option_(std::move(option))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(option_.label);
    animation_.setDuration(animationMs);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        blend_ = value.toDouble();
        update();
    });
}

// The animation starts from the current blend_, not from 0 or 1, so a change of mind halfway does
// not jump: a box at 0.4 that loses the choice runs from 0.4 down to 0. An unchanged state returns
// early, which leaves a running blend alone when showSelection visits every box.
void ChoiceBox::setChosen(bool chosen, bool animated)
{
    if (chosen == chosen_)
        return;
    chosen_ = chosen;
    animation_.stop();
    const double target = chosen ? 1.0 : 0.0;
    if (!animated || animation_.duration() <= 0) {
        blend_ = target;
        update();
        return;
    }
    animation_.setStartValue(blend_);
    animation_.setEndValue(target);
    animation_.start();
}

QSize ChoiceBox::sizeHint() const
{
    // Measured in bold, the wider look of a chosen label, so that the hint is the same in both
    // states. A label 40 pixels wide gives 40 + 20 = 60.
    const QFontMetrics label(boxFont(font(), kBoxLabelPx, true));
    const int width = qMax(label.horizontalAdvance(option_.label), kBoxEmojiPx) + 2 * kBoxPadding;
    return {width, minimumSizeHint().height()};
}

// The label's width is left out, so each box has the same minimum of 26 + 20 = 46 pixels and long
// labels are elided when room is short.
QSize ChoiceBox::minimumSizeHint() const
{
    const QFontMetrics emoji(boxFont(font(), kBoxEmojiPx, false));
    const QFontMetrics label(boxFont(font(), kBoxLabelPx, true));
    return {kBoxEmojiPx + 2 * kBoxPadding, 2 * kBoxPadding + emoji.height() + kBoxGap + label.height()};
}

void ChoiceBox::paintEvent(QPaintEvent *)
{
    const KitColors colors = KitColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = blend_;
    const double borderWidth = 1.0 + t;
    // Half the pen lies outside its path, so the frame is inset by half the border: 0.5 pixels
    // unchosen, 1 pixel at the full width of 2.
    const QRectF frame = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QPainterPath path;
    path.addRoundedRect(frame, 12, 12);
    p.fillPath(path, colors.surface);
    p.fillPath(path, withOpacity(option_.accent, 0.15 * t));
    QColor border = blendColours(colors.border, option_.accent, t);
    if (hasFocus())
        border = option_.accent;
    p.setPen(QPen(border, borderWidth));
    p.drawPath(path);

    const QFont emojiFont = boxFont(font(), kBoxEmojiPx, false);
    // Weight is either bold or not and cannot blend, so it switches at the midpoint.
    const QFont labelFont = boxFont(font(), kBoxLabelPx, t >= 0.5);
    const int emojiHeight = QFontMetrics(emojiFont).height();
    const int labelHeight = QFontMetrics(labelFont).height();
    // Centres emoji, gap and label as one block: heights of 30 and 16 in a 70 pixel box give (70 -
    // 30 - 4 - 16) / 2 = 10.
    const int top = (height() - emojiHeight - kBoxGap - labelHeight) / 2;
    p.setFont(emojiFont);
    p.setPen(colors.textPrimary);
    p.drawText(QRect(0, top, width(), emojiHeight), Qt::AlignCenter, option_.emoji);
    p.setFont(labelFont);
    p.setPen(blendColours(colors.textSecondary, option_.ink, t));
    const QRect labelRect(kBoxPadding / 2, top + emojiHeight + kBoxGap, width() - kBoxPadding, labelHeight);
    p.drawText(labelRect, Qt::AlignCenter,
               QFontMetrics(labelFont).elidedText(option_.label, Qt::ElideRight, labelRect.width()));
}

ChoiceBoxes::ChoiceBoxes(int animationMs, QWidget *parent) : QWidget(parent), animationMs_(animationMs)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
}

void ChoiceBoxes::setOptions(const QList<ChoiceBoxOption> &options)
{
    qDeleteAll(boxes_);
    boxes_.clear();
    for (const ChoiceBoxOption &option : options) {
        auto *box = new ChoiceBox(option, animationMs_, this);
        // The row's own object name is read here, so it has to be set before the options to become
        // part of the boxes' names.
        box->setObjectName(objectName() + QStringLiteral("_") + option.key);
        connect(box, &QAbstractButton::clicked, this, [this, key = option.key] { tapped(key); });
        layout()->addWidget(box);
        static_cast<QHBoxLayout *>(layout())->setStretchFactor(box, 1);
        boxes_ << box;
    }
    // New boxes start unchosen; this puts a selection from before the rebuild back without
    // animating it. A selected key without a box stays in selected_ but marks nothing.
    showSelection(false);
}

void ChoiceBoxes::setSelected(std::optional<QString> key)
{
    selected_ = std::move(key);
    showSelection(false);
}

ChoiceBox *ChoiceBoxes::box(const QString &key) const
{
    for (ChoiceBox *box : boxes_)
        if (box->option().key == key)
            return box;
    return nullptr;
}

void ChoiceBoxes::tapped(const QString &key)
{
    if (selected_ == key)
        selected_.reset();
    else
        selected_ = key;
    showSelection(true);
    emit selectionChanged();
}

void ChoiceBoxes::showSelection(bool animated)
{
    for (ChoiceBox *box : boxes_)
        box->setChosen(selected_ == box->option().key, animated);
}

} // namespace zumbel::platform::ui

#include "moc_choice_boxes.cpp"
