// A window manager that records every call in order, keeps the state the
// calls set, and fails the operation tests name.
#pragma once

#include "platform/desktop/window_manager.h"

#include <QStringList>

namespace zumbel::platform::desktop {

class FakeWindowManager : public WindowManager {
public:
    // Calls as written in calls(), e.g. "setSize 1280x820", "setPosition 320,130".
    QStringList calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // The named operation ("setSize", "show", ...) throws WindowError from now on.
    void failOn(const QString &operation) { failing_ = operation; }

    bool fullScreen = false;
    bool maximized = false;
    bool minimized = false;
    bool visible = false;
    bool focused = false;
    QRectF windowBounds{0, 0, 800, 600};
    QSizeF minimumSize;
    QColor backgroundColor;
    QString title;

    void ensureInitialized() override;
    QCoro::Task<void> waitUntilReadyToShow() override;
    void setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible) override;
    bool isFullScreen() const override;
    void setFullScreen(bool fullScreen) override;
    bool isMaximized() const override;
    void unmaximize() override;
    bool isMinimized() const override;
    void restore() override;
    void setSize(QSizeF size) override;
    void setMinimumSize(QSizeF size) override;
    QRectF bounds() const override;
    void setPosition(QPointF position) override;
    void setBackgroundColor(QColor color) override;
    void setTitle(const QString &title) override;
    void show() override;
    void focus() override;

private:
    void record(const QString &operation, const QString &arguments = {}) const;

    mutable QStringList calls_;
    QString failing_;
};

} // namespace zumbel::platform::desktop
