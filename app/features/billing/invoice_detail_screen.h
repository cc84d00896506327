// One invoice line ("/billing/invoices/:id") as its record came through the
// route: amount and status, child, fee, the breakdown, the payments with the
// balance, and for super administrators and administrators the payment sheet
// and cancelling. The line is read again as it is stored, so its status and
// buttons follow payments and cancelling. Without a record it only shows a
// progress ring.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/fee_assignment_with_details.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zumbel {

class AppLocalizations;
class BillingHeading;
class InvoiceAmountHeader;
class InvoiceRow;
class PageTitleBar;

class InvoiceDetailScreen : public RenderedWidget {
    Q_OBJECT
public:
    InvoiceDetailScreen(platform::state::ProviderContainer &container, QString id,
                        std::optional<FeeAssignmentWithDetails> line, QWidget *parent = nullptr);

    // Reads the line's payments first and offers what remains; the button
    // waits meanwhile, and a failed read opens no sheet.
    QCoro::Task<void> showRecordPaymentSheet();
    QCoro::Task<void> cancelAssignment();

private:
    void build();
    FeeAssignmentWithDetails current();
    void render() override;
    void renderPayments(const AppLocalizations &texts);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString id_;
    std::optional<FeeAssignmentWithDetails> line_;

    PageTitleBar *bar_ = nullptr;
    InvoiceAmountHeader *header_ = nullptr;
    BillingHeading *childHeading_ = nullptr;
    InvoiceRow *childRow_ = nullptr;
    InvoiceRow *classRow_ = nullptr;
    InvoiceRow *familyRow_ = nullptr;
    InvoiceRow *feeRow_ = nullptr;
    InvoiceRow *dueRow_ = nullptr;
    InvoiceRow *periodRow_ = nullptr;
    BillingHeading *breakdownHeading_ = nullptr;
    InvoiceRow *baseRow_ = nullptr;
    InvoiceRow *discountRow_ = nullptr;
    InvoiceRow *totalRow_ = nullptr;
    BillingHeading *paymentsHeading_ = nullptr;
    QWidget *payments_ = nullptr;
    QPushButton *record_ = nullptr;
    QPushButton *cancel_ = nullptr;
    // Held from a press of "Record Payment" until its sheet opens.
    platform::ui::ActionFlag paying_{[this](bool) { render(); }};
};

} // namespace zumbel
