// The editing area of the face box editor: the photo fitted and centred with
// its aspect ratio, the boxes painted over it, and drags that draw boxes.
#pragma once

#include "app/features/photos/face_box_editor_state.h"

#include <QImage>
#include <QWidget>

namespace zumbel {

// Fills, outlines and labels of the stored boxes, then the dragged outline;
// in area coordinates.
void paintFaceBoxes(QPainter &painter, const FaceBoxEditorState &state, QSizeF area);

class FaceBoxCanvas : public QWidget {
    Q_OBJECT
public:
    FaceBoxCanvas(FaceBoxEditorState &state, QWidget *parent = nullptr);

    void setImage(QImage image);
    // Where the photo sits in the widget; its size is the size boxes are normalised by.
    QRectF area() const;

signals:
    void boxesChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointF inArea(QPointF position) const;

    FaceBoxEditorState *state_;
    QImage image_;
};

} // namespace zumbel
