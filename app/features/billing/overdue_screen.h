// The overdue list ("/billing/overdue"): the school's unpaid lines past their
// due date with their billed total, in bands by days overdue; a tap opens
// the line's detail.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "platform/state/state.h"

class QVBoxLayout;

namespace zumbel {

class OverdueSummaryCard;
class PageTitleBar;
class StatePages;
class ZumbelEmptyState;

class OverdueScreen : public RenderedWidget {
    Q_OBJECT
public:
    explicit OverdueScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

private:
    void render() override;

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    PageTitleBar *bar_;
    StatePages *stack_;
    ZumbelEmptyState *empty_;
    QWidget *listPage_;
    OverdueSummaryCard *summary_;
    QVBoxLayout *groups_;
};

} // namespace zumbel
