// The sheet that records a payment on one invoice line: the amount (the final
// amount to start with), the method, a reference and notes. After a saved
// payment it runs its callback and closes; a failure keeps it open.
#pragma once

#include "app/core/widgets/rendered_widget.h"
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
class BusyButton;
class WindowHost;
} // namespace platform::ui

class RecordPaymentSheet : public RenderedWidget {
    Q_OBJECT
public:
    RecordPaymentSheet(platform::state::ProviderContainer &container, FeeAssignmentWithDetails line,
                       platform::ui::DataCallback afterSave, QWidget *parent = nullptr);

    static QCoro::Task<void> open(platform::state::ProviderContainer *container, platform::ui::WindowHost *host,
                                  FeeAssignmentWithDetails line, platform::ui::DataCallback afterSave);

    // "," is the decimal separator; surrounding blanks are allowed. None for
    // anything that is not a finite number above 0.
    static std::optional<double> parseAmount(const QString &text);

    PaymentMethod method() const { return method_; }
    bool isSaving() const { return saving_.isBusy(); }
    QCoro::Task<void> submit();

private:
    void render() override;
    bool validate();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    FeeAssignmentWithDetails line_;
    platform::ui::DataCallback afterSave_;
    PaymentMethod method_ = PaymentMethod::eft;
    platform::ui::ActionFlag saving_{[this](bool) { render(); }};

    QLabel *title_;
    QLabel *subtitle_;
    QLabel *total_;
    QLabel *amountPrefix_;
    QLineEdit *amount_;
    LabeledField *amountField_;
    QList<QPushButton *> methods_;
    QLineEdit *reference_;
    LabeledField *referenceField_;
    QLineEdit *notes_;
    LabeledField *notesField_;
    platform::ui::BusyButton *submit_;
};

} // namespace zumbel
