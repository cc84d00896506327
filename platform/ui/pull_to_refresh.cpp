/*
 * Watches the wheel and mouse events of a scroll area's viewport and turns a pull past the top
 * into a fraction from 0 to 1. pullBy() stores that fraction and shows and places the disc; at 1,
 * release() starts refresh(). While refreshing_ is set, the event filter leaves events alone and a
 * second refresh() returns at once. The flag and the disc are cleared only when the callback's
 * task ends, by success or by exception.
 */
#include "platform/ui/pull_to_refresh.h"

#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/spinner.h"

#include <QAbstractScrollArea>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zumbel::platform::ui {

namespace {
constexpr int kDisc = 40;
constexpr int kTravel = 56; // how far the disc comes down at a full pull

// The round card the ring turns on.
class IndicatorDisc : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(KitColors::of(this).card);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};
} // namespace

PullToRefresh::PullToRefresh(QAbstractScrollArea *area, QWidget *parent)
    : QWidget(parent), area_(area), indicator_(new IndicatorDisc(this)), spinner_(new Spinner(indicator_, 24, 2.5))
{
    setObjectName(QStringLiteral("pullToRefresh"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area_);
    indicator_->setObjectName(QStringLiteral("pullToRefreshIndicator"));
    indicator_->setFixedSize(kDisc, kDisc);
    auto *shadow = new QGraphicsDropShadowEffect(indicator_);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    shadow->setColor(withOpacity(Qt::black, 0.25));
    indicator_->setGraphicsEffect(shadow);
    spinner_->move((kDisc - 24) / 2, (kDisc - 24) / 2);
    indicator_->hide();
    area_->viewport()->installEventFilter(this);
    // A wheel pull that stops short springs back.
    wheelIdle_.setSingleShot(true);
    wheelIdle_.setInterval(350);
    connect(&wheelIdle_, &QTimer::timeout, this, [this] {
        wheelPull_ = 0;
        // The timer may still fire just after a pull has started a refresh; the disc has to stay
        // then.
        if (!refreshing_)
            pullBy(0);
    });
}

void PullToRefresh::setOnRefresh(std::function<QCoro::Task<void>()> onRefresh)
{
    onRefresh_ = std::move(onRefresh);
}

void PullToRefresh::setIndicatorColor(const QColor &color)
{
    spinner_->setColor(color);
}

void PullToRefresh::setStrokeWidth(qreal width)
{
    spinner_->setStrokeWidth(width);
}

bool PullToRefresh::atTop() const
{
    const QScrollBar *bar = area_->verticalScrollBar();
    return !bar || bar->value() <= bar->minimum();
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != area_->viewport() || refreshing_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const int up = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->pixelDelta().y();
        // Turning down, or up while not yet at the top, ends the pull and lets the list have the
        // event.
        if (up <= 0 || !atTop()) {
            wheelPull_ = 0;
            if (pulled_ > 0)
                pullBy(0);
            break;
        }
        wheelPull_ += up;
        wheelIdle_.start();
        // Two notches of 120 reach the threshold of 240: the first shows the disc at 0.5, the
        // second starts the refresh.
        if (wheelPull_ >= kWheelThreshold) {
            wheelPull_ = 0;
            pullBy(1);
            release();
        } else {
            pullBy(qreal(wheelPull_) / kWheelThreshold);
        }
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // -1 means no drag; only a left press with the list at its top starts one.
        dragStartY_ = mouse->button() == Qt::LeftButton && atTop() ? mouse->position().y() : -1;
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (dragStartY_ < 0 || !(mouse->buttons() & Qt::LeftButton))
            break;
        const qreal dragged = mouse->position().y() - dragStartY_;
        // 36 of the 72 pixels give 0.5. Dragging back up lowers it again, and the button's release
        // decides.
        pullBy(qBound(0.0, dragged / kDragThreshold, 1.0));
        break;
    }
    case QEvent::MouseButtonRelease:
        if (dragStartY_ >= 0) {
            dragStartY_ = -1;
            if (pulled_ >= 1)
                release();
            else
                pullBy(0);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PullToRefresh::pullBy(qreal fraction)
{
    pulled_ = fraction;
    indicator_->setVisible(fraction > 0 || refreshing_);
    placeIndicator();
}

void PullToRefresh::release()
{
    refresh();
}

QCoro::Task<void> PullToRefresh::refresh()
{
    if (refreshing_)
        co_return;
    // The widget can be deleted while the task is awaited; self tells this without touching a
    // member.
    QPointer<PullToRefresh> self(this);
    // Set before the signal and the callback, so a refresh() called from either returns at once.
    refreshing_ = true;
    pullBy(1);
    emit refreshStarted();
    if (onRefresh_) {
        try {
            QCoro::Task<void> running = onRefresh_();
            co_await std::move(running);
        } catch (...) {
            // Errors end here in the log, so the disc is still hidden and refreshFinished still
            // sent.
            core::debugLog(QStringLiteral("[PullToRefresh] refresh failed: ") +
                           core::errorText(std::current_exception()));
        }
    }
    if (!self)
        co_return;
    // Cleared first, because pullBy(0) keeps the disc visible while it is set.
    refreshing_ = false;
    pullBy(0);
    emit refreshFinished();
}

void PullToRefresh::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeIndicator();
}

void PullToRefresh::placeIndicator()
{
    // A fraction of 0 gives y = -40, just out of sight; 0.5 gives -40 + 34 = -6, and a full pull
    // -40 + 67 = 27.
    const int y = -kDisc + int((kDisc + kTravel) * qMin<qreal>(pulled_, 1.0) * 0.7 + 0.5);
    indicator_->move((width() - kDisc) / 2, qMax(y, -kDisc));
    // The area joined this widget after the disc was made, so it would otherwise cover the disc.
    indicator_->raise();
}

} // namespace zumbel::platform::ui

#include "moc_pull_to_refresh.cpp"
