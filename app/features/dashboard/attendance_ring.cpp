/*
 * Draws attendance as a ring with a percentage in the middle and works out that percentage. The
 * figures and the animation value progress_ are kept apart: the constructor starts one run from 0
 * to 1, each step of which asks for a repaint, while setSummary can swap the figures and the label
 * at any time. paintEvent joins the two through presentFraction and absentFraction. The label
 * shows the final percentage from the start; only the arcs grow.
 */
#include "app/features/dashboard/attendance_ring.h"

#include "app/core/widgets/theme_colors.h"
#include "platform/ui/text_label.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace zumbel {

namespace {
constexpr double kStroke = 10;
const QColor kPresent(0x9D, 0xC4, 0x9C);
const QColor kAbsent(0xE7, 0x9A, 0x9A);
} // namespace

int sharePercent(int count, int total)
{
    // Without this a day with no children would divide by zero. Each share is rounded on its own,
    // so shares of one total need not add up to 100: three groups of 1 in 3 give 33 each, 99
    // together.
    if (total < 1)
        return 0;
    return static_cast<int>(std::round(double(count) / double(total) * 100.0));
}

AttendanceRing::AttendanceRing(const AttendanceSummary &summary, const QString &caption, QWidget *parent)
    : QWidget(parent), summary_(summary)
{
    setObjectName(QStringLiteral("attendanceRing"));
    setFixedSize(100, 100);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch();
    auto *centre = new platform::ui::TextLabel(this);
    centre->setObjectName(QStringLiteral("attendanceRingPercent"));
    centre->setAlignment(Qt::AlignCenter);
    centre->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 800; background: transparent;"));
    auto *captionLabel = new platform::ui::TextLabel(caption, this);
    captionLabel->setObjectName(QStringLiteral("attendanceRingCaption"));
    captionLabel->setAlignment(Qt::AlignCenter);
    captionLabel->setProperty("textRole", QStringLiteral("bodySmall"));
    captionLabel->setStyleSheet(QStringLiteral("font-size: 11px; background: transparent;"));
    column->addWidget(centre);
    column->addWidget(captionLabel);
    column->addStretch();

    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(kDurationMs);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        progress_ = value.toDouble();
        update();
    });
    // setSummary finds the percent label by object name, so this must come after the label has
    // been created and named.
    setSummary(summary);
    animation_.start();
}

void AttendanceRing::setSummary(const AttendanceSummary &summary)
{
    summary_ = summary;
    findChild<QLabel *>(QStringLiteral("attendanceRingPercent"))
        ->setText(QString::number(sharePercent(summary.present(), summary.total())) + QLatin1Char('%'));
    update();
}

double AttendanceRing::presentFraction() const
{
    return summary_.total() < 1 ? 0.0 : double(summary_.present()) / summary_.total() * progress_;
}

double AttendanceRing::absentFraction() const
{
    return summary_.total() < 1 ? 0.0 : double(summary_.absent()) / summary_.total() * progress_;
}

void AttendanceRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0);
    // At the fixed size of 100 the radius is 50 - 6 = 44. Half of the stroke of 10 lies outside it
    // and reaches 49, so the ring is not cut off at the widget's edge.
    const double r = std::min(width(), height()) / 2.0 - 6;
    const QRectF square(c.x() - r, c.y() - r, 2 * r, 2 * r);

    QColor track = themeColors(this).sheetHandle;
    track.setAlphaF(0.3f);
    p.setPen(QPen(track, kStroke));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);

    // drawArc counts sixteenths of a degree counter-clockwise from three
    // o'clock: twelve o'clock is 90°, and a clockwise sweep is negative.
    const auto sixteenths = [](double fraction) { return static_cast<int>(std::lround(fraction * 360.0 * 16.0)); };
    const double present = presentFraction();
    const double absent = absentFraction();
    if (present > 0) {
        p.setPen(QPen(kPresent, kStroke, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(square, 90 * 16, -sixteenths(present));
    }
    if (absent > 0) {
        p.setPen(QPen(kAbsent, kStroke, Qt::SolidLine, Qt::RoundCap));
        // Starts where the present arc ends. With 0.5 present and 0.25 absent, the first arc goes
        // from 1440 by -2880 to -1440 (six o'clock), and this one goes on by -1440 to nine
        // o'clock.
        p.drawArc(square, 90 * 16 - sixteenths(present), -sixteenths(absent));
    }
}

} // namespace zumbel

#include "moc_attendance_ring.cpp"
