// Monthly invoice generation ("/billing/generate"): pick the month, tick the
// fee templates, confirm; the repository bills every active child once per
// template and month, and the screen shows how many lines it created, the
// children it skipped and those it left without tuition.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/fee_template.h"
#include "app/data/repositories/billing_repository.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QSet>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zumbel {

class BillingPeriodCard;
class GenerateBanner;
class PageTitleBar;
class StatePages;
class TemplateCheckTile;

namespace platform::ui {
class Spinner;
}

class GenerateInvoicesScreen : public RenderedWidget {
    Q_OBJECT
public:
    explicit GenerateInvoicesScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    QDate billingPeriod() const { return period_; }
    // As of the last build: the settings' due day in the period's month.
    QDate dueDate() const { return dueDate_; }
    const QSet<QString> &selectedTemplateIds() const { return selected_; }
    std::optional<int> resultCount() const { return result_ ? std::optional(result_->created) : std::nullopt; }
    bool isGenerating() const { return generating_.isBusy(); }

    // The month of date becomes the period; the last result goes with the old month.
    void setBillingPeriod(const QDate &date);
    QCoro::Task<void> pickPeriod();
    QCoro::Task<void> generate();

private:
    void render() override;
    void renderTemplates(const QList<FeeTemplate> &active);
    void toggleTemplate(const QString &id, bool on);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    PageTitleBar *bar_;
    StatePages *stack_;
    QList<QWidget *> steps_;
    BillingPeriodCard *periodCard_;
    QLabel *tuitionLabel_;
    QVBoxLayout *tuitionList_;
    QLabel *extraLabel_;
    QVBoxLayout *extraList_;
    QLabel *emptyTemplates_;
    GenerateBanner *preview_;
    GenerateBanner *resultBanner_;
    QPushButton *generateButton_;
    platform::ui::Spinner *spinner_;
    QPushButton *viewInvoices_;
    QHash<QString, TemplateCheckTile *> tiles_;
    QString tilesKey_;

    QDate period_;
    QDate dueDate_;
    QSet<QString> selected_;
    platform::ui::ActionFlag generating_{[this](bool) { render(); }};
    std::optional<BillingRepository::GenerationResult> result_;
    // The loaded list as of the last build, in the provider's order.
    QList<FeeTemplate> templates_;
};

} // namespace zumbel
