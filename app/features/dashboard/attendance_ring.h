// Today's attendance as a ring: a present arc and an absent arc from twelve
// o'clock, growing once over 1.2 s; not-logged children are the bare track.
#pragma once

#include "app/data/repositories/dashboard_repository.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace zumbel {

// round(count ÷ total × 100), half away from zero; 0 when total < 1.
int sharePercent(int count, int total);

class AttendanceRing : public QWidget {
    Q_OBJECT
public:
    // caption: the word under the percentage.
    AttendanceRing(const AttendanceSummary &summary, const QString &caption, QWidget *parent = nullptr);

    // New figures redraw at once; the growth does not start over.
    void setSummary(const AttendanceSummary &summary);
    double progress() const { return progress_; }
    bool isAnimating() const { return animation_.state() == QAbstractAnimation::Running; }
    static constexpr int kDurationMs = 1200;

    // Fractions of the full circle at animation value t.
    double presentFraction() const;
    double absentFraction() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AttendanceSummary summary_;
    QVariantAnimation animation_;
    double progress_ = 0;
};

} // namespace zumbel
