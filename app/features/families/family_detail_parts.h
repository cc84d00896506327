// The family page's pieces, built afresh from what each is given.
#pragma once

#include "app/data/models/child.h"
#include "app/data/models/family.h"
#include "app/data/models/fee_assignment_with_details.h"
#include "app/data/models/parent_record.h"
#include "app/features/billing/line_figure.h"
#include "app/features/families/family_summary.h"
#include "shared/zumbel_adaptive_colors.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QToolButton;

namespace zumbel {

class AppLocalizations;

namespace families {

// A framed box that reports a left click inside it.
class TapFrame : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class DetailParts {
public:
    DetailParts(QWidget *parent, const ZumbelAdaptiveColors &colors, const AppLocalizations &texts)
        : parent_(parent), colors_(colors), texts_(texts)
    {
    }

    QWidget *header(const Family &family) const;
    QWidget *notesBanner(const QString &notes) const;
    TapFrame *outstandingCard(const QString &amount) const;
    // action: set to the button when actionLabel is not empty.
    QWidget *sectionHeader(const QString &title, const QString &actionLabel, QPushButton **action,
                           const QString &actionName) const;
    QWidget *errorText(const QString &text) const;
    QWidget *spinner() const;
    QWidget *emptyChip(const QString &icon, const QString &text) const;
    // unlink: given, receives the red unlink button.
    TapFrame *childTile(const Child &child, QToolButton **unlink) const;
    TapFrame *parentTile(const ParentRecord &parent, QToolButton **edit, QToolButton **remove) const;
    QWidget *medicalSummary(const MedicalEntries &entries) const;
    // The line's figure as the invoice list shows it.
    QWidget *billingTile(const FeeAssignmentWithDetails &line, const LineFigure &figure) const;
    QWidget *note(const QString &text, const QString &name) const;

    static QColor statusColor(FeeAssignmentStatus status);

private:
    QLabel *label(const QString &text, const QString &style, QWidget *parent) const;
    QWidget *badge(const QString &text, const QColor &color, QWidget *parent) const;

    QWidget *parent_;
    const ZumbelAdaptiveColors &colors_;
    const AppLocalizations &texts_;
};

} // namespace families
} // namespace zumbel
