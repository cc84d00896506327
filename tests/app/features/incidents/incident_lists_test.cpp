// The school's and a child's incident lists: what they read and cache, their
// offline answer, how the school's list narrows and groups its rows, the
// tiles and the detail sheet, and the reload after a reconnection.
#include "app/core/sync/sync_worker.h"
#include "app/features/incidents/incident_card.h"
#include "app/features/incidents/incident_day_groups.h"
#include "app/features/incidents/incident_providers.h"
#include "app/features/incidents/incident_row_format.h"
#include "app/features/incidents/incident_tile.h"
#include "app/features/incidents/incidents_list_screen.h"
#include "app/l10n/app_localizations.h"
#include "platform/core/date_time.h"
#include "platform/ui/status_pill.h"
#include "shared/zumbel_empty_state.h"
#include "tests/app/features/incidents/incident_report_fixture.h"
#include "tests/app/support/holding_transport.h"
#include "tests/support/log_capture.h"

#include <QJsonArray>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Builds a row without an id, which insertIncident later reads from the inserted row. Description
// and action are fixed because the tests using it tell rows apart by child, time, severity and
// reporter. Optional columns are added by the caller before inserting.
QJsonObject incidentRow(const StaffSchool &school, const QString &child, const QString &occurredAt,
                        const QString &severity, const QString &reporter)
{
    return QJsonObject{{"child_id", child},      {"school_id", school.schoolId}, {"occurred_at", occurredAt},
                       {"severity", severity},   {"description", "Bumped"},      {"action_taken", "Hug"},
                       {"reported_by", reporter}};
}

// Inserts through the service helper rather than the app's own notifier, so the app under test
// learns of the row only by reading the backend.
QString insertIncident(const QJsonObject &row)
{
    return serviceInsert(QStringLiteral("incidents"), row).value("id").toString();
}

// Keeps the order of the rows, so comparing the result with an expected list checks membership,
// order and duplicates at once.
QStringList ids(const QList<QJsonObject> &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out << row.value("id").toString();
    return out;
}

// Text that is not valid JSON gives an empty object rather than an error, so a typing mistake in a
// test row shows up as missing fields.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// A report about the child made through an offline scope over online's
// session and folder: queued, its id; empty when it was not.
QString reportOffline(const AppTestScope &online, const QString &childId)
{
    // The offline scope ends with this function. What the callers see afterwards therefore has to
    // come from the folder it shares with the online scope, not from its memory.
    auto offline = offlineScope(online);
    IncidentsNotifier::Report report;
    report.childId = childId;
    report.severity = QStringLiteral("moderate");
    // A QDateTime built without a zone is local time. The tests that order this report against
    // stored ones rely on 10:00 on 20 January being local, not UTC.
    report.occurredAt = QDateTime(QDate(2026, 1, 20), QTime(10, 0));
    report.description = QStringLiteral("Offline");
    report.actionTaken = QStringLiteral("Plaster");
    // The task is run to its end before the scope goes away. A missing result becomes an empty id,
    // which the callers assert against before going on.
    const auto queued = runTask(incidentsNotifierProvider.notifier(offline->container())->create(report));
    return queued ? queued->id() : QString();
}

} // namespace

