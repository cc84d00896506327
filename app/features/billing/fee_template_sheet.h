// The sheet that creates, edits or deletes a fee template. After every
// successful save or delete it runs its callback and closes.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/core/widgets/sheet_scaffold.h"
#include "app/data/models/fee_template.h"
#include "app/data/repositories/device_ids.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"
#include "shared/zumbel_adaptive_colors.h"

#include <QCoroTask>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zumbel {

class LabeledField;

namespace platform::ui {
class FieldPrefix;
class SwitchRow;
class WindowHost;
} // namespace platform::ui

class FeeTemplateSheet : public RenderedWidget {
    Q_OBJECT
public:
    FeeTemplateSheet(platform::state::ProviderContainer &container, std::optional<FeeTemplate> feeTemplate,
                     QWidget *parent = nullptr);

    static QCoro::Task<void> open(platform::state::ProviderContainer *container, platform::ui::WindowHost *host,
                                  std::optional<FeeTemplate> feeTemplate);

    bool isSaving() const { return saving_.isBusy(); }
    FeeCategory category() const { return category_; }
    FeeType type() const { return type_; }
    const std::optional<QString> &selectedClassId() const { return classId_; }

    QCoro::Task<void> submit();
    QCoro::Task<void> remove();

    // What a choice box (category, type) draws on its fill, chosen or not:
    // each text reads at 4.5:1 on the fill as drawn.
    struct ChoiceColors {
        QColor fill;
        QColor border;
        QColor icon;
        QColor label;
        QColor second;
    };
    static ChoiceColors choiceColors(const ZumbelAdaptiveColors &colors, bool chosen);

private:
    void render() override;
    bool validate();
    // Clears the saving flag; then shows the failure, or closes.
    static void afterWrite(const platform::ui::WidgetAction<FeeTemplateSheet> &action, std::exception_ptr failure,
                           bool created = false);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    std::optional<FeeTemplate> template_;
    // The one template this sheet creates, on every press.
    const QString createId_ = newCreateId();
    SheetScaffold scaffold_;

    FeeType type_;
    FeeCategory category_;
    std::optional<QString> classId_;
    platform::ui::ActionFlag saving_{[this](bool) { render(); }};

    QLabel *title_;
    QLineEdit *name_;
    LabeledField *nameField_;
    platform::ui::FieldPrefix *amountPrefix_;
    QLineEdit *amount_;
    LabeledField *amountField_;
    LabeledField *classField_;
    QProgressBar *classLoading_;
    QLabel *classError_;
    QComboBox *classes_;
    QLabel *classArrow_;
    QLabel *categoryLabel_;
    QList<QPushButton *> categories_;
    QList<QPushButton *> types_;
    platform::ui::SwitchRow *sibling_;
    platform::ui::SwitchRow *active_;
    QPushButton *delete_;
};

} // namespace zumbel
