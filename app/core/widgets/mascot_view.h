// The application's mascot, drawn from its vector image at any size.
#pragma once

#include <QWidget>

class QSvgRenderer;

namespace zumbel {

class MascotView : public QWidget {
public:
    explicit MascotView(int size, QWidget *parent = nullptr);
    // Scales the drawing about its centre (the splash animates it).
    void setScale(qreal scale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer *renderer_;
    qreal scale_ = 1.0;
};

} // namespace zumbel
