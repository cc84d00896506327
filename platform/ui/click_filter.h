// Makes any widget a tap target: a left-button release inside it runs the action.
#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace zumbel::platform::ui {

class ClickFilter : public QObject {
public:
    // Owned by widget.
    static void install(QWidget *widget, std::function<void()> onClick);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ClickFilter(QWidget *widget, std::function<void()> onClick);

    std::function<void()> onClick_;
};

} // namespace zumbel::platform::ui
