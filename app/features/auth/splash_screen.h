// Shown at start while the signed-in state first loads; the router moves on.
#pragma once

#include "platform/state/state.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace zumbel {

class MascotView;

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();
    QCoro::Task<void> checkAuthAfterDelay(platform::state::ProviderContainer &container);

    platform::state::ProviderWatcher *watcher_;
    MascotView *mascot_;
    QLabel *title_;
    QLabel *subtitle_;
    QGraphicsOpacityEffect *fade_;
    QVariantAnimation *controller_;
};

} // namespace zumbel
