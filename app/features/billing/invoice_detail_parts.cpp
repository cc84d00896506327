/*
 * Builds the styled widgets the invoice detail is made of; they get their data from the caller and
 * read no provider themselves. InvoiceCard supplies the rounded frame, which it styles again on a
 * palette change, and InvoiceAmountHeader extends it. The header and InvoiceRow are built empty
 * and filled through setLine and set, so one widget can be refilled many times. PaymentTile and
 * BalanceStrip take everything in their constructors and have no setter, so new data means new
 * widgets. Text colours are fixed at the moment of filling, so they follow a theme change only
 * when the caller fills or builds again.
 */
#include "app/features/billing/invoice_detail_parts.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/billing/invoice_labels.h"
#include "app/features/billing/line_figure.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/text_label.h"
#include "shared/rand_format.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitIcons;

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a status is added. A value outside the enum falls through to the empty name at the end.
QString headerIcon(FeeAssignmentStatus status)
{
    switch (status) {
    case FeeAssignmentStatus::pending:
        return QStringLiteral("hourglass_empty");
    case FeeAssignmentStatus::paid:
        return QStringLiteral("check_circle");
    case FeeAssignmentStatus::partial:
        return QStringLiteral("pending");
    case FeeAssignmentStatus::overdue:
        return QStringLiteral("warning");
    case FeeAssignmentStatus::cancelled:
        return QStringLiteral("cancel");
    }
    return {};
}

} // namespace

InvoiceCard::InvoiceCard(QWidget *parent) : QFrame(parent), column_(new QVBoxLayout(this))
{
    column_->setContentsMargins(16, 12, 16, 12);
    column_->setSpacing(8);
    restyleCard();
}

// Qt style sheets write the :: of a namespace as --. The type selectors keep the border and
// background off the labels inside the card, because a declaration without a selector would apply
// to the children too.
void InvoiceCard::restyleCard()
{
    const auto kit = platform::ui::KitColors::of(this);
    restyle(this,
            QStringLiteral("zumbel--InvoiceCard, zumbel--InvoiceAmountHeader { background: %1; border: 1px "
                           "solid %2; border-radius: 16px; }")
                .arg(kit.card.name(), kit.border.name()));
}

void InvoiceCard::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // Setting a style sheet raises StyleChange, so answering that event here as well could make
    // restyleCard trigger itself. PaletteChange is enough to pick up new kit colours.
    if (event->type() == QEvent::PaletteChange)
        restyleCard();
}

InvoiceAmountHeader::InvoiceAmountHeader(QWidget *parent)
    : InvoiceCard(parent), icon_(new platform::ui::TextLabel(this)), amount_(new platform::ui::TextLabel(this)),
      billed_(new platform::ui::TextLabel(this)), badge_(makeStatusBadge(this)), fee_(new platform::ui::TextLabel(this))
{
    setObjectName(QStringLiteral("invoiceHeader"));
    amount_->setObjectName(QStringLiteral("invoiceHeaderAmount"));
    billed_->setObjectName(QStringLiteral("invoiceHeaderBilled"));
    badge_->setObjectName(QStringLiteral("invoiceHeaderStatus"));
    fee_->setObjectName(QStringLiteral("invoiceHeaderFee"));
    // Replaces the 12 pixel top and bottom margins set by the InvoiceCard constructor, which has
    // already run.
    column()->setContentsMargins(16, 20, 16, 20);
    icon_->setFixedSize(64, 64);
    icon_->setAlignment(Qt::AlignCenter);
    column()->addWidget(icon_, 0, Qt::AlignHCenter);
    column()->addWidget(amount_, 0, Qt::AlignHCenter);
    column()->addWidget(billed_, 0, Qt::AlignHCenter);
    column()->addWidget(badge_, 0, Qt::AlignHCenter);
    column()->addWidget(fee_, 0, Qt::AlignHCenter);
}

// Everything here goes by shownStatus(), so icon, accent and badge agree with each other. Overdue
// alone turns the accent red; the other statuses, cancelled included, keep green and differ by
// icon and badge.
void InvoiceAmountHeader::setLine(const FeeAssignmentWithDetails &line, const AppLocalizations &texts)
{
    const auto colors = themeColors(this);
    const FeeAssignmentStatus status = line.shownStatus();
    const QColor accent = status == FeeAssignmentStatus::overdue ? kInvoiceRed : kInvoiceGreen;
    icon_->setPixmap(KitIcons::pixmap(headerIcon(status), 32, accent, devicePixelRatioF()));
    // A radius of 32 is half the fixed size of 64, which makes the background a circle; change the
    // two together. HexArgb is needed because the default name() drops the alpha, and the 15
    // percent tint would come out solid.
    restyle(icon_,
            QStringLiteral("background: %1; border-radius: 32px;")
                .arg(platform::ui::withOpacity(accent, 0.15).name(QColor::HexArgb)));
    const LineFigure figure = lineFigure(line, texts);
    amount_->setText(figure.amount);
    restyle(amount_, QStringLiteral("color: %1; font-size: 32px; font-weight: 900;").arg(accent.name()));
    billed_->setText(figure.billedOf);
    // Hidden when there is nothing to say, so the layout leaves no gap between amount and badge.
    billed_->setVisible(!figure.billedOf.isEmpty());
    restyle(billed_, QStringLiteral("color: %1; font-size: 13px;").arg(colors.textSecondary.name()));
    setStatusBadge(badge_, texts, status);
    fee_->setText(line.feeName());
    restyle(fee_, QStringLiteral("color: %1; font-size: 14px;").arg(colors.textSecondary.name()));
}

