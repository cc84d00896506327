// The sheet that records a payment on one invoice line: the amount (what
// remains to start with), the method, a reference and notes. More than
// remains is asked about first. After a saved payment it runs its callback
// and closes; a failure keeps it open, and pressing again sends the same
// payment, which the backend keeps once.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/core/widgets/sheet_scaffold.h"
#include "app/data/models/fee_assignment_with_details.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QList>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zumbel {

class LabeledField;

namespace platform::ui {
class FieldPrefix;
class WindowHost;
} // namespace platform::ui

class RecordPaymentSheet : public RenderedWidget {
    Q_OBJECT
public:
    RecordPaymentSheet(platform::state::ProviderContainer &container, FeeAssignmentWithDetails line,
                       long long remainingCents, QWidget *parent = nullptr);

    static QCoro::Task<void> open(platform::state::ProviderContainer *container, platform::ui::WindowHost *host,
                                  FeeAssignmentWithDetails line, long long remainingCents);

    // "," is the decimal separator; surrounding blanks are allowed. None for
    // anything that is not a finite number above 0.
    static std::optional<double> parseAmount(const QString &text);

    PaymentMethod method() const { return method_; }
    bool isSaving() const { return saving_.isBusy(); }
    QCoro::Task<void> submit();

private:
    void render() override;
    bool validate();
    // Asks before recording overCents more than remains.
    QCoro::Task<bool> confirmOverpayment(long long overCents);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    FeeAssignmentWithDetails line_;
    long long remainingCents_;
    // Made when the sheet opens: every press sends this one payment.
    QString paymentId_;
    SheetScaffold scaffold_;
    PaymentMethod method_ = PaymentMethod::eft;
    platform::ui::ActionFlag saving_{[this](bool) { render(); }};

    QLabel *title_;
    QLabel *subtitle_;
    QLabel *total_;
    QLabel *remaining_;
    platform::ui::FieldPrefix *amountPrefix_;
    QLineEdit *amount_;
    LabeledField *amountField_;
    QList<QPushButton *> methods_;
    QLineEdit *reference_;
    LabeledField *referenceField_;
    QLineEdit *notes_;
    LabeledField *notesField_;
};

} // namespace zumbel
