// Submitting the incident report form against the stand-in: what reaches the
// backend, what waits in the outbox and in which order, what the user is
// told, and whether the form stays.
#include "app/core/sync/sync_worker.h"
#include "app/features/incidents/incident_providers.h"
#include "app/features/incidents/incident_submission.h"
#include "platform/core/uuid.h"
#include "tests/app/features/incidents/incident_report_fixture.h"
#include "tests/support/log_capture.h"

#include <QJsonArray>
#include <QLabel>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// A teacher's school with the child the report is about and two others.
struct ReportSchool {
    // Members are initialised in the order they are declared, so the school has to stay first:
    // each child below is added with its ids. Every ReportSchool is a school of its own, which
    // keeps the counts in one test free of rows from another.
    StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
    QString child = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Mia"), "2021-02-02");
    QString ava = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ava"), "2021-03-03");
    QString zoe = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Zoe"), "2021-04-04");
};

QJsonArray incidentsOf(const QString &childId)
{
    return serviceSelect(QStringLiteral("incidents?child_id=eq.") + childId);
}

// Sorted by child id, which need not be the order the children were added in. Tests with several
// rows therefore look them up by child or sort both sides.
QJsonArray involvedRowsOf(const QString &incidentId)
{
    return serviceSelect(QStringLiteral("incident_children?order=child_id&incident_id=eq.") + incidentId);
}

// Writes each operation as "entity/operation", for example "incident/insert", and keeps the order,
// so one comparison checks both what is queued and what goes first.
QStringList kinds(const std::vector<PendingOperation> &ops)
{
    QStringList out;
    for (const auto &op : ops)
        out << op.entity + u'/' + op.operation;
    return out;
}

// Sends the outbox from an online scope over the same session and database.
void drainOnline(const AppTestScope &over)
{
    // A scope of its own, because the one passed in may be set up with an unreachable url. The
    // operations are found through the shared database.
    AppTestScope online(over.restartOptions());
    runTask(online.container().read(syncWorkerProvider)->drain());
}

// Queues like the real outbox until the second involved-child row, which fails.
class FailingOutbox : public OutboxService {
public:
    using OutboxService::OutboxService;
    // Only involved-child rows are counted, so the incident itself always passes to the real
    // queue. With Ava and then Zoe the count goes 1, 2 and Zoe's row fails. From 3 on the rows
    // pass again, which is what lets a second press succeed. As this is a coroutine, the error
    // reaches the caller when it awaits the task.
    QCoro::Task<void> enqueue(QString entity, QString operation, QString rowId,
                              std::optional<QJsonObject> payload) override
    {
        if (entity == QLatin1String("incident_child") && ++rows_ == 2)
            throw platform::core::DatabaseError(QStringLiteral("disk full"));
        auto queued = OutboxService::enqueue(entity, operation, rowId, payload);
        co_await std::move(queued);
    }

private:
    // Counts over the life of the object, not per press; a new outbox would start again and fail
    // once more.
    int rows_ = 0;
};

// The online fixture's session and folder, the backend unreachable and the
// queue failing at the second involved row.
AppTestScope::Options unreachableWithFailingOutbox(const ReportFixture &online)
{
    // Restart options bring along the session and the stored data, so the new fixture is signed in
    // and has the cached children although it cannot reach the backend.
    AppTestScope::Options options = online.scope.restartOptions();
    options.url = unreachableUrl();
    options.overrides.push_back(
        outboxServiceProvider.overrideWith([](platform::state::Ref ref) -> std::shared_ptr<OutboxService> {
            auto database = ref.watch(appDatabaseProvider);
            // The outbox gets the database by reference only. The copy of the pointer held by the
            // deleter keeps the database alive until the outbox is gone.
            return std::shared_ptr<OutboxService>(new FailingOutbox(*database),
                                                  [database](OutboxService *o) { delete o; });
        }));
    return options;
}

} // namespace