// The name is also the stem for the child labels: "invoiceDueRow" gives "invoiceDueRowLabel" and
// "invoiceDueRowValue". With an empty icon name icon_ stays null, which set checks before drawing.
InvoiceRow::InvoiceRow(const QString &name, const QString &iconName, QWidget *parent)
    : QWidget(parent), iconName_(iconName), label_(new platform::ui::TextLabel(this)),
      value_(new platform::ui::TextLabel(this))
{
    setObjectName(name);
    label_->setObjectName(name + QStringLiteral("Label"));
    value_->setObjectName(name + QStringLiteral("Value"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    if (!iconName.isEmpty()) {
        icon_ = new platform::ui::TextLabel(this);
        icon_->setFixedSize(20, 20);
        row->addWidget(icon_);
    }
    row->addWidget(label_);
    // The spacer and the value share the spare width 1 to 2, so a long value has room before it
    // wraps.
    row->addStretch(1);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setWordWrap(true);
    row->addWidget(value_, 2);
}

// labelColor tints the icon as well as the label, and since the colour is baked into the pixmap,
// the pixmap is drawn anew on each call. valueStyle is a complete style declaration, not just a
// colour.
void InvoiceRow::set(const QString &label, const QString &value, const QColor &labelColor, const QString &valueStyle)
{
    if (icon_)
        icon_->setPixmap(KitIcons::pixmap(iconName_, 18, labelColor, devicePixelRatioF()));
    label_->setText(label);
    restyle(label_, QStringLiteral("color: %1; font-size: 14px;").arg(labelColor.name()));
    value_->setText(value);
    restyle(value_, valueStyle);
}

PaymentTile::PaymentTile(const Payment &payment, const AppLocalizations &texts, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("paymentTile_") + payment.id());
    const auto colors = themeColors(parent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    auto *icon = new platform::ui::TextLabel(this);
    icon->setPixmap(KitIcons::pixmap(QStringLiteral("check_circle"), 22, kInvoiceGreen, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *amount = new platform::ui::TextLabel(formatRand(payment.amount()), this);
    amount->setObjectName(QStringLiteral("paymentAmount"));
    restyle(amount, QStringLiteral("color: %1; font-size: 15px; font-weight: 700;").arg(kInvoiceGreen.name()));
    column->addWidget(amount);
    // The time as it came back, English month names in both languages.
    const QString when = QLocale(QLocale::English, QLocale::UnitedStates)
                             .toString(payment.paidAt(), QStringLiteral("d MMM yyyy, HH:mm"));
    auto *detail = new platform::ui::TextLabel(
        localizedPaymentMethod(texts, payment.method()) + QStringLiteral(" · ") + when, this);
    detail->setObjectName(QStringLiteral("paymentDetail"));
    restyle(detail, QStringLiteral("color: %1; font-size: 12px;").arg(colors.textSecondary.name()));
    column->addWidget(detail);
    // Without a reference no label is created, so the tile is one line shorter. A reference that
    // is set but empty would still get its line.
    if (payment.reference()) {
        auto *reference = new platform::ui::TextLabel(
            texts.format(QStringLiteral("invoiceRef"), {{QStringLiteral("reference"), *payment.reference()}}), this);
        reference->setObjectName(QStringLiteral("paymentReference"));
        restyle(reference, QStringLiteral("color: %1; font-size: 12px;").arg(colors.textHint.name()));
        column->addWidget(reference);
    }
    row->addLayout(column, 1);
}

// Works in whole cents, so the test for an open balance is exact: 1 cent still counts as open,
// while zero or a negative amount shows the paid text.
BalanceStrip::BalanceStrip(long long owedCents, const AppLocalizations &texts, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("invoiceBalance"));
    const bool open = owedCents > 0;
    const QColor accent = open ? kInvoiceAmber : kInvoiceGreen;
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the tint would be missing.
    setAttribute(Qt::WA_StyledBackground);
    restyle(this,
            QStringLiteral("#invoiceBalance { background: %1; border-radius: 12px; }")
                .arg(platform::ui::withOpacity(accent, 0.18).name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    auto *icon = new platform::ui::TextLabel(this);
    icon->setPixmap(KitIcons::pixmap(open ? QStringLiteral("pending") : QStringLiteral("check_circle"), 20, accent,
                                     devicePixelRatioF()));
    row->addWidget(icon);
    // Cents become rand only for display: 12550 is passed on as 125.50.
    const QString text = open ? texts.format(QStringLiteral("invoiceRemaining"),
                                             {{QStringLiteral("amount"), formatRand(double(owedCents) / 100.0)}})
                              : texts.text(QStringLiteral("invoiceFullyPaid"));
    auto *label = new platform::ui::TextLabel(text, this);
    label->setObjectName(QStringLiteral("invoiceBalanceText"));
    // The text sits on a pale tint of its own accent, so it is darkened to stand out: darker(150)
    // divides the colour's brightness by 1.5, darker(130) by 1.3.
    restyle(label,
            QStringLiteral("color: %1; font-size: 14px; font-weight: 700;")
                .arg((open ? accent.darker(150) : accent.darker(130)).name()));
    row->addWidget(label, 1);
}

} // namespace zumbel

#include "moc_invoice_detail_parts.cpp"
