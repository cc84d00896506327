// Window management over a top-level QWidget (the program's main window).
#pragma once

#include "platform/desktop/window_manager.h"

#include <QPointer>
#include <QWidget>

namespace zumbel::platform::desktop {

// Borrows the window and never deletes it. The manager may outlive the widget, but its operations
// then throw WindowError.
class QtWindowManager : public WindowManager {
public:
    explicit QtWindowManager(QWidget *window);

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
    // The widget, or WindowError when it is null or already destroyed. Fetch it anew in each
    // operation instead of storing the reference.
    QWidget &window() const;
    // Leaves flags named in neither set as they are.
    void setState(Qt::WindowStates add, Qt::WindowStates remove);

    // Becomes null by itself when the widget is destroyed, which is what window() tests.
    QPointer<QWidget> window_;
};

} // namespace zumbel::platform::desktop
