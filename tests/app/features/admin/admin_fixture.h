// The administration screens in the whole application over a test scope: an
// administrator of a fresh school signed in, and the lookups the tests share.
#pragma once

#include "app/features/auth/auth_providers.h"
#include "platform/ui/modal_entry.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/staff_school.h"

#include <QJsonObject>

namespace zumbel::test {

struct AdminFixture : AppScreenFixture {
    explicit AdminFixture(AppTestScope::Options options = {}) : AppScreenFixture(std::move(options)) { }

    void signInAs(const TestUser &user)
    {
        runTask(authNotifierProvider.notifier(scope.container())->signInWithEmail(user.email, user.password));
        waitFor(QStringLiteral("/home"));
        runTask(scope.container().future(currentUserProvider));
    }

    platform::ui::ModalEntry *top() const { return app->host()->topModal(); }
    template<typename T = QWidget>
    T *inModal(const QString &name) const
    {
        return top() ? top()->findChild<T *>(name) : nullptr;
    }
};

// A stored staff invite code row, as the service role.
QJsonObject insertStaffCode(const QString &schoolId, const QString &code, const QJsonObject &extra = {});

} // namespace zumbel::test