// Runs in two halves over one folder. The online half loads both lists, which also fills their
// copies; the offline half reads those copies back together with a report made in between. The
// order matters: without the online loads and the cached user there would be nothing to answer
// from offline.
TEST(IncidentLists, ReadWithReporterNamesAndAnswerFromTheirCopyOffline)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
    const QString mia = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Mia"), "2021-02-02");
    const TestUser nameless = signUpUser(QStringLiteral("nameless"));
    grantRole(nameless, school.schoolId, QStringLiteral("teacher"));
    // Clearing the name gives the serious incident a reporter whose profile exists but has no
    // name, the case expected to read "Unknown" below.
    serviceRequest("PATCH", "/rest/v1/user_profiles?id=eq." + nameless.id, R"({"full_name":null})",
                   {{"Content-Type", "application/json"}});
    serviceRequest("PATCH", "/rest/v1/user_profiles?id=eq." + school.staff.id, R"({"full_name":"Juf Sarah"})",
                   {{"Content-Type", "application/json"}});
    // The older incident is inserted first, so the expected newest-first order differs from the
    // order of insertion.
    const QString older = insertIncident(incidentRow(school, mia, "2026-01-05T09:00:00Z", "minor", school.staff.id));
    const QString newer = insertIncident(incidentRow(school, mia, "2026-02-05T09:00:00Z", "serious", nameless.id));
    const QString other = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ben"), "2021-02-02");
    // A second child joined to the newer incident: the school's list must return it nested under
    // the row, while the row's own child stays Mia.
    serviceInsert(QStringLiteral("incident_children"),
                  {{"incident_id", newer}, {"child_id", other}, {"role", "involved"}, {"notes", "Was nearby"}});

    AppTestScope online;
    signIn(online, school.staff);
    auto cache = online.container().read(entityCacheServiceProvider);
    // A stale copy is replaced as a whole.
    runTask(cache->put(IncidentsRepository::schoolBucket(school.schoolId), "stale", {{"id", "stale"}}));
    // Neither planted row exists on the backend. If a load merged into the copy instead of
    // replacing it, "stale" would appear in the offline lists compared further down.
    runTask(cache->put(IncidentsRepository::childBucket(mia), "stale", {{"id", "stale"}}));

    // These loads do double duty: their rows are checked here, and the copies they leave behind
    // are what the offline scope answers from.
    const auto schoolRows = runTask(online.container().future(adminIncidentsListProvider(school.schoolId)));
    const auto childRows = runTask(online.container().future(childIncidentsListProvider(mia)));
    EXPECT_EQ(ids(schoolRows), (QStringList{newer, older}));
    EXPECT_EQ(ids(childRows), (QStringList{newer, older}));
    EXPECT_EQ(schoolRows[0]["reporter_name"].toString(), "Unknown") << "a profile without a name";
    EXPECT_EQ(schoolRows[1]["reporter_name"].toString(), "Juf Sarah");
    EXPECT_EQ(childRows[1]["reporter_name"].toString(), "Juf Sarah");
    EXPECT_EQ(schoolRows[0]["children"]["first_name"].toString(), "Mia");
    // Checks that the class join came back with a name, without tying the test to the name the
    // school fixture chose.
    EXPECT_EQ(schoolRows[0]["children"]["classes"]["name"].isString(), true);
    ASSERT_EQ(schoolRows[0]["incident_children"].toArray().size(), 1);
    EXPECT_EQ(schoolRows[0]["incident_children"][0]["children"]["first_name"].toString(), "Ben");
    EXPECT_FALSE(childRows[0].contains("children")) << "a child's list reads no joins";

    // Offline: the copy of the last load plus a report made since, by occurrence.
    runTask(online.container().future(currentUserProvider)); // the user offline is the cached one
    // Created after both loads and the user read have finished, so that what it finds in the
    // shared folder is complete.
    auto offline = offlineScope(online);
    auto &c = offline->container();
    IncidentsNotifier::Report report;
    report.childId = mia;
    report.severity = QStringLiteral("moderate");
    // 20 January lies between the stored rows of 5 January and 5 February. The queued report must
    // therefore appear in the middle, which appending or prepending it would not achieve.
    report.occurredAt = QDateTime(QDate(2026, 1, 20), QTime(10, 0));
    report.description = QStringLiteral("Offline");
    report.actionTaken = QStringLiteral("Plaster");
    const auto queued = runTask(incidentsNotifierProvider.notifier(c)->create(report));
    // The optional is dereferenced below for the expected ids, so the test stops here if nothing
    // was queued.
    ASSERT_TRUE(queued.has_value());
    // Starts capturing after the report is made and before the two reads, so the counts below
    // cover the list loads.
    LogCapture log;
    const auto cachedSchool = runTask(c.future(adminIncidentsListProvider(school.schoolId)));
    const auto cachedChild = runTask(c.future(childIncidentsListProvider(mia)));
    EXPECT_EQ(ids(cachedSchool), (QStringList{newer, queued->id(), older}));
    EXPECT_EQ(ids(cachedChild), (QStringList{newer, queued->id(), older}));
    // Exactly one line for each list shows that the answer took the cache path, and took it once.
    // Correct rows alone would not tell that apart from another source.
    EXPECT_EQ(log.linesStartingWith("[Incidents] list offline → cache: ").size(), 1);
    EXPECT_EQ(log.linesStartingWith("[ChildIncidents] offline → cache: ").size(), 1);
    const auto texts = lookupAppLocalizations(QStringLiteral("en"));
    // The signed-in reporter is known here; a child this device never read is not.
    EXPECT_EQ(incident_row::childName(*texts, cachedSchool[1]), "Unknown child");
    EXPECT_EQ(incident_row::reporter(*texts, cachedSchool[1]), "Juf Sarah");
    EXPECT_EQ(cachedSchool[0]["reporter_name"].toString(), "Unknown") << "names are kept in the copy";
}

