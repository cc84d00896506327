// The incident report form in the whole application over a test scope: a
// signed-in staff member of a fresh school, the form opened for a child, and
// what a test reads back (outbox, rows on the stand-in).
#pragma once

#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/children/children_providers.h"
#include "app/features/incidents/incident_report_screen.h"
#include "app/features/incidents/involved_child_card.h"
#include "platform/ui/auto_grow_text_edit.h"
#include "platform/ui/modal_entry.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/staff_school.h"

#include <QJsonDocument>
#include <QPlainTextEdit>

namespace zumbel::test {

// Drives the incident report form through the application's own widgets. A test signs in, or
// arrives over a stored session, then opens the form by its route, fills it, adds involved
// children and submits. The steps rest on each other in that order, and they wait for the route,
// the form, the top modal or the card they need. What a press left waiting is read from the
// pending operations in the scope's own database.
struct ReportFixture : AppScreenFixture {
    explicit ReportFixture(AppTestScope::Options options = {}) : AppScreenFixture(std::move(options)) { }

    void signInAs(const TestUser &user)
    {
        runTask(authNotifierProvider.notifier(scope.container())->signInWithEmail(user.email, user.password));
        waitFor(QStringLiteral("/home"));
    }
    // After a restart over a stored session.
    void arriveHome() { waitFor(QStringLiteral("/home")); }

    IncidentReportScreen *form() const { return find<IncidentReportScreen>(QStringLiteral("incidentReportScreen")); }

    // Asks for a value as well as the end of loading, so a load that ended without one does not
    // pass.
    bool childrenLoaded()
    {
        const auto value = scope.container().read(visibleChildrenProvider);
        return !value.isLoading() && value.hasValue();
    }

    // Without a child id the route carries no query and nobody is preselected. The wait covers the
    // children too, so that a test does not press "add involved" before there is anyone to offer.
    void open(const std::optional<QString> &childId = std::nullopt)
    {
        router->push(childId ? QStringLiteral("/incident/new?childId=") + *childId : QStringLiteral("/incident/new"));
        EXPECT_TRUE(waitUntil([&] { return form() != nullptr && childrenLoaded(); }));
    }

    platform::ui::ModalEntry *top() const { return app->host()->topModal(); }
    // Looks only inside the topmost modal and gives null when none is open, so it can be polled
    // while a sheet is still coming up.
    template<typename T = QWidget>
    T *inModal(const QString &name) const
    {
        return top() ? top()->findChild<T *>(name) : nullptr;
    }

    // Replaces what the field holds, key by key, so it also serves to correct a text written
    // earlier.
    void write(const QString &name, const QString &text)
    {
        auto *edit = get<QPlainTextEdit>(name);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Writes just the two texts validation insists on; the defaults serve tests that are not about
    // the texts.
    void fill(const QString &description = QStringLiteral("Fell in the sandpit"),
              const QString &action = QStringLiteral("Cleaned the graze"))
    {
        write(QStringLiteral("incidentDescription"), description);
        write(QStringLiteral("incidentActionTaken"), action);
    }

    void pickInSheet(const QString &childId)
    {
        // A failed ASSERT leaves only this function; addInvolved carries on and then fails at its
        // own wait.
        ASSERT_TRUE(waitUntil([&] { return inModal(QStringLiteral("pickerRow_") + childId) != nullptr; }))
            << "no picker row for " << childId.toStdString();
        QTest::mouseClick(inModal(QStringLiteral("pickerRow_") + childId), Qt::LeftButton);
        // The sheet has to be gone before the next click is meant for the form.
        EXPECT_TRUE(waitUntil([&] { return top() == nullptr; }));
    }
    void addInvolved(const QString &childId, const QString &message = {})
    {
        click(QStringLiteral("addInvolvedChildButton"));
        pickInSheet(childId);
        EXPECT_TRUE(waitUntil([&] {
            auto *field = find(QStringLiteral("involvedMessage_") + childId);
            // isVisibleTo asks about the field relative to the window, whether or not the window
            // itself is on screen.
            return field && field->isVisibleTo(&window);
        })) << "the card of "
            << childId.toStdString() << " shows";
        if (!message.isEmpty())
            write(QStringLiteral("involvedMessage_") + childId, message);
    }

    // Presses "Submit Report" and waits until the press has run its course.
    void submit()
    {
        click(QStringLiteral("submitReportButton"));
        // A form that has closed counts as finished too, since a saved report takes the form away.
        EXPECT_TRUE(waitUntil([&] { return !form() || !form()->isSubmitting(); }));
    }

    std::vector<PendingOperation> outbox()
    {
        return runTask(scope.container().read(appDatabaseProvider)->pendingOperations().select());
    }
};

// An operation without a payload gives an empty object, so a lookup in it yields an undefined
// value.
inline QJsonObject payloadOf(const PendingOperation &op)
{
    return QJsonDocument::fromJson(op.payloadJson.value_or(QString()).toUtf8()).object();
}

} // namespace zumbel::test
