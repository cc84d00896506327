/*
 * Builds and fills one row of the invoice list as a clickable card. The constructor lays out empty
 * labels and a badge once; setLine then writes the texts, icon and colours of a line, and may run
 * again on the same tile with a newer record. The child widgets draw themselves, while paintEvent
 * draws the card behind them. Theme colours are read in setLine, so a changed theme shows after
 * its next call.
 */
#include "app/features/billing/invoice_tile.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/billing/billing_hub_parts.h"
#include "app/features/billing/invoice_labels.h"
#include "app/features/billing/line_figure.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace zumbel {

namespace {

// Pending, partial and cancelled share the receipt icon; their colour, taken from
// statusLabelColor, tells them apart.
QString statusIcon(FeeAssignmentStatus status)
{
    switch (status) {
    case FeeAssignmentStatus::paid:
        return QStringLiteral("check_circle");
    case FeeAssignmentStatus::overdue:
        return QStringLiteral("warning");
    default:
        return QStringLiteral("receipt");
    }
}

} // namespace

InvoiceTile::InvoiceTile(QWidget *parent)
    : QAbstractButton(parent), icon_(new platform::ui::TextLabel(this)), child_(new platform::ui::TextLabel(this)),
      amount_(new platform::ui::TextLabel(this)), fee_(new platform::ui::TextLabel(this)),
      badge_(makeStatusBadge(this)), due_(new platform::ui::TextLabel(this)), billed_(new platform::ui::TextLabel(this))
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(80);
    child_->setObjectName(QStringLiteral("invoiceTileChild"));
    amount_->setObjectName(QStringLiteral("invoiceTileAmount"));
    fee_->setObjectName(QStringLiteral("invoiceTileFee"));
    badge_->setObjectName(QStringLiteral("invoiceTileStatus"));
    due_->setObjectName(QStringLiteral("invoiceTileDue"));
    billed_->setObjectName(QStringLiteral("invoiceTileBilled"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    icon_->setFixedSize(44, 44);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *first = new QHBoxLayout;
    // Stretch 1 gives the child's name the spare width, which keeps the amount at the right edge;
    // the two rows below use the same split.
    first->addWidget(child_, 1);
    first->addWidget(amount_);
    column->addLayout(first);
    auto *second = new QHBoxLayout;
    second->addWidget(fee_, 1);
    second->addWidget(badge_);
    column->addLayout(second);
    auto *third = new QHBoxLayout;
    third->addWidget(due_, 1);
    third->addWidget(billed_);
    column->addLayout(third);
    row->addLayout(column, 1);
}

void InvoiceTile::setLine(const FeeAssignmentWithDetails &line, const AppLocalizations &texts)
{
    const auto colors = themeColors(this);
    // The icon, the amount's colour and the badge follow shownStatus(), whereas lineFigure picks
    // the amount by status().
    const FeeAssignmentStatus status = line.shownStatus();
    icon_->setPixmap(
        platform::ui::KitIcons::pixmap(statusIcon(status), 22, statusLabelColor(status), devicePixelRatioF()));
    restyle(icon_, QStringLiteral("background: %1; border-radius: 12px;").arg(bgColor(status).name()));
    child_->setText(line.childFullName());
    restyle(child_, QStringLiteral("color: %1; font-size: 15px; font-weight: 700;").arg(colors.textPrimary.name()));
    const LineFigure figure = lineFigure(line, texts);
    amount_->setText(figure.amount);
    const QColor amountColor = status == FeeAssignmentStatus::paid ? kInvoiceGreen
        : status == FeeAssignmentStatus::overdue                   ? kInvoiceRed
                                                                   : colors.textPrimary;
    restyle(amount_, QStringLiteral("color: %1; font-size: 15px; font-weight: 800;").arg(amountColor.name()));
    fee_->setText(line.feeName());
    restyle(fee_, QStringLiteral("color: %1; font-size: 13px;").arg(colors.textSecondary.name()));
    setStatusBadge(badge_, texts, status);
    // Fixed pattern: English month names in both languages.
    const QString due = texts.format(
        QStringLiteral("invoiceDue"),
        {{QStringLiteral("date"),
          QLocale(QLocale::English, QLocale::UnitedStates).toString(line.dueDate(), QStringLiteral("d MMM yyyy"))}});
    // The family is optional; without one the row starts with the due text, so no separator is
    // left in front of it.
    due_->setText(line.familyName() ? *line.familyName() + QStringLiteral(" · ") + due : due);
    restyle(due_, QStringLiteral("color: %1; font-size: 12px;").arg(colors.textHint.name()));
    // Set in both directions because a tile is filled more than once: a partly paid line shows the
    // billed amount, and the same line hides it again once it is paid in full.
    billed_->setVisible(!figure.billedOf.isEmpty());
    billed_->setText(figure.billedOf);
    restyle(billed_, QStringLiteral("color: %1; font-size: 12px;").arg(colors.textHint.name()));
    update();
}

void InvoiceTile::paintEvent(QPaintEvent *)
{
    // QAbstractButton leaves paintEvent pure virtual, so the tile has to draw its own face;
    // underMouse() passes on the hover state.
    paintTileCard(this, underMouse());
}

} // namespace zumbel

#include "moc_invoice_tile.cpp"
