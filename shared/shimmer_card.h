// A placeholder box with a translucent band sweeping left to right every
// 1.5 s while data loads. The sweep runs only while the box is shown.
#pragma once

#include <QVariantAnimation>
#include <QWidget>
#include <array>

namespace zumbel {

class ShimmerCard : public QWidget {
    Q_OBJECT
public:
    ShimmerCard(double height, double borderRadius, QWidget *parent = nullptr);

    double borderRadius() const { return radius_; }
    bool isSweeping() const { return ctrl_.state() == QAbstractAnimation::Running; }
    double progress() const { return ctrl_.currentValue().toDouble(); }
    // The gradient stops at sweep value v: v - 0.3, v, v + 0.3, clamped to 0..1.
    static std::array<double, 3> stopsAt(double v);
    static constexpr int periodMilliseconds = 1500;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation ctrl_;
    double radius_;
};

} // namespace zumbel
