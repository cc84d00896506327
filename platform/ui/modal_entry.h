// One layer of the window host's modal stack: a scrim over everything below
// and a panel (a sheet or a dialog). It closes with a result or is dismissed
// without one; result<T>() is awaited by the code that opened it.
#pragma once

#include "platform/ui/window_host.h"

#include <QCoroTask>
#include <QWidget>
#include <any>
#include <coroutine>
#include <memory>
#include <optional>

namespace zumbel::platform::ui {

class ModalEntry : public QWidget {
    Q_OBJECT
public:
    explicit ModalEntry(WindowHost *host);
    ~ModalEntry() override;

    WindowHost *host() const { return host_; }
    // Shown on the host above every open entry.
    void open();
    bool isOpen() const { return open_; }

    // Whether a tap on the scrim, Escape (and, for sheets, a drag away) dismiss it.
    bool isDismissible() const { return dismissible_; }
    void setDismissible(bool dismissible) { dismissible_ = dismissible; }

    void closeWith(std::any result);
    void dismiss() { closeWith(std::any()); }

    // Resolves when the entry closes: its result, or nothing when it was
    // dismissed or closed with a value of another type.
    template<typename T>
    QCoro::Task<std::optional<T>> result()
    {
        // The frame keeps the state alive; the awaiter is trivially destructible
        // (GCC 12 may destroy a co_await operand twice).
        std::shared_ptr<State> state = state_;
        Awaiter awaiter{state.get()};
        std::any value = co_await awaiter;
        if (const T *typed = std::any_cast<T>(&value))
            co_return *typed;
        co_return std::nullopt;
    }

    // The entry that widget sits in, if any.
    static ModalEntry *enclosing(const QWidget *widget);

signals:
    void closed();

protected:
    // The panel area: clicks outside it hit the scrim.
    virtual QRect panelGeometry() const = 0;
    virtual void layoutPanel() = 0;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct State {
        bool done = false;
        std::any value;
        std::coroutine_handle<> waiter;
    };
    struct Awaiter {
        State *state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
        std::any await_resume() const { return state->value; }
    };
    static void settle(const std::shared_ptr<State> &state, std::any value);

    QPointer<WindowHost> host_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    bool open_ = false;
    bool dismissible_ = true;
};

} // namespace zumbel::platform::ui
