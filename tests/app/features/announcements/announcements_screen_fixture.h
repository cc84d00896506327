// The application signed in as a staff member of a fresh school, on the
// announcements destination.
#pragma once

#include "app/features/announcements/announcement_providers.h"
#include "app/features/announcements/announcements_screen.h"
#include "app/features/auth/auth_providers.h"
#include "platform/ui/modal_entry.h"
#include "tests/app/features/announcements/announcements_test_support.h"
#include "tests/app/support/app_screen_fixture.h"

namespace zumbel::test {

// Construction builds the app scope and the school but signs nobody in, so a test can store rows
// first and have them in the list that open() loads.
struct AnnouncementsFixture : AppScreenFixture {
    StaffSchool school;

    explicit AnnouncementsFixture(const QString &role, bool classBound = false, AppTestScope::Options options = {})
        : AppScreenFixture(std::move(options)), school(freshStaffSchool(role, classBound))
    {
    }

    // Signs in with the device's cleared list as given and opens the list.
    void open(const QStringList &cleared = {})
    {
        // Stored ahead of the sign-in, so the device's list is in place before the announcements
        // screen is built.
        runTask(scope.preferences()->setStringList(StaffClearedNotifier::preferenceKey(), cleared));
        runTask(authNotifierProvider.notifier(scope.container())
                    ->signInWithEmail(school.staff.email, school.staff.password));
        // Waiting for the landing page keeps the sign-in's own navigation from overriding the go()
        // that follows.
        waitFor("/home");
        router->go("/announcements");
        waitFor("/announcements");
        // A failed ASSERT leaves open() only; the calling test carries on.
        ASSERT_TRUE(waitUntil([&] {
            const auto value = scope.container().read(announcementsNotifierProvider);
            return screen() && !value.isLoading() && value.hasValue();
        }));
        settle();
    }
    // Lets the coalesced redraws run.
    void settle()
    {
        // One pass may queue work for the next. Replies from the backend need waitUntil instead.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    AnnouncementsScreen *screen() const { return find<AnnouncementsScreen>("announcementsScreen"); }
    QStringList cleared() { return scope.container().read(staffClearedAnnouncementIdsProvider); }
    platform::ui::ModalEntry *top() const { return app->host()->topModal(); }
    template<typename T = QWidget>
    T *inModal(const QString &name) const
    {
        // Null means either no modal or no such child.
        return top() ? top()->findChild<T *>(name) : nullptr;
    }
    bool visible(const QString &name) const
    {
        auto *widget = find<QWidget>(name);
        // Judged relative to the window, so the window itself need not be showing.
        return widget && widget->isVisibleTo(&window);
    }
};

} // namespace zumbel::test
