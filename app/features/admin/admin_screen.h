// The admin destination ("/admin"): tiles under three section labels, each
// pushing one administration screen. Billing shows only for the
// administrator-like roles of a school with billing on.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/app_user.h"
#include "platform/state/state.h"

#include <QHash>

class QLabel;

namespace zumbel {

class PageTitleBar;

namespace platform::ui {
class NavigationTile;
}

class AdminScreen : public RenderedWidget {
    Q_OBJECT
public:
    explicit AdminScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    // Whether the Billing tile belongs on the hub for what is known now.
    static bool showsBilling(const std::optional<AppUser> &user, bool billingModule);

protected:
    void render() override;

private:
    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    PageTitleBar *bar_;
    QList<QLabel *> sections_;
    QHash<QString, platform::ui::NavigationTile *> tiles_; // by route
};

} // namespace zumbel
