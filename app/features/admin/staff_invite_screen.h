// Staff management ("/admin/staff"): the school's open invite codes with the
// form that makes new ones, and its current staff with their access. Both
// tabs work on the school of the signed-in user's first role.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "platform/state/state.h"

class QStackedWidget;
class QTabBar;

namespace zumbel {

class PageTitleBar;
class StatePages;

class StaffInviteScreen : public RenderedWidget {
    Q_OBJECT
public:
    explicit StaffInviteScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    QTabBar *tabs() const { return tabs_; }

protected:
    void render() override;

private:
    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    PageTitleBar *bar_;
    QTabBar *tabs_;
    StatePages *stack_;
    QStackedWidget *tabPages_;
    QString schoolId_;
};

} // namespace zumbel