// Pure checks on fixed rows, without a backend. They depend on the process running in a zone that
// is two hours ahead of UTC on 30 March 2026 and changed its clocks the day before; in another
// zone row "b" would fall on a different day.
TEST(IncidentLists, FilterAndGroupByTheLocalDay)
{
    const auto texts = lookupAppLocalizations(QStringLiteral("en"));
    // The day after the spring change: 24 hours before 00:30 is two calendar days back.
    const QDate today(2026, 3, 30);
    // The rows cover a local time without an offset, a UTC time, a missing time, a time with its
    // own offset and text that is no time. Row "c" also lacks a last name, and "d" and "e" have no
    // child.
    const QList<QJsonObject> rows{
        parse(
            R"({"id":"a","severity":"serious","occurred_at":"2026-03-30T08:00:00","children":{"first_name":"Mia","last_name":"Botha"}})"),
        parse(
            R"({"id":"b","severity":"critical","occurred_at":"2026-03-29T22:30:00Z","children":{"first_name":"Ben","last_name":"Smit"}})"),
        parse(R"({"id":"c","severity":"minor","children":{"first_name":"Zoe"}})"),
        parse(R"({"id":"d","severity":"minor","occurred_at":"2026-03-28T23:30:00+01:00"})"),
        parse(R"({"id":"e","severity":"serious","occurred_at":"garbage-text"})"),
    };
    // Expected split: "a" and "b" are today, "d" and "e" get older groups, and "c" has no key to
    // be grouped under. The older count is still 3, so it can exceed the number of rows in the
    // older groups.
    const IncidentDayGroups groups = groupIncidentsByDay(rows, today);
    // "b" is written on the 29th in UTC and happened at 00:30 here on the 30th.
    EXPECT_EQ(incident_row::occurredAt(rows[1]).toString("yyyy-MM-dd HH:mm"), "2026-03-30 00:30");
    EXPECT_EQ(ids(groups.today), (QStringList{"a", "b"}));
    EXPECT_EQ(groups.olderCount, 3) << "a row without a time counts, yet shows nowhere";
    // Flattens each group to "key:ids", so one comparison covers the keys, their order and the
    // rows under them.
    QStringList keys;
    for (const auto &[key, dayRows] : groups.older)
        keys << key + ":" + ids(dayRows).join(',');
    // This is not the order of the input, where "d" comes before "e". The groups run from the
    // greatest key down as text, and a letter sorts after a digit, so the unreadable key comes
    // first.
    EXPECT_EQ(keys, (QStringList{"garbage-te:e", "2026-03-28:d"}));

    // Yesterday has to be found by calendar day. Going back 24 hours from 00:30 on the 30th
    // crosses the skipped hour and gives 23:30 on the 28th, which would put the label on the wrong
    // day.
    EXPECT_EQ(olderDayHeader(*texts, "2026-03-29", today), "Yesterday");
    EXPECT_EQ(olderDayHeader(*texts, "2026-03-28", today), "Saturday, 28 March");
    // A key that is no date is shown as it stands, so the group still has a heading.
    EXPECT_EQ(olderDayHeader(*texts, "garbage-te", today), "garbage-te");

    struct Case {
        const char *what;
        // No value means no severity filter, which is different from filtering on a particular
        // one.
        std::optional<QString> severity;
        QString query;
        QStringList kept;
    };
    // Severity is compared exactly, so "serious" does not take in the graver "critical". The query
    // "zoe " with its trailing space still finds "c", because the missing last name leaves "Zoe"
    // followed by a space. In the last case "smit" matches "b", but that row is critical, so the
    // two conditions together keep nothing.
    const Case cases[] = {
        {"everything", std::nullopt, "", {"a", "b", "c", "d", "e"}},
        {"serious leaves critical out", QStringLiteral("serious"), "", {"a", "e"}},
        {"capitals match as lower case", std::nullopt, "BOT", {"a"}},
        {"a missing last name is empty", std::nullopt, "zoe ", {"c"}},
        {"both", QStringLiteral("minor"), "smit", {}},
    };
    // The query is lower-cased here, before the call: the filter is given lower-case text and
    // matches it against names in any case, as "bot" finds "Botha".
    for (const Case &c : cases)
        EXPECT_EQ(ids(filterIncidents(rows, c.severity, c.query.toLower())), c.kept) << c.what;

    struct Severity {
        const char *value;
        const char *label;
        QColor color;
    };
    // An unknown severity and an empty one both fall back to the label and colour of "minor", so a
    // row with an unexpected value can still be drawn.
    const Severity severities[] = {
        {"critical", "Critical", QColor(0xE7, 0x9A, 0x9A)},  {"serious", "Serious", QColor(0xE8, 0xB8, 0x9A)},
        {"moderate", "Moderate", QColor(0xF5, 0xC4, 0x30)},  {"minor", "Minor", QColor(0xA5, 0xD4, 0xDC)},
        {"catastrophic", "Minor", QColor(0xA5, 0xD4, 0xDC)}, {"", "Minor", QColor(0xA5, 0xD4, 0xDC)},
    };
    for (const Severity &s : severities) {
        EXPECT_EQ(incident_row::severityLabel(*texts, s.value), s.label) << s.value;
        EXPECT_EQ(incident_row::severityColor(s.value), s.color) << s.value;
    }
    // The same value under another language shows that the label comes from the localizations
    // passed in, not from the stored text.
    const auto af = lookupAppLocalizations(QStringLiteral("af"));
    EXPECT_EQ(incident_row::severityLabel(*af, "critical"), "Kritiek");
}

