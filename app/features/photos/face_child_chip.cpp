/*
 * Draws a pill with a child's name and reports clicks on it. setLook() sets the two flags that the
 * width, the painting and the click handling all read: a boxed child has a check mark before the
 * name and a close mark after it. The chip just emits signals and leaves the change itself to its
 * owner.
 */
#include "app/features/photos/face_child_chip.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"

#include <QMouseEvent>
#include <QPainter>

namespace zumbel {

namespace {
constexpr int kHeight = 42;
constexpr int kPadding = 14;
constexpr int kMark = 16;
constexpr int kGap = 6;
} // namespace

FaceChildChip::FaceChildChip(const QString &name, const QColor &color, QWidget *parent)
    : QWidget(parent), name_(name), color_(color)
{
    setObjectName(QStringLiteral("faceChildChip"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
}

void FaceChildChip::setLook(bool active, bool boxed)
{
    active_ = active;
    boxed_ = boxed;
    // Must follow the assignment of boxed_, as the marks make the chip wider.
    setFixedWidth(sizeHint().width());
    update();
}

QSize FaceChildChip::sizeHint() const
{
    QFont font = this->font();
    font.setBold(true);
    const int text = QFontMetrics(font).horizontalAdvance(name_);
    // Each mark brings its own gap. For a name 40 wide the chip is 28 + 40 = 68, or 112 with both
    // marks.
    const int marks = boxed_ ? 2 * (kMark + kGap) : 0;
    return QSize(2 * kPadding + text + marks, kHeight);
}

QRect FaceChildChip::closeMarkRect() const
{
    if (!boxed_)
        return {};
    // In a chip 112 wide the mark starts at 82, just where the padding, check mark, name and gaps
    // end: 14 + 22 + 40 + 6.
    return QRect(width() - kPadding - kMark, (height() - kMark) / 2, kMark, kMark);
}

void FaceChildChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const QColor ink = active_ ? QColor(Qt::white) : color_;
    if (active_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
    } else {
        painter.setPen(QPen(color_, 1.5));
        painter.setBrush(platform::ui::withOpacity(color_, 0.12));
    }
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    int x = kPadding;
    if (boxed_) {
        platform::ui::KitIcons::paint(painter, QRectF(x, (height() - kMark) / 2.0, kMark, kMark),
                                      QStringLiteral("check_circle"), ink);
        x += kMark + kGap;
    }
    QFont font = this->font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(ink);
    const int textWidth = QFontMetrics(font).horizontalAdvance(name_);
    painter.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, name_);
    if (boxed_)
        platform::ui::KitIcons::paint(painter, closeMarkRect(), QStringLiteral("close"), ink);
}

void FaceChildChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The target is 4 pixels larger on each side, so 24 × 24. boxed_ has to be tested too: the
    // empty rectangle, grown this way, would cover the chip's top left corner.
    if (boxed_ && closeMarkRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint()))
        emit removeRequested();
    else
        emit activated();
}

} // namespace zumbel

#include "moc_face_child_chip.cpp"
