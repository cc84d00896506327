// What the face box editor holds and decides, apart from its widgets: the
// boxes, whose box the next drag draws, the drag in progress and the button.
#pragma once

#include "app/features/photos/face_boxes.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace zumbel {

// One tagged child as the editor shows it; both fields empty stands for none.
struct PhotoTaggedChild {
    QString id;
    QString firstName;
    bool operator==(const PhotoTaggedChild &) const = default;
};

class FaceBoxEditorState {
public:
    // Smallest drag, in logical pixels of the editing area, that makes a box.
    static constexpr double kMinimumSide = 20;

    explicit FaceBoxEditorState(QList<PhotoTaggedChild> children);

    const QList<PhotoTaggedChild> &children() const { return children_; }
    const FaceBoxes &boxes() const { return boxes_; }
    const std::optional<QString> &activeChild() const { return active_; }
    // The rectangle being dragged, in area coordinates, while both points exist.
    std::optional<QRectF> dragRect() const;

    void panStart(QPointF position);
    void panUpdate(QPointF position);
    // Stores the active child's box when the drag is at least 20 × 20.
    void panEnd(QSizeF area);
    void setActive(const QString &childId);
    // The active child stays as it was.
    void removeBox(const QString &childId);

    bool allBoxed() const;
    QColor colorFor(const QString &childId) const;
    QString nameFor(const QString &childId) const;
    // The first child in list order without a box, or an empty child.
    PhotoTaggedChild firstUnboxed() const;

    static FaceBox normalizeRect(const QRectF &rect, QSizeF area);
    static QRectF denormalizeRect(const FaceBox &box, QSizeF area);

private:
    QList<PhotoTaggedChild> children_;
    FaceBoxes boxes_;
    std::optional<QString> active_;
    std::optional<QPointF> dragStart_;
    std::optional<QPointF> dragEnd_;
};

// The eight colours of the tagged children, by position modulo 8.
QColor taggedChildColor(qsizetype position);

} // namespace zumbel