TEST(IncidentSubmission, OnlineStoresTheIncidentAndItsInvolvedChildren)
{
    ReportSchool s;
    ReportFixture fx;
    fx.signInAs(s.school.staff);
    fx.open(s.child);
    // The spaces around the text are there to be trimmed; the stored description is compared
    // without them.
    fx.fill(QStringLiteral("  Fell off the swing  "), QStringLiteral("Ice pack"));
    fx.addInvolved(s.ava);
    fx.addInvolved(s.zoe, QStringLiteral("   Zoe pushed the swing.  "));
    fx.type(QStringLiteral("incidentWitness"), QStringLiteral("   "));
    fx.submit();

    EXPECT_TRUE(fx.waitForMessage(QStringLiteral("Incident report saved")));
    EXPECT_TRUE(waitUntil([&] { return fx.form() == nullptr; })) << "the form closes";
    const QJsonArray incidents = incidentsOf(s.child);
    ASSERT_EQ(incidents.size(), 1);
    const QJsonObject incident = incidents.at(0).toObject();
    EXPECT_EQ(incident["description"].toString(), "Fell off the swing");
    EXPECT_EQ(incident["class_id"].toString(), s.school.classId);
    // No severity card was touched, so this is the value the form starts with.
    EXPECT_EQ(incident["severity"].toString(), "minor");
    EXPECT_TRUE(incident["witnessed_by"].isNull()) << "a witness of spaces is none";
    // No chip was chosen, and that is stored as null rather than as an empty list.
    EXPECT_TRUE(incident["body_location"].isNull());

    const QJsonArray rows = involvedRowsOf(incident["id"].toString());
    ASSERT_EQ(rows.size(), 2);
    // Keyed by child, since the rows come back sorted by ids that are made anew on each run.
    QHash<QString, QJsonValue> messages;
    for (const QJsonValue &row : rows) {
        EXPECT_EQ(row["role"].toString(), "involved");
        messages.insert(row["child_id"].toString(), row["parent_message"]);
    }
    // Ava's message was never written; it is stored as null, not as an empty text.
    EXPECT_TRUE(messages.value(s.ava).isNull());
    EXPECT_EQ(messages.value(s.zoe).toString(), "Zoe pushed the swing.");
    // What the backend accepted must not wait in the outbox as well, or it would be sent twice.
    EXPECT_TRUE(fx.outbox().empty());
}

TEST(IncidentSubmission, UnreachableQueuesTheIncidentThenItsRows)
{
    ReportSchool s;
    ReportFixture online;
    online.signInAs(s.school.staff);
    online.open(s.child); // the visible children are now in the cache

    // The second fixture continues the first one's session and database; only the url differs.
    AppTestScope::Options options = online.scope.restartOptions();
    options.url = unreachableUrl();
    ReportFixture fx(options);
    fx.arriveHome();
    fx.open(s.child);
    fx.fill();
    fx.addInvolved(s.ava);
    fx.addInvolved(s.zoe, QStringLiteral("Hello"));
    // Starts just before the press, so the lines counted below belong to this submission.
    LogCapture log;
    fx.submit();

    EXPECT_TRUE(fx.waitForMessage(QStringLiteral("Incident report saved")));
    EXPECT_TRUE(waitUntil([&] { return fx.form() == nullptr; }));
    const auto ops = fx.outbox();
    // The incident has to go first: the involved rows name it by id, and the outbox is sent later
    // without the form's help.
    ASSERT_EQ(kinds(ops), (QStringList{"incident/insert", "incident_child/insert", "incident_child/insert"}));
    const QString incidentId = ops[0].rowId;
    for (int i : {1, 2}) {
        EXPECT_EQ(payloadOf(ops[i])["incident_id"].toString(), incidentId);
        // The id in the payload is the operation's row id, so the row is already identified before
        // the backend has seen it.
        EXPECT_EQ(payloadOf(ops[i])["id"].toString(), ops[i].rowId);
    }
    EXPECT_EQ(payloadOf(ops[1])["child_id"].toString(), s.ava);
    EXPECT_EQ(payloadOf(ops[2])["child_id"].toString(), s.zoe);
    // One line for the whole submission, though two rows were queued.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[Incident] incident_children offline → outbox: ")).size(), 1);

    drainOnline(fx.scope);
    // Sending the queue yields one incident under the id it was queued with, and both rows attach
    // to it.
    EXPECT_EQ(incidentsOf(s.child).size(), 1);
    EXPECT_EQ(involvedRowsOf(incidentId).size(), 2);
}

