// The picture under the crop frame of the avatar's crop dialog.
#pragma once

#include <QImage>
#include <QWidget>

namespace zumbel {

class AvatarCropView : public QWidget {
    Q_OBJECT
public:
    explicit AvatarCropView(QImage image, QWidget *parent = nullptr);

    // 1 covers the frame with the picture's shorter side; up to 4.
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    // Moves the picture under the frame by (dx, dy) view pixels.
    void pan(QPointF delta);
    // The part of the picture inside the frame, in picture pixels.
    QRectF sourceRect() const;
    const QImage &image() const { return image_; }

signals:
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF frame() const;
    double scale() const;
    void clampCentre();

    QImage image_;
    QPointF centre_; // picture point under the frame's centre
    double zoom_ = 1.0;
    QPointF lastPos_;
};

} // namespace zumbel
