// An indeterminate progress ring; turns only while visible.
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

namespace zumbel::platform::ui {

// The animation is a value member, so it ends with the widget it repaints.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr, int diameter = 24, qreal strokeWidth = 3);

    void setColor(std::optional<QColor> color);
    void setDiameter(int diameter);
    void setStrokeWidth(qreal width);
    // True from the show event to the hide event, as the loop has no end of its own.
    bool isSpinning() const { return animation_.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation animation_;
    // Empty means the brand colour, looked up at each paint.
    std::optional<QColor> color_;
    int diameter_;
    qreal stroke_;
};

} // namespace zumbel::platform::ui
