/*
 * Picks light or dark from the user's mode and the platform's brightness and moves the window to
 * that theme. The constructor runs render() once, which applies the first theme without a blend;
 * later provider changes call it again through the watcher. A real change starts the animation,
 * whose steps go through applyAt().
 */
#include "shared/zumbel_theme_scope.h"

#include "platform/ui/kit_colors.h"
#include "shared/platform_brightness_notifier.h"
#include "shared/theme_mode_notifier.h"
#include "shared/zumbel_adaptive_colors.h"
#include "shared/zumbel_style_sheet.h"
#include "shared/zumbel_theme.h"

#include <QWidget>

namespace zumbel {

bool showsDark(int mode, bool platformDark)
{
    switch (ThemeMode(mode)) {
    case ThemeMode::Light:
        return false;
    case ThemeMode::Dark:
        return true;
    // Light and Dark ignore the platform; System, and a number that matches no case, follow it.
    case ThemeMode::System:
        break;
    }
    return platformDark;
}

ZumbelThemeScope::ZumbelThemeScope(platform::state::ProviderContainer &container, QWidget *window)
    : QObject(window), window_(window),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    blend_.setDuration(blendMilliseconds);
    blend_.setStartValue(0.0);
    blend_.setEndValue(1.0);
    blend_.setEasingCurve(QEasingCurve::Linear);
    connect(&blend_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyAt(v.toDouble()); });
    connect(&blend_, &QVariantAnimation::finished, this, [this] { applyAt(1.0); });
    render();
}

void ZumbelThemeScope::render()
{
    const ThemeMode mode = watcher_->watch(themeModeProvider);
    const bool platformDark = watcher_->watch(platformBrightnessProvider);
    const bool dark = showsDark(int(mode), platformDark);
    // A new mode can show the same theme, such as System to Dark on a dark platform; nothing is
    // restyled then.
    if (applied_ && dark == dark_)
        return;
    dark_ = dark;
    to_ = dark ? ZumbelTheme::dark() : ZumbelTheme::light();
    if (!applied_) {
        applied_ = true;
        current_ = to_;
        if (window_)
            ZumbelStyleSheet::apply(window_, current_);
        emit themeChanged(dark_);
        return;
    }
    // Starts from wherever a running blend has got to.
    from_ = current_;
    // from_ must be set before start(), which can already report a first value. Stopping midway
    // does not emit finished, so the old blend cannot jump to its end.
    blend_.stop();
    blend_.start();
    emit themeChanged(dark_);
}

void ZumbelThemeScope::applyAt(double t)
{
    // Blends from the fixed from_, not from current_, which changes at each step and would
    // compound the steps.
    current_ = ZumbelThemeData::lerp(from_, to_, t);
    if (window_)
        ZumbelStyleSheet::apply(window_, current_);
}

} // namespace zumbel

#include "moc_zumbel_theme_scope.cpp"
