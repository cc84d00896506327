// The administrators' list of the school's active children ("/admin/children"):
// a name search, class filter chips, a count, one tile per child opening its
// profile, and a button that opens the add-child page.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/child.h"
#include "platform/state/state.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace zumbel {

class FloatingActionButton;
class KeyedColumn;
class PageTitleBar;
class StatePages;
class ZumbelEmptyState;

namespace platform::ui {
class ChoiceChips;
class SearchField;
} // namespace platform::ui

class ManageChildrenScreen : public RenderedWidget {
    Q_OBJECT
public:
    explicit ManageChildrenScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    // The children kept by the query (as typed, matched lower-cased against the
    // full, first or last name) and the class filter, by lower-cased first name.
    static QList<Child> filterChildren(const QList<Child> &children, const QString &query,
                                       const std::optional<QString> &classFilter);

    platform::ui::SearchField *searchField() const { return search_; }
    std::optional<QString> classFilter() const { return classFilter_; }
    KeyedColumn *rows() const { return rows_; }

private:
    void render() override;

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString query_;
    std::optional<QString> classFilter_;
    PageTitleBar *bar_;
    StatePages *stack_;
    platform::ui::SearchField *search_;
    platform::ui::ChoiceChips *chips_;
    QLabel *count_;
    KeyedColumn *rows_;
    ZumbelEmptyState *empty_;
    FloatingActionButton *add_;
};

} // namespace zumbel