TEST(IncidentSubmission, RowsRefusedBehindAQueuedIncidentFollowIt)
{
    ReportSchool s;
    // The repository's client cannot reach the backend; the form's can.
    AppTestScope::Options unreachable;
    unreachable.url = unreachableUrl();
    // Shared with the override below, which holds on to it, so the cut-off client lives as long as
    // the repository can be built.
    auto cut = std::make_shared<AppTestScope>(unreachable);
    AppTestScope::Options options;
    // Only the client is foreign. Database, outbox and cache come from the form's own container,
    // so the incident is queued where the form's rows are queued too.
    options.overrides.push_back(incidentsRepositoryProvider.overrideWith([cut](platform::state::Ref ref) {
        return std::make_shared<IncidentsRepository>(cut->client(), ref.watch(appDatabaseProvider),
                                                     ref.watch(outboxServiceProvider),
                                                     ref.watch(entityCacheServiceProvider), &platform::core::newUuidV4);
    }));
    ReportFixture fx(options);
    fx.signInAs(s.school.staff);
    fx.open(s.child);
    fx.fill();
    fx.addInvolved(s.ava);
    // The incident goes to the outbox because its client is cut off. The row does reach the
    // backend, which does not know the incident yet and refuses it. Such a refusal is no error for
    // the user: the row is queued behind its incident.
    fx.submit();

    EXPECT_TRUE(fx.waitForMessage(QStringLiteral("Incident report saved")));
    const auto ops = fx.outbox();
    ASSERT_EQ(kinds(ops), (QStringList{"incident/insert", "incident_child/insert"}));
    // Nothing has arrived before the drain, so the rows found afterwards come from the outbox.
    EXPECT_TRUE(incidentsOf(s.child).isEmpty());

    drainOnline(fx.scope);
    ASSERT_EQ(incidentsOf(s.child).size(), 1);
    EXPECT_EQ(involvedRowsOf(ops[0].rowId).size(), 1);
}

TEST(IncidentSubmission, RefusedRowsKeepTheFormAndTheNextPressSendsOnlyThem)
{
    ReportSchool s;
    ReportFixture fx;
    fx.signInAs(s.school.staff);
    fx.open(s.child);
    fx.fill();
    fx.addInvolved(s.ava, QStringLiteral("Ava was there"));
    // Kept whole before the delete, so that Ava can be put back under the same id the form refers
    // to.
    const QJsonObject avaRow = serviceSelect(QStringLiteral("children?id=eq.") + s.ava).at(0).toObject();
    // Deleted only after her card is on the form: the incident can still be stored, while the row
    // for a child that no longer exists is refused.
    serviceRequest("DELETE", QStringLiteral("/rest/v1/children?id=eq.") + s.ava);
    fx.submit();

    EXPECT_TRUE(fx.waitForMessage(QStringLiteral("Error: ")));
    ASSERT_NE(fx.form(), nullptr) << "the form stays";
    EXPECT_TRUE(fx.outbox().empty()) << "a refusal is not queued";
    // The incident is stored ahead of its rows and stays stored when they are refused.
    ASSERT_EQ(incidentsOf(s.child).size(), 1);
    const QString incidentId = incidentsOf(s.child).at(0)["id"].toString();
    EXPECT_TRUE(involvedRowsOf(incidentId).isEmpty());

    // With Ava back, the same row is acceptable, and the second press needs no change to the form.
    serviceInsert(QStringLiteral("children"), avaRow);
    fx.submit();
    EXPECT_TRUE(fx.waitForMessage(QStringLiteral("Incident report saved")));
    EXPECT_TRUE(waitUntil([&] { return fx.form() == nullptr; }));
    // The second press must recognise the recorded incident; sending it again would make this two.
    EXPECT_EQ(incidentsOf(s.child).size(), 1) << "the incident is recorded once";
    const QJsonArray rows = involvedRowsOf(incidentId);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0)["parent_message"].toString(), "Ava was there");
}

TEST(IncidentSubmission, ARefusedReportIsNeitherQueuedNorListed)
{
    ReportSchool s;
    ReportFixture fx;
    fx.signInAs(s.school.staff);
    fx.open(s.child);
    fx.fill();
    fx.addInvolved(s.ava);
    // The role is switched off after the form is open, so the form still lets the press through
    // and the backend refuses the incident itself, not just a row.
    serviceRequest("PATCH", QStringLiteral("/rest/v1/user_roles?user_id=eq.") + s.school.staff.id,
                   R"({"is_active":false})", {{"Content-Type", "application/json"}});
    fx.submit();

    EXPECT_TRUE(fx.waitForMessage(QStringLiteral("Error: ")));
    EXPECT_NE(fx.form(), nullptr);
    EXPECT_TRUE(fx.outbox().empty());
    EXPECT_TRUE(incidentsOf(s.child).isEmpty());
    // Both cached lists are checked, the school's and the child's, since an incident entered in
    // either would show up in a list although it was never stored.
    auto cache = fx.scope.container().read(entityCacheServiceProvider);
    EXPECT_TRUE(runTask(cache->list(IncidentsRepository::schoolBucket(s.school.schoolId))).isEmpty());
    EXPECT_TRUE(runTask(cache->list(IncidentsRepository::childBucket(s.child))).isEmpty());
}