// Follows one session through the school's screen: today's row first, then the older ones, a
// search, the detail sheet and finally a search without a match. Each step starts from the state
// the one before left, so the steps cannot be reordered freely.
TEST(IncidentLists, TheSchoolsScreenNarrowsShowsOlderAndOpensAReport)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const QString mia = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Mia"), "2021-02-02");
    const QString ben = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ben"), "2021-02-02");
    // Noon: today in UTC too, the zone the backend answers in (days are keyed as written).
    const QDateTime noon(QDate::currentDate(), QTime(12, 0));
    // The optional columns are set on this row because the detail sheet opened later is checked
    // for the witness and the body location.
    QJsonObject today = incidentRow(school, mia, platform::core::formatInstant(noon), "serious", school.staff.id);
    today.insert("first_aid_given", true);
    today.insert("body_location", "Knee, Head");
    today.insert("witnessed_by", "Ms Sarah");
    const QString todayId = insertIncident(today);
    serviceInsert(QStringLiteral("incident_children"),
                  {{"incident_id", todayId}, {"child_id", ben}, {"role", "involved"}, {"notes", "Was nearby"}});
    // Far enough back to be older on whatever day the test runs. It is the single row behind the
    // "1 more" on the button.
    insertIncident(incidentRow(school, ben, "2020-01-01T10:00:00", "minor", school.staff.id));

    ReportFixture fx;
    fx.signInAs(school.staff);
    fx.router->push("/admin/incidents");
    // An assertion, not an expectation: the steps after it look up widgets that exist once the
    // list has loaded.
    ASSERT_TRUE(waitUntil([&] { return fx.find(QStringLiteral("incidentTile_") + todayId) != nullptr; }));
    EXPECT_EQ(fx.get<QPushButton>("showOlderButton")->text(), "Show older (1 more)");
    fx.click("showOlderButton");
    // The button goes away once the older rows are shown, so its absence is the sign that the
    // headers can be read.
    EXPECT_TRUE(waitUntil([&] { return fx.find("showOlderButton") == nullptr; }));
    QStringList headers;
    for (QLabel *label : fx.window.findChildren<QLabel *>("incidentDateHeader"))
        headers << label->text();
    // The headers are in capitals. Today's carries its count; the older one is a weekday and date
    // without the year, as 1 January 2020 was a Wednesday.
    EXPECT_EQ(headers, (QStringList{"TODAY (1)", "WEDNESDAY, 1 JANUARY"}));

    // Typed in capitals to check that the screen's search ignores case. Both tiles are on show by
    // now, so the drop to one is the filter's work.
    fx.type("incidentSearch", "MIA");
    EXPECT_TRUE(waitUntil([&] { return fx.window.findChildren<IncidentTile *>().size() == 1; }));
    fx.click(QStringLiteral("incidentTile_") + todayId);
    ASSERT_TRUE(waitUntil([&] { return fx.inModal("detailChildName") != nullptr; }));
    EXPECT_EQ(fx.inModal<QLabel>("detailChildName")->text(), "Mia Test");
    // The text is checked with contains, since the label may hold more than the stored value.
    EXPECT_TRUE(fx.inModal<QLabel>("detailWitnessedByText")->text().contains("Ms Sarah"));
    EXPECT_TRUE(fx.inModal<QLabel>("detailBodyLocationText")->text().contains("Knee, Head"));
    // The label holds rich text, so the expected string includes the bold tags. The stored role
    // "involved" appears as a capitalised word after the name.
    EXPECT_EQ(fx.inModal<QLabel>("detailInvolvedName")->text(), "<b>Ben Test</b> · Involved");
    fx.top()->dismiss();
    // Waits for the sheet to be gone before typing again, so that the next search is made on the
    // list and not beneath an open modal.
    EXPECT_TRUE(waitUntil([&] { return fx.top() == nullptr; }));

    fx.type("incidentSearch", "nobody");
    EXPECT_TRUE(waitUntil([&] { return fx.find<ZumbelEmptyState>("incidentsEmptyState") != nullptr; }));
    // The school has incidents, so the empty state must speak of the filter rather than say that
    // nothing was recorded.
    EXPECT_EQ(fx.find<ZumbelEmptyState>("incidentsEmptyState")->titleLabel()->text(), "No incidents match your filter");
}

