// The school's fee templates ("/billing/templates"): active and inactive
// groups, and the sheet that creates, edits or deletes a template.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/fee_template.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace zumbel {

class FloatingActionButton;
class PageTitleBar;
class StatePages;
class ZumbelEmptyState;

class FeeTemplatesScreen : public RenderedWidget {
    Q_OBJECT
public:
    explicit FeeTemplatesScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    QCoro::Task<void> showTemplateSheet(std::optional<FeeTemplate> feeTemplate);

private:
    void render() override;

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    PageTitleBar *bar_;
    StatePages *stack_;
    ZumbelEmptyState *empty_;
    QWidget *listPage_;
    QVBoxLayout *list_;
    FloatingActionButton *add_;
};

} // namespace zumbel
