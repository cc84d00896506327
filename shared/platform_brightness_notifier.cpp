/*
 * Turns the application palette into a dark-or-light state. build() answers the current value and
 * sets up an event filter on the application; each palette change then compares the new value with
 * the state and publishes it only when it differs.
 */
#include "shared/platform_brightness_notifier.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

namespace zumbel {

namespace {

class PaletteWatcher : public QObject {
public:
    explicit PaletteWatcher(std::function<void()> onChange) : onChange_(std::move(onChange))
    {
        if (qApp)
            qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter on the application sees the events of other objects too, so the receiver is
        // checked as well as the type.
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            onChange_();
        // The event is only observed; true would keep it from its receiver.
        return false;
    }

private:
    std::function<void()> onChange_;
};

} // namespace

PlatformBrightnessNotifier::PlatformBrightnessNotifier() = default;
PlatformBrightnessNotifier::~PlatformBrightnessNotifier() = default;

bool PlatformBrightnessNotifier::paletteIsDark()
{
    // Lightness runs from 0 to 255: 127 counts as dark, 128 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool PlatformBrightnessNotifier::build()
{
    // A repeated build() keeps the first watcher, so a palette change is not handled twice.
    if (!watcher_)
        watcher_ = std::make_unique<PaletteWatcher>([this] {
            if (mounted() && state() != paletteIsDark())
                setState(paletteIsDark());
        });
    return paletteIsDark();
}

const platform::state::NotifierProvider<PlatformBrightnessNotifier>
    platformBrightnessProvider([] { return std::make_shared<PlatformBrightnessNotifier>(); },
                               platform::state::Lifetime::KeepAlive, QStringLiteral("platformBrightnessProvider"));

} // namespace zumbel