TEST(IncidentLists, AReconnectionReloadsBothLists)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
    const QString mia = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Mia"), "2021-02-02");
    ReportFixture fx;
    fx.signInAs(school.staff);
    auto &c = fx.scope.container();
    // The callbacks do nothing; the handles matter. They are kept in variables to the end of the
    // test, so both lists still have a listener when the connection changes.
    auto keepSchool = c.listen(adminIncidentsListProvider(school.schoolId), [](const auto *, const auto &) {});
    auto keepChild = c.listen(childIncidentsListProvider(mia), [](const auto *, const auto &) {});
    // Both lists must have finished loading, and be empty, before the row is inserted. Otherwise
    // the first load could pick it up and the test would pass without any reload.
    EXPECT_TRUE(runTask(c.future(adminIncidentsListProvider(school.schoolId))).isEmpty());
    EXPECT_TRUE(runTask(c.future(childIncidentsListProvider(mia))).isEmpty());

    // Written straight to the backend, so nothing in the app announces it. The lists can show it
    // only by reading again.
    const QString id = insertIncident(incidentRow(school, mia, "2026-01-01T10:00:00Z", "minor", school.staff.id));
    // Going to no connection first is what makes the next line a reconnection; setting Wifi alone
    // might not be a change at all.
    fx.scope.connectivity().setTypes({platform::desktop::ConnectionType::None});
    fx.scope.connectivity().setTypes({platform::desktop::ConnectionType::Wifi});
    // A list that is reloading can still hold its earlier value, so the wait asks for a value, for
    // loading to be over and for exactly the new id.
    EXPECT_TRUE(waitUntil([&] {
        const auto rows = c.read(adminIncidentsListProvider(school.schoolId));
        return rows.hasValue() && !rows.isLoading() && ids(rows.value()) == QStringList{id};
    }));
    EXPECT_TRUE(waitUntil([&] {
        const auto rows = c.read(childIncidentsListProvider(mia));
        return rows.hasValue() && !rows.isLoading() && ids(rows.value()) == QStringList{id};
    }));
}

