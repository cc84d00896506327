// Keeps a window in the theme that the user's mode selects: watches the mode
// and the platform's brightness and restyles the window in place, blending
// the two themes over 200 ms, so every open screen keeps its state.
#pragma once

#include "platform/state/state.h"
#include "shared/zumbel_theme_data.h"

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

class QWidget;

namespace zumbel {

class ZumbelThemeScope : public QObject {
    Q_OBJECT
public:
    // Applies the current theme at once; owned by window.
    ZumbelThemeScope(platform::state::ProviderContainer &container, QWidget *window);

    bool isDark() const { return dark_; }
    const ZumbelThemeData &current() const { return current_; }
    bool isBlending() const { return blend_.state() == QAbstractAnimation::Running; }
    static constexpr int blendMilliseconds = 200;

signals:
    void themeChanged(bool dark);

private:
    void render();
    void applyAt(double t);

    QPointer<QWidget> window_;
    platform::state::ProviderWatcher *watcher_;
    QVariantAnimation blend_;
    ZumbelThemeData from_;
    ZumbelThemeData to_;
    ZumbelThemeData current_;
    bool dark_ = false;
    bool applied_ = false;
};

// Whether mode, given the platform's brightness, shows the dark theme.
bool showsDark(int mode, bool platformDark);

} // namespace zumbel
