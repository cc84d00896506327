// The whole application for the photo screens: a signed-in staff member, the
// top modal's buttons by label, and drags on a widget.
#pragma once

#include "app/features/auth/auth_providers.h"
#include "platform/ui/modal_entry.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/shortcut_marks.h"

#include <QPushButton>

namespace zumbel::test {

struct PhotoScreenFixture : AppScreenFixture {
    void signInAs(const TestUser &user)
    {
        runTask(authNotifierProvider.notifier(scope.container())->signInWithEmail(user.email, user.password));
        waitFor(QStringLiteral("/home"));
    }
    platform::ui::ModalEntry *top() const { return app->host()->topModal(); }
    template<typename T = QWidget>
    T *inModal(const QString &name) const
    {
        return top() ? top()->findChild<T *>(name) : nullptr;
    }
    // Clicks the top modal's button that shows exactly this label.
    bool clickInModal(const QString &label)
    {
        if (!waitUntil([&] { return top() != nullptr; }))
            return false;
        for (QPushButton *button : top()->findChildren<QPushButton *>())
            if (shownText(button->text()) == label && button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
        return false;
    }
    static void drag(QWidget *widget, QPoint from, QPoint to)
    {
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        QTest::mouseMove(widget, (from + to) / 2);
        QTest::mouseMove(widget, to);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    }
};

} // namespace zumbel::test