TEST(IncidentLists, AChildsScreenShowsAReportMadeFromIt)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
    const QString mia = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Mia"), "2021-02-02");
    ReportFixture fx;
    fx.signInAs(school.staff);
    // Pushed with the child's id alone. The screen therefore falls back to the word "Child" in its
    // title and in the empty state's subtitle.
    fx.router->push(QStringLiteral("/child/") + mia + QStringLiteral("/incidents"));
    ASSERT_TRUE(waitUntil([&] { return fx.find<ZumbelEmptyState>("childIncidentsEmptyState") != nullptr; }));
    EXPECT_EQ(fx.shown("incidentScreenTitle"), "Child — Incidents") << "no name on the route";
    auto *empty = fx.get<ZumbelEmptyState>("childIncidentsEmptyState");
    // Finding the widget does not mean it is shown. isVisibleTo asks whether it would be visible
    // if the window were, so the check does not depend on the window itself being on screen.
    EXPECT_TRUE(waitUntil([&] { return empty->isVisibleTo(&fx.window); }));
    EXPECT_EQ(empty->titleLabel()->text(), "No incidents recorded");
    EXPECT_EQ(empty->subtitleLabel()->text(), "Child has no incident reports");

    fx.click("reportIncidentButton");
    // The form can exist before its children have been read, so both are awaited before the chosen
    // child is checked and the form is filled in.
    ASSERT_TRUE(waitUntil([&] { return fx.form() != nullptr && fx.childrenLoaded(); }));
    // Opened from a child's screen, the form already has that child chosen; the test never picks
    // one.
    EXPECT_EQ(fx.form()->chosenChildId(), mia);
    fx.fill(QStringLiteral("Slipped on the wet floor"));
    fx.submit();
    // The test neither reloads nor leaves the screen, so the card has to appear as a result of the
    // submission itself.
    EXPECT_TRUE(waitUntil([&] { return fx.window.findChildren<IncidentCard *>().size() == 1; }));
    const auto cards = fx.window.findChildren<IncidentCard *>();
    // The wait above is an expectation and lets the test go on after a timeout, so the size is
    // asserted before the first card is read.
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->findChild<QLabel *>("incidentDescription")->text(), "Slipped on the wet floor");
}

// Back online, the lists reload before the drain has sent a report made
// offline: it stays listed until the backend has it.
TEST(IncidentLists, AReportStillQueuedStaysListedWhenTheListsReloadOnline)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
    const QString mia = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Mia"), "2021-02-02");
    const QString stored = insertIncident(incidentRow(school, mia, "2026-01-05T09:00:00Z", "minor", school.staff.id));
    AppTestScope online;
    signIn(online, school.staff);
    // These loads and the user read fill the shared folder, which the offline scope inside
    // reportOffline needs in order to queue a report as the signed-in user.
    runTask(online.container().future(adminIncidentsListProvider(school.schoolId)));
    runTask(online.container().future(childIncidentsListProvider(mia)));
    runTask(online.container().future(currentUserProvider));
    const QString queuedId = reportOffline(online, mia);
    ASSERT_FALSE(queuedId.isEmpty());
    // A new scope over the same folder, this time with a connection. The lists are read before the
    // drain is run below, so the report is still in the outbox at that moment.
    AppTestScope back(online.restartOptions());
    const auto schoolRows = runTask(back.container().future(adminIncidentsListProvider(school.schoolId)));
    const auto childRows = runTask(back.container().future(childIncidentsListProvider(mia)));
    // The report of 20 January comes before the stored one of 5 January: the queued row is merged
    // in by time with what the backend answered.
    EXPECT_EQ(ids(schoolRows), (QStringList{queuedId, stored}));
    EXPECT_EQ(ids(childRows), (QStringList{queuedId, stored}));

    // Sent, the backend's copy takes its place; a report sent and then
    // removed on the backend is no longer held.
    runTask(back.container().read(syncWorkerProvider)->drain());
    // Invalidating the family without naming a school makes the next read load afresh; otherwise
    // it could return the value from before the drain.
    back.container().invalidateFamily(adminIncidentsListProvider);
    // The same ids in the same order show two things: the backend keeps the id made on the device,
    // and the sent report is not listed twice.
    EXPECT_EQ(ids(runTask(back.container().future(adminIncidentsListProvider(school.schoolId)))),
              (QStringList{queuedId, stored}));
    // Removed behind the app's back. The next load must drop the row, although this device made it
    // and has listed it before.
    serviceRequest("DELETE", QStringLiteral("/rest/v1/incidents?id=eq.") + queuedId);
    back.container().invalidateFamily(adminIncidentsListProvider);
    EXPECT_EQ(ids(runTask(back.container().future(adminIncidentsListProvider(school.schoolId)))), QStringList{stored});
}

