// Pull-to-refresh around a scrolling list. Pulling past the top — the wheel
// or touchpad turned further up while the list is at its top, or a drag down
// with the mouse — shows the indicator and runs the refresh; the indicator
// stays until the refresh's task ends.
#pragma once

#include <QColor>
#include <QCoroTask>
#include <QTimer>
#include <QWidget>
#include <functional>

class QAbstractScrollArea;

namespace zumbel::platform::ui {

class Spinner;

class PullToRefresh : public QWidget {
    Q_OBJECT
public:
    // Takes the area into its own layout.
    explicit PullToRefresh(QAbstractScrollArea *area, QWidget *parent = nullptr);

    QAbstractScrollArea *area() const { return area_; }
    void setOnRefresh(std::function<QCoro::Task<void>()> onRefresh);
    // Defaults: the brand green, a 2.5 px ring.
    void setIndicatorColor(const QColor &color);
    void setStrokeWidth(qreal width);

    bool isRefreshing() const { return refreshing_; }
    // What a completed pull does; a second one while the first runs does nothing.
    QCoro::Task<void> refresh();

    // How far the list must be pulled: wheel units (120 a notch) or pixels of drag.
    static constexpr int kWheelThreshold = 240;
    static constexpr int kDragThreshold = 72;

signals:
    void refreshStarted();
    void refreshFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool atTop() const;
    void pullBy(qreal fraction);
    void release();
    void placeIndicator();

    QAbstractScrollArea *area_;
    QWidget *indicator_;
    Spinner *spinner_;
    QTimer wheelIdle_;
    std::function<QCoro::Task<void>()> onRefresh_;
    int wheelPull_ = 0;
    qreal dragStartY_ = -1;
    qreal pulled_ = 0; // 0 … 1 of the threshold
    bool refreshing_ = false;
};

} // namespace zumbel::platform::ui
