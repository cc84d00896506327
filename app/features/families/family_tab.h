// The child profile's Family tab: the family as a small tree (parents, a
// connector, the children with this child marked) and a link to its page;
// for a child without a family, administrator-like staff link it to one or
// create one named after its surname.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/child.h"
#include "app/data/models/family.h"
#include "app/data/repositories/device_ids.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zumbel {

class AppLocalizations;

namespace families {

class FamilyTab : public RenderedWidget {
    Q_OBJECT
public:
    FamilyTab(platform::state::ProviderContainer &container, Child child, bool canEdit, QWidget *parent = nullptr);

    // Made and linked in one call. Failures end quietly; the next press
    // continues the same create until one succeeds.
    QCoro::Task<void> createNewFamily();
    void showLinkSheet();
    // The link sheet's tap: quiet on failure, the sheet stays.
    static QCoro::Task<bool> linkTo(QPointer<platform::state::ProviderContainer> container, QString childId,
                                    QString familyId);

private:
    void render() override;
    void renderTree(const AppLocalizations &texts);
    void renderNoFamily(const AppLocalizations &texts);
    void showCreating(bool busy);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    Child child_;
    bool canEdit_;
    // The family the next press creates and links.
    QString createId_ = newCreateId();
    // One family at a time: a second press while one is made does nothing. Not a
    // re-render: that would delete the button whose click started the work.
    platform::ui::ActionFlag creating_{[this](bool busy) { showCreating(busy); }};
    QWidget *content_;
    QVBoxLayout *column_;
};

} // namespace families
} // namespace zumbel
