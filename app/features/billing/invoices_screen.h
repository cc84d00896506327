// The school's invoice lines ("/billing/invoices"), newest first: status
// filter pills, a search on the device and pull-to-refresh; a tap opens the
// line's detail with its record.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/fee_assignment_with_details.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>
#include <optional>

namespace zumbel {

class KeyedColumn;
class PageTitleBar;
class StatePages;
class ZumbelEmptyState;

namespace platform::ui {
class ChoiceChips;
class PullToRefresh;
class SearchField;
} // namespace platform::ui

class InvoicesScreen : public RenderedWidget {
    Q_OBJECT
public:
    explicit InvoicesScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    // The lines whose child, family or fee name, lower-cased, contains query
    // (already lower case, not trimmed), in order.
    static QList<FeeAssignmentWithDetails> filter(const QList<FeeAssignmentWithDetails> &lines, const QString &query);

    std::optional<FeeAssignmentStatus> statusFilter() const { return status_; }

private:
    void render() override;

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    std::optional<FeeAssignmentStatus> status_;
    QString query_;
    PageTitleBar *bar_;
    platform::ui::ChoiceChips *pills_;
    platform::ui::SearchField *search_;
    StatePages *stack_;
    ZumbelEmptyState *empty_;
    platform::ui::PullToRefresh *pull_;
    KeyedColumn *tiles_;
};

} // namespace zumbel