// A report still queued carries its local offset (+01:00 here), the
// backend answers in UTC: both lists, online and from their copy offline,
// put them in the order of their instants.
TEST(IncidentLists, QueuedAndStoredReportsListByTheirInstants)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
    const QString mia = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Mia"), "2021-02-02");
    // 09:30 UTC: after the queued report's 10:00 local (09:00 UTC), though
    // its text sorts before it.
    const QString stored = insertIncident(incidentRow(school, mia, "2026-01-20T09:30:00Z", "minor", school.staff.id));
    AppTestScope online;
    signIn(online, school.staff);
    runTask(online.container().future(adminIncidentsListProvider(school.schoolId)));
    runTask(online.container().future(childIncidentsListProvider(mia)));
    runTask(online.container().future(currentUserProvider));
    // Its time is 10:00 at +01:00. Compared as text, that sorts after "09:30" and would put the
    // queued report first in a newest-first list; compared as instants, 09:00 UTC is the earlier
    // one and it comes second.
    const QString queuedId = reportOffline(online, mia);
    ASSERT_FALSE(queuedId.isEmpty());
    AppTestScope back(online.restartOptions());
    EXPECT_EQ(ids(runTask(back.container().future(adminIncidentsListProvider(school.schoolId)))),
              (QStringList{stored, queuedId}));
    EXPECT_EQ(ids(runTask(back.container().future(childIncidentsListProvider(mia)))), (QStringList{stored, queuedId}));
    // Taken from the scope that has just loaded both lists, so its copies hold the stored row. The
    // order has to be worked out again here, on the path that does not reach the backend.
    auto away = offlineScope(back);
    EXPECT_EQ(ids(runTask(away->container().future(adminIncidentsListProvider(school.schoolId)))),
              (QStringList{stored, queuedId}));
    EXPECT_EQ(ids(runTask(away->container().future(childIncidentsListProvider(mia)))), (QStringList{stored, queuedId}));
}

// The drain sends a report made offline while the reload's read is on its
// way: the backend's answer does not have it yet and the outbox no longer
// does. The list and its copy keep it all the same.
TEST(IncidentLists, AReportSentWhileTheListIsReadStaysListedAndCached)
{
    // The order of events is forced: queue the report, start the read and hold it, drain, then let
    // the read finish. No stored incident is added, so the queued id is the single row expected at
    // the end.
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
    const QString mia = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Mia"), "2021-02-02");
    AppTestScope online;
    signIn(online, school.staff);
    runTask(online.container().future(adminIncidentsListProvider(school.schoolId)));
    runTask(online.container().future(currentUserProvider));
    const QString queuedId = reportOffline(online, mia);
    ASSERT_FALSE(queuedId.isEmpty());
    // Copied into a variable so that the transport can be replaced before the scope is built from
    // the options.
    AppTestScope::Options options = online.restartOptions();
    // Matches GET requests whose path ends in "/incidents". The drain's write is not a GET, so it
    // passes while the list's read is held; holding both would leave the drain waiting.
    auto holding = std::make_shared<HoldingTransport>([](const platform::backend::HttpRequest &request) {
        return request.method == "GET" && request.url.path().endsWith("/incidents");
    });
    options.transport = holding;
    AppTestScope back(options);
    // Starts the read without waiting for it. Running it to its end here would block, because the
    // transport does not let it finish until release.
    auto reading = back.container().future(adminIncidentsListProvider(school.schoolId));
    // The drain must not start before the read is known to be held, or the two could simply run
    // one after the other and the overlap would go untested.
    ASSERT_TRUE(waitUntil([&] { return holding->holding(); }));
    runTask(back.container().read(syncWorkerProvider)->drain());
    // Confirms through the service that the report has reached the backend while the read is still
    // held, which is the state this test is about.
    ASSERT_EQ(serviceSelect("incidents?id=eq." + queuedId).size(), 1);
    holding->release();
    EXPECT_EQ(ids(runTask(std::move(reading))), QStringList{queuedId});
    // Reads the stored copy directly, because a right answer from the provider would not show that
    // the report was also written to the cache for the next offline start.
    EXPECT_EQ(ids(runTask(back.container()
                              .read(entityCacheServiceProvider)
                              ->list(IncidentsRepository::schoolBucket(school.schoolId)))),
              QStringList{queuedId});
}
