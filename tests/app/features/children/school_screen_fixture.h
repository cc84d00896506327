// A staff member of a fresh school signed in on the whole application view,
// with helpers for sheets, dialogs and the rows the screens write.
#pragma once

#include "app/features/auth/auth_providers.h"
#include "platform/ui/modal_entry.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/app/support/staff_school.h"
#include "tests/backend/support/backend_fixture.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QJsonArray>
#include <QTest>

namespace zumbel::test {

// Made before the application scope, which sends through it.
struct RewritingTransportSlot {
    RewritingTransportSlot() = default;
    explicit RewritingTransportSlot(std::chrono::milliseconds transferTimeout)
        : transport(std::make_shared<RewritingTransport>(transferTimeout))
    {
    }
    std::shared_ptr<RewritingTransport> transport = std::make_shared<RewritingTransport>();
};

// Requests that the application waits for as long as the backend takes: a
// test about an answer lost on the way loses it there, never to a backend
// slowed by the tests beside it.
struct PatientRequests {
    static constexpr std::chrono::seconds kTransferTimeout{60};
};

struct SchoolScreenFixture : RewritingTransportSlot, AppScreenFixture {
    StaffSchool school;

    // url: where the application's requests go (the shared stand-in when empty).
    explicit SchoolScreenFixture(const QString &role = QStringLiteral("admin"), bool classBound = false,
                                 std::vector<platform::state::Override> overrides = {}, const QUrl &url = {})
        : AppScreenFixture(options(transport, std::move(overrides), url)), school(freshStaffSchool(role, classBound))
    {
        signInStaff();
    }
    // The same, the application's requests patient.
    SchoolScreenFixture(PatientRequests, const QString &role, bool classBound,
                        std::vector<platform::state::Override> overrides, const QUrl &url)
        : RewritingTransportSlot(PatientRequests::kTransferTimeout),
          AppScreenFixture(options(transport, std::move(overrides), url)), school(freshStaffSchool(role, classBound))
    {
        signInStaff();
    }
    void signInStaff()
    {
        runTask(authNotifierProvider.notifier(scope.container())
                    ->signInWithEmail(school.staff.email, school.staff.password));
        waitFor("/home");
    }

    static AppTestScope::Options options(std::shared_ptr<RewritingTransport> transport,
                                         std::vector<platform::state::Override> overrides, const QUrl &url = {})
    {
        AppTestScope::Options options;
        options.url = url;
        options.overrides = std::move(overrides);
        options.transport = std::move(transport);
        return options;
    }

    // The next requests of method on the REST table answer HTTP 500, as the
    // backend does when a statement fails.
    void failNext(const QByteArray &method, const QString &table, int times = 1)
    {
        failuresLeft_ = std::make_shared<int>(times);
        transport->answer =
            [method, table, left = failuresLeft_](
                const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
            if (*left <= 0 || !RewritingTransport::isTable(request, method, table))
                return std::nullopt;
            --*left;
            return RewritingTransport::jsonResponse(500, R"({"code":"XX000","message":"injected failure"})");
        };
    }
    int failuresLeft() const { return failuresLeft_ ? *failuresLeft_ : 0; }

    // Goes to location and waits for the screen's widget.
    template<typename T = QWidget>
    T *open(const QString &location, const QString &screenName)
    {
        router->go(location);
        waitFor(location);
        T *screen = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (screen = find<T>(screenName)) != nullptr && screen->isVisible(); }))
            << screenName.toStdString();
        return screen;
    }

    platform::ui::ModalEntry *top() const { return app->host()->topModal(); }
    template<typename T = QWidget>
    T *inModal(const QString &name) const
    {
        return top() ? top()->findChild<T *>(name) : nullptr;
    }
    bool waitForModal(const QString &name)
    {
        const bool shown = waitUntil([&] { return inModal(name) != nullptr; });
        EXPECT_TRUE(shown) << "no modal with " << name.toStdString();
        return shown;
    }
    void clickInModal(const QString &name)
    {
        auto *widget = inModal(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    // Answers the open date picker with date.
    void pickDate(const QDate &date)
    {
        ASSERT_TRUE(waitForModal(QStringLiteral("pickerOk")));
        auto *calendar = top()->findChild<QCalendarWidget *>();
        ASSERT_NE(calendar, nullptr);
        calendar->setSelectedDate(date);
        clickInModal(QStringLiteral("pickerOk"));
    }
    static void choose(QComboBox *combo, const QString &data)
    {
        ASSERT_NE(combo, nullptr);
        const int index = combo->findData(data);
        ASSERT_GE(index, 0) << data.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    static QJsonObject row(const QString &table, const QString &id)
    {
        return serviceSelect(table + QStringLiteral("?select=*&id=eq.") + id).at(0).toObject();
    }

private:
    std::shared_ptr<int> failuresLeft_;
};

} // namespace zumbel::test
