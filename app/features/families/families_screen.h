// The families destination ("/families"): the school's families with a
// search by name; super administrators and administrators also create them.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/family.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>

class QLabel;

namespace zumbel {

class FloatingActionButton;
class KeyedColumn;
class StatePages;
class ZumbelEmptyState;

namespace platform::ui {
class PullToRefresh;
class SearchField;
} // namespace platform::ui

namespace families {

class FamiliesScreen : public RenderedWidget {
    Q_OBJECT
public:
    explicit FamiliesScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    // Those whose lower-cased name contains query (already lower case), in order.
    static QList<Family> filter(const QList<Family> &families, const QString &query);

    platform::ui::SearchField *search() const { return search_; }
    KeyedColumn *cards() const { return cards_; }
    platform::ui::PullToRefresh *puller() const { return pull_; }

private:
    void render() override;
    void openCreateSheet();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString query_;
    QLabel *title_;
    platform::ui::SearchField *search_;
    StatePages *stack_;
    platform::ui::PullToRefresh *pull_;
    ZumbelEmptyState *empty_;
    KeyedColumn *cards_;
    FloatingActionButton *add_;
};

} // namespace families
} // namespace zumbel
