/*
 * Keeps the boxes, the active child and the drag in progress. A drag runs through panStart(),
 * panUpdate() and panEnd(), and the last of these stores the box as fractions and passes the turn
 * to the next child without one. With no active child a drag never starts, so the later calls do
 * nothing.
 */
#include "app/features/photos/face_box_editor_state.h"

#include <algorithm>

namespace zumbel {

QColor taggedChildColor(qsizetype position)
{
    static const QRgb colors[] = {0xFF9DC49C, 0xFFA5D4DC, 0xFFE8B89A, 0xFFB8E0C8,
                                  0xFFF5C430, 0xFF7B68B5, 0xFFE57373, 0xFF64B5F6};
    // Colours repeat after eight: position 8 gets the colour of position 0. The position must not
    // be negative.
    return QColor::fromRgba(colors[position % 8]);
}

FaceBoxEditorState::FaceBoxEditorState(QList<PhotoTaggedChild> children) : children_(std::move(children))
{
    if (!children_.isEmpty())
        active_ = children_.first().id;
}

std::optional<QRectF> FaceBoxEditorState::dragRect() const
{
    if (!dragStart_ || !dragEnd_)
        return std::nullopt;
    // A drag up or to the left gives a negative width or height, which normalized() turns
    // positive.
    return QRectF(*dragStart_, *dragEnd_).normalized();
}

void FaceBoxEditorState::panStart(QPointF position)
{
    if (!active_)
        return;
    dragStart_ = position;
    dragEnd_ = position;
}

void FaceBoxEditorState::panUpdate(QPointF position)
{
    if (dragStart_)
        dragEnd_ = position;
}

void FaceBoxEditorState::panEnd(QSizeF area)
{
    if (!active_ || !dragStart_ || !dragEnd_)
        return;
    // The rectangle is read before the points are cleared, and they are cleared before the size
    // test, so a drag that is too small ends as well.
    const QRectF rect = *dragRect();
    dragStart_.reset();
    dragEnd_.reset();
    if (rect.width() < kMinimumSide || rect.height() < kMinimumSide)
        return;
    boxes_.set(*active_, normalizeRect(rect, area));
    // The search starts at the head of the list. When all children have a box the active one
    // stays, and another drag redraws its box.
    const PhotoTaggedChild next = firstUnboxed();
    if (!next.id.isEmpty())
        active_ = next.id;
}

void FaceBoxEditorState::setActive(const QString &childId)
{
    active_ = childId;
}

void FaceBoxEditorState::removeBox(const QString &childId)
{
    boxes_.remove(childId);
}

bool FaceBoxEditorState::allBoxed() const
{
    return std::all_of(children_.begin(), children_.end(),
                       [this](const PhotoTaggedChild &child) { return boxes_.contains(child.id); });
}

QColor FaceBoxEditorState::colorFor(const QString &childId) const
{
    for (qsizetype i = 0; i < children_.size(); ++i)
        if (children_[i].id == childId)
            return taggedChildColor(i);
    return taggedChildColor(0);
}

QString FaceBoxEditorState::nameFor(const QString &childId) const
{
    for (const PhotoTaggedChild &child : children_)
        if (child.id == childId)
            return child.firstName;
    return {};
}

PhotoTaggedChild FaceBoxEditorState::firstUnboxed() const
{
    for (const PhotoTaggedChild &child : children_)
        if (!boxes_.contains(child.id))
            return child;
    return {};
}

FaceBox FaceBoxEditorState::normalizeRect(const QRectF &rect, QSizeF area)
{
    // With a width of 800, 200 becomes 0.25; a drag that leaves the photo is cut at its edge, so
    // -30 gives 0 and 850 gives 1.
    const auto fraction = [](double value, double size) { return std::clamp(value / size, 0.0, 1.0); };
    return {fraction(rect.left(), area.width()), fraction(rect.top(), area.height()),
            fraction(rect.right(), area.width()), fraction(rect.bottom(), area.height())};
}

QRectF FaceBoxEditorState::denormalizeRect(const FaceBox &box, QSizeF area)
{
    return QRectF(QPointF(box.left * area.width(), box.top * area.height()),
                  QPointF(box.right * area.width(), box.bottom * area.height()));
}

} // namespace zumbel
