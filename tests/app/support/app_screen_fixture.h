// The whole application view over a test scope: the window host, themes,
// texts and the router, shown offscreen, with lookups by object name.
#pragma once

#include "app/core/router/router_providers.h"
#include "app/zumbel_staff_app.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/window_host.h"
#include "tests/app/support/app_test_scope.h"
#include "tests/support/run_task.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zumbel::test {

// Member order matters: members are destroyed in reverse, so the window and the application view
// inside it go before the scope whose container they use.
struct AppScreenFixture {
    AppTestScope scope;
    QWidget window;
    ZumbelStaffApp *app;
    std::shared_ptr<platform::router::Router> router;

    explicit AppScreenFixture(AppTestScope::Options options = {}) : scope(std::move(options))
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        app = new ZumbelStaffApp(scope.container(), &window);
        layout->addWidget(app);
        window.resize(1000, 900);
        window.show();
        // Read from the container the view was given, so tests follow the route the view itself
        // uses.
        router = scope.container().read(routerProvider);
    }

    // Waits for an exact location. A timeout records a failure and returns false but does not stop
    // the test, so a caller that cannot go on must check the result.
    bool waitFor(const QString &location)
    {
        const bool arrived = waitUntil([&] { return router->location() == location; });
        EXPECT_TRUE(arrived) << "at " << router->location().toStdString() << ", wanted " << location.toStdString();
        return arrived;
    }

    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        return window.findChild<T *>(name);
    }
    // A widget that must be there.
    template<typename T = QWidget>
    T *get(const QString &name) const
    {
        T *widget = find<T>(name);
        EXPECT_NE(widget, nullptr) << "no " << name.toStdString();
        // The throw ends the test from any depth of helper calls, so callers may use the result
        // without a null check.
        if (!widget)
            throw std::runtime_error("missing widget " + name.toStdString());
        return widget;
    }

    void type(const QString &name, const QString &text)
    {
        auto *edit = get<QLineEdit>(name);
        edit->setFocus();
        edit->selectAll();
        // Removes the selected old text by key press, so an empty new text still clears the field.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    void click(const QString &name) { QTest::mouseClick(get<QWidget>(name), Qt::LeftButton); }
    // Visible text of a label, or "" when it is hidden.
    QString shown(const QString &name) const
    {
        auto *label = find<QLabel>(name);
        // Visibility is judged relative to the window: a label inside a hidden parent counts as
        // hidden. A missing label gives "" as well, so "" alone does not prove that the label
        // exists.
        return label && label->isVisibleTo(&window) ? label->text() : QString();
    }
    QString message() const
    {
        auto *bar = app->host()->currentMessage();
        return bar ? bar->text() : QString();
    }
    bool waitForMessage(const QString &prefix)
    {
        // The message is read afresh on each poll, so one that appears later is still caught. An
        // empty prefix matches at once, even with no message showing.
        const bool seen = waitUntil([&] { return message().startsWith(prefix); });
        EXPECT_TRUE(seen) << "message is \"" << message().toStdString() << "\", wanted \"" << prefix.toStdString()
                          << '"';
        return seen;
    }
};

} // namespace zumbel::test
