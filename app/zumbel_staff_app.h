// The application view: the window host with the router's screens, the two
// themes and the language, and the authentication sync kept alive for the run.
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace zumbel {

namespace platform::ui {
class WindowHost;
}

class ZumbelStaffApp : public QWidget {
    Q_OBJECT
public:
    explicit ZumbelStaffApp(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    platform::ui::WindowHost *host() const { return host_; }

private:
    void render();

    platform::state::ProviderWatcher *watcher_;
    platform::ui::WindowHost *host_;
};

} // namespace zumbel