TEST(IncidentSubmission, AnOutboxFailureStopsAtThatRow)
{
    ReportSchool s;
    ReportFixture online;
    online.signInAs(s.school.staff);
    online.open(s.child);

    // Made from the first fixture while that is still alive, as the two share its session and
    // folder.
    ReportFixture fx(unreachableWithFailingOutbox(online));
    fx.arriveHome();
    fx.open(s.child);
    fx.fill();
    fx.addInvolved(s.ava);
    fx.addInvolved(s.zoe);
    fx.submit();

    EXPECT_TRUE(fx.waitForMessage(QStringLiteral("Error: disk full")));
    EXPECT_NE(fx.form(), nullptr);
    // What was queued before the failure stays: the incident and Ava's row. Zoe's row is the one
    // that failed, and the form stays open for another press.
    EXPECT_EQ(kinds(fx.outbox()), (QStringList{"incident/insert", "incident_child/insert"}));
}

// The rows refused: the stored incident takes no changes, so the form locks
// its fields and says why, and "saved" is only said of what is stored.
TEST(IncidentSubmission, AfterRefusedRowsTheRecordedFieldsAreLocked)
{
    ReportSchool s;
    ReportFixture fx;
    fx.signInAs(s.school.staff);
    fx.open(s.child);
    fx.fill();
    fx.addInvolved(s.ava);
    // Enabled before the press, so the checks for disabled fields below show a change.
    EXPECT_TRUE(fx.get<QWidget>("incidentDescription")->isEnabled());
    const QJsonObject avaRow = serviceSelect(QStringLiteral("children?id=eq.") + s.ava).at(0).toObject();
    // Removing Ava makes her row fail while the incident is stored, the state in which the form
    // has to lock.
    serviceRequest("DELETE", QStringLiteral("/rest/v1/children?id=eq.") + s.ava);
    fx.submit();
    ASSERT_TRUE(fx.waitForMessage(QStringLiteral("Error: ")));
    ASSERT_EQ(incidentsOf(s.child).size(), 1);
    const QString incidentId = incidentsOf(s.child).at(0)["id"].toString();

    for (const char *name : {"incidentDescription", "incidentActionTaken", "incidentChildField", "incidentTimeField",
                             "severityCard_serious"})
        EXPECT_FALSE(fx.get<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(fx.get<QLabel>("incidentBanner")->text().startsWith("This report is already saved"));
    // A click on a locked card must change nothing; the severity is compared after the second
    // press.
    fx.click(QStringLiteral("severityCard_serious"));

    serviceInsert(QStringLiteral("children"), avaRow);
    fx.submit();
    EXPECT_TRUE(fx.waitForMessage(QStringLiteral("Incident report saved")));
    const QJsonArray stored = incidentsOf(s.child);
    ASSERT_EQ(stored.size(), 1) << "still one incident";
    // The same id as after the first press: the incident was neither replaced nor recorded again.
    EXPECT_EQ(stored.at(0)["id"].toString(), incidentId);
    EXPECT_EQ(stored.at(0)["severity"].toString(), "minor") << "as the form showed it";
    EXPECT_EQ(involvedRowsOf(incidentId).size(), 1);
}

// A press whose incident differs from the recorded one is refused, never
// reported as saved.
TEST(IncidentSubmission, ChangesToARecordedIncidentAreRefused)
{
    ReportSchool s;
    ReportFixture fx;
    fx.signInAs(s.school.staff);
    // Goes to submitIncident directly, because the locked form would not let the severity be
    // changed.
    IncidentSubmission first;
    first.childId = s.child;
    first.severity = QStringLiteral("minor");
    first.occurredAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
    first.description = QStringLiteral("Fell");
    first.actionTaken = QStringLiteral("Plaster");
    first.involved = {{s.ava, QString()}};
    serviceRequest("DELETE", QStringLiteral("/rest/v1/children?id=eq.") + s.ava);
    // The incident is stored and Ava's row refused, so the outcome is a failure that still carries
    // the recorded incident id.
    const SubmissionOutcome refused = runTask(submitIncident(&fx.scope.container(), first));
    ASSERT_EQ(refused.result, SubmissionOutcome::Result::Failed);
    ASSERT_TRUE(refused.recorded.incidentId.has_value());

    IncidentSubmission changed = first;
    // This is how a later press knows that the incident exists; without it the call would be a new
    // report.
    changed.recorded = refused.recorded;
    // With no rows left to send, Ava's missing record cannot cause the failure, so only the
    // changed severity can.
    changed.involved.clear();
    changed.severity = QStringLiteral("serious");
    const SubmissionOutcome again = runTask(submitIncident(&fx.scope.container(), changed));
    EXPECT_EQ(again.result, SubmissionOutcome::Result::Failed);
    // The stored incident keeps its first severity, so the refusal did not change it on the way.
    EXPECT_EQ(incidentsOf(s.child).at(0)["severity"].toString(), "minor");
}

// Another report's operation waiting in the outbox does not make this
// report's refused rows look queued.
TEST(IncidentSubmission, ARefusalIsNotSavedBecauseAnotherIncidentIsQueued)
{
    ReportSchool s;
    ReportFixture fx;
    fx.signInAs(s.school.staff);
    // An incident under an unrelated id. Its payload may be empty, since only its presence in the
    // outbox matters here.
    runTask(fx.scope.container()
                .read(outboxServiceProvider)
                ->enqueue(QStringLiteral("incident"), QStringLiteral("insert"), platform::core::newUuidV4(),
                          QJsonObject()));
    fx.open(s.child);
    fx.fill();
    fx.addInvolved(s.ava);
    // The report's own incident reaches the backend, so nothing of this report is queued and the
    // refused row has no queued incident to follow.
    serviceRequest("DELETE", QStringLiteral("/rest/v1/children?id=eq.") + s.ava);
    fx.submit();
    EXPECT_TRUE(fx.waitForMessage(QStringLiteral("Error: ")));
    EXPECT_NE(fx.form(), nullptr);
    // The single entry is the one put there by the test.
    EXPECT_EQ(kinds(fx.outbox()), QStringList{"incident/insert"}) << "the refused row is not queued";
}

// A queue failure part-way, then the messages to the parents corrected and a
// second press: each child's row is queued once, under the id it was given
// first, and goes out with its message as corrected (the row queued by the
// first press too).
TEST(IncidentSubmission, ASecondPressQueuesEachInvolvedRowOnceAsCorrected)
{
    ReportSchool s;
    ReportFixture online;
    online.signInAs(s.school.staff);
    online.open(s.child);

    // The queue fails at Zoe's row on the first press, with the incident and Ava's row already in
    // it.
    ReportFixture fx(unreachableWithFailingOutbox(online));
    fx.arriveHome();
    fx.open(s.child);
    fx.fill();
    fx.addInvolved(s.ava, QStringLiteral("Ava was pushed"));
    fx.addInvolved(s.zoe, QStringLiteral("Zoe pushed"));
    fx.submit();
    ASSERT_TRUE(fx.waitForMessage(QStringLiteral("Error: disk full")));
    // Ava's row is already queued with the old message, so this correction has to reach an
    // operation that exists. Zoe's row is not queued yet.
    fx.write(QStringLiteral("involvedMessage_") + s.ava, QStringLiteral("Ava slipped; nobody pushed her"));
    fx.write(QStringLiteral("involvedMessage_") + s.zoe, QStringLiteral("Zoe helped Ava up"));
    fx.submit();
    EXPECT_TRUE(fx.waitForMessage(QStringLiteral("Incident report saved")));
    const auto ops = fx.outbox();
    // Three operations after two presses: neither the incident nor Ava's row was queued a second
    // time.
    ASSERT_EQ(kinds(ops), (QStringList{"incident/insert", "incident_child/insert", "incident_child/insert"}));
    EXPECT_NE(ops[1].rowId, ops[2].rowId);
    EXPECT_NE(payloadOf(ops[1]).value("child_id"), payloadOf(ops[2]).value("child_id"));

    // The messages are compared as the backend stored them, which shows what was really sent.
    drainOnline(fx.scope);
    QStringList messages;
    for (const QJsonValue &row : involvedRowsOf(ops[0].rowId))
        messages << row["child_id"].toString() + ": " + row["parent_message"].toString();
    // Both lists are sorted because the child ids, and with them the order, differ from run to
    // run.
    messages.sort();
    QStringList expected{s.ava + ": Ava slipped; nobody pushed her", s.zoe + ": Zoe helped Ava up"};
    expected.sort();
    EXPECT_EQ(messages, expected) << "one row per involved child, as corrected";
}
