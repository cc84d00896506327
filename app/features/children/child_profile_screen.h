// The page of one child ("/child/:childId"): a header with picture, name and
// chips, and two tabs, Details and Family. Administrator-like staff may
// change the picture and open the edit sheet.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/child.h"
#include "platform/state/state.h"

#include <QWidget>
#include <functional>

class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace zumbel {

class StatePages;
class ChildDetailsTab;
class ZumbelAvatar;

namespace platform::ui {
class FlowLayout;
}

class ChildProfileScreen : public RenderedWidget {
    Q_OBJECT
public:
    ChildProfileScreen(platform::state::ProviderContainer &container, QString childId, QWidget *parent = nullptr);

    // The Family tab comes from the families feature, which registers its
    // builder here; without one the tab stays empty. It is built once per
    // loaded child and built again when the child's family changes.
    using FamilyTabBuilder = std::function<QWidget *(platform::state::ProviderContainer &container, const Child &child,
                                                     bool canEdit, QWidget *parent)>;
    static void setFamilyTabBuilder(FamilyTabBuilder builder);

    bool canEdit() const { return canEdit_; }
    QTabBar *tabBar() const { return tabs_; }
    ZumbelAvatar *avatar() const { return avatar_; }

private:
    void render() override;
    void openEditSheet();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString childId_;
    std::optional<Child> child_;
    bool canEdit_ = false;
    StatePages *stack_;
    QWidget *header_;
    QToolButton *back_;
    QToolButton *edit_;
    ZumbelAvatar *avatar_;
    QLabel *name_;
    QWidget *chips_;
    QTabBar *tabs_;
    QStackedWidget *tabPages_;
    ChildDetailsTab *details_;
    QWidget *familySlot_;
    QWidget *familyTab_ = nullptr;
    std::optional<QStringList> familyTabKey_;
    std::optional<bool> avatarEditable_;
};

} // namespace zumbel
