// A rounded card that reports a click anywhere on it: the fields, option
// cards, picker rows and incident cards of the incident screens.
#pragma once

#include <QColor>
#include <QFrame>
#include <optional>

namespace zumbel {

class TappableCard : public QFrame {
    Q_OBJECT
public:
    explicit TappableCard(QWidget *parent = nullptr);

    void setColors(const QColor &fill, const QColor &border, qreal borderWidth = 1);
    void setRadius(int radius);
    // A strip of this colour down the left edge (width 5).
    void setStrip(std::optional<QColor> color);
    // Only a tappable card shows the hand and sends clicked.
    void setTappable(bool tappable);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fill_;
    QColor border_;
    qreal borderWidth_ = 1;
    int radius_ = 14;
    std::optional<QColor> strip_;
    bool tappable_ = true;
};

} // namespace zumbel
