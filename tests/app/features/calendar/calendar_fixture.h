// A staff member of a fresh school signed in through the notifier and shown
// one route of the application, with lookups in the topmost sheet or dialog.
#pragma once

#include "app/features/auth/auth_providers.h"
#include "platform/ui/modal_entry.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/staff_school.h"

namespace zumbel::test {

struct SignedInFixture : AppScreenFixture {
    StaffSchool school;

    // before: rows the screen must find when it first loads.
    SignedInFixture(const QString &role, bool classBound, const QString &location,
                    const std::function<void(const StaffSchool &)> &before = {}, AppTestScope::Options options = {})
        : AppScreenFixture(std::move(options)), school(freshStaffSchool(role, classBound))
    {
        if (before)
            before(school);
        runTask(authNotifierProvider.notifier(scope.container())
                    ->signInWithEmail(school.staff.email, school.staff.password));
        waitFor("/home");
        router->go(location);
        waitFor(location);
    }
    platform::ui::ModalEntry *top() const { return app->host()->topModal(); }
    template<typename T = QWidget>
    T *inModal(const QString &name) const
    {
        return top() ? top()->findChild<T *>(name) : nullptr;
    }
};

} // namespace zumbel::test
