// School settings: how operating days are written into the settings
// document, the writer against the stand-in (queued taps, a Saturday school,
// offline, a document that is not an object), the screen's chips and the
// details sheet.
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/operating_days.h"
#include "app/features/admin/school_edit_sheet.h"
#include "app/features/admin/school_settings_screen.h"
#include "app/features/school/school_providers.h"
#include "tests/app/features/admin/admin_fixture.h"
#include "tests/support/log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Covers the path of a day tap from the pure functions that merge days into a settings document,
// through the writer, to the chips on the screen. Most checks seed a school's settings by a
// service call, act through the app, and then read the stored document back, so they compare what
// was really written. A writer must be given the school's row before a tap, and that row may since
// have gone out of date, which one of the tests relies on.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// The text is spliced into the request body as it stands, so it must be valid JSON. "null" clears
// the document, and an object replaces the whole of it, not single keys.
void setSettings(const QString &schoolId, const QByteArray &settings)
{
    serviceRequest("PATCH", "/rest/v1/schools?id=eq." + schoolId, "{\"settings\":" + settings + "}",
                   {{"Content-Type", "application/json"}});
}

// Returns a plain value instead of an object, so a null document can be told from an empty one.
QJsonValue storedSettings(const QString &schoolId)
{
    return serviceSelect(QStringLiteral("schools?id=eq.") + schoolId).first().toObject().value("settings");
}

// The whole row, in the shape that setSchool() takes.
QJsonObject schoolRow(const QString &schoolId)
{
    return serviceSelect(QStringLiteral("schools?id=eq.") + schoolId).first().toObject();
}

} // namespace

TEST(OperatingDays, SettingsKeepTheirOtherKeysAndDaysAreSorted)
{
    // With no document yet, the result holds the days alone, sorted: 5, 1, 3 becomes 1, 3, 5.
    EXPECT_EQ(settingsWithDays(QJsonValue::Null, {5, 1, 3}), json(R"({"operating_days":[1,3,5]})"));
    // No days gives an empty list under the key. The key is not removed, because its absence has
    // another meaning, as the reader's checks below show.
    EXPECT_EQ(settingsWithDays(json(R"({"operating_days":[1,2]})"), {}), json(R"({"operating_days":[]})"));
    EXPECT_EQ(settingsWithDays(json(R"({"modules":{"billing":true},"theme":"x","operating_days":[5,1]})"),
                               {1, 2, 3, 4, 5, 6}),
              json(R"({"modules":{"billing":true},"theme":"x","operating_days":[1,2,3,4,5,6]})"));
    // A school that never stored days counts as open on 1 to 5, while a stored empty list means no
    // days at all.
    EXPECT_EQ(storedOperatingDays(QJsonValue::Null), (QSet<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(storedOperatingDays(json(R"({"operating_days":[]})")), QSet<int>{});
    // A document that is not an object is refused with an exception, so it is never overwritten by
    // a new one.
    EXPECT_THROW(settingsWithDays(QJsonArray{1, 2}, {1}), std::exception);
    EXPECT_THROW(storedOperatingDays(QStringLiteral("text")), std::exception);
}

TEST(OperatingDays, WriterStartsFromTheStoredDaysAndKeepsEveryTap)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    setSettings(school.schoolId, R"({"modules":{"billing":true},"operating_days":[1,2,3,4,5,6]})");
    AdminFixture f;
    f.signInAs(school.staff);
    auto &c = f.scope.container();

    // A Saturday school whose modules were never read: Sunday joins Saturday.
    OperatingDaysWriter writer(c);
    // Hands over the stored row, and with it the days 1 to 6 that the first tap builds on.
    writer.setSchool(schoolRow(school.schoolId));
    runTask(writer.toggle(7));
    EXPECT_EQ(storedSettings(school.schoolId),
              json(R"({"modules":{"billing":true},"operating_days":[1,2,3,4,5,6,7]})"));

    // Two quick taps: both are written, the second from the first's days.
    auto first = writer.toggle(1);
    // Called before the first tap has been run to its end. From 1 to 7 the first takes out 1 and
    // this one takes out 6, leaving 2, 3, 4, 5, 7. Had it started from the days before the first
    // tap, 1 would be back.
    auto second = writer.toggle(6);
    runTask(std::move(first));
    // The first task may finish while the second tap is still queued, so the stored days are read
    // only when the writer is idle.
    EXPECT_TRUE(waitUntil([&] { return !writer.isWriting(); }));
    EXPECT_EQ(storedSettings(school.schoolId).toObject().value("operating_days"), (QJsonArray{2, 3, 4, 5, 7}));
    runTask(std::move(second));

    // Every day off writes an empty list; the reader then has none.
    for (int day : {2, 3, 4, 5, 7})
        runTask(writer.toggle(day));
    EXPECT_EQ(storedSettings(school.schoolId).toObject().value("operating_days"), QJsonArray{});
    // Drops the value the provider may hold, so the next read comes after the writes.
    c.invalidate(schoolModulesProvider);
    // The emptied list must not fall back to the default of 1 to 5.
    EXPECT_TRUE(runTask(c.future(schoolModulesProvider)).operatingDays().isEmpty());
}

// Another administrator switches a module off after the screen read the
// school: a tap writes the days alone, and the module stays off.
TEST(OperatingDays, ATapKeepsAKeyAnotherAdministratorChanged)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    setSettings(school.schoolId, R"({"modules":{"billing":true},"operating_days":[1,2,3,4,5]})");
    AdminFixture f;
    f.signInAs(school.staff);
    OperatingDaysWriter writer(f.scope.container());
    writer.setSchool(schoolRow(school.schoolId));
    // Changes the store behind the writer's back: the row it was given still says that billing is
    // on and has no theme.
    setSettings(school.schoolId, R"({"modules":{"billing":false},"operating_days":[1,2,3,4,5],"theme":"sea"})");
    runTask(writer.toggle(6));
    // Day 6 is added, while the module and the theme come from the store and not from the older
    // row.
    EXPECT_EQ(storedSettings(school.schoolId),
              json(R"({"modules":{"billing":false},"operating_days":[1,2,3,4,5,6],"theme":"sea"})"));
}

TEST(OperatingDays, NullSettingsOfflineAndANonObjectDocument)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    setSettings(school.schoolId, "null");
    AdminFixture f;
    f.signInAs(school.staff);
    OperatingDaysWriter writer(f.scope.container());
    writer.setSchool(schoolRow(school.schoolId));
    // Null settings count as days 1 to 5, so the tap on 6 writes all six days and not just the new
    // one.
    runTask(writer.toggle(6));
    EXPECT_EQ(storedSettings(school.schoolId), json(R"({"operating_days":[1,2,3,4,5,6]})"))
        << "null settings gain only the days";

    // Offline: nothing is written, nothing fails loudly.
    auto offline = offlineScope(f.scope);
    OperatingDaysWriter away(offline->container());
    away.setSchool(schoolRow(school.schoolId));
    // The task must end without throwing. Day 1 is on, so a write would have removed it from the
    // stored list.
    runTask(away.toggle(1));
    EXPECT_FALSE(away.isWriting());
    EXPECT_EQ(storedSettings(school.schoolId), json(R"({"operating_days":[1,2,3,4,5,6]})"));

    // A held row whose document is not an object: nothing is written.
    OperatingDaysWriter odd(f.scope.container());
    // Only the row held by the writer is odd here; the stored document is still a proper object.
    // That it stays unchanged shows that the writer stopped at its own row.
    odd.setSchool(QJsonObject{{"id", school.schoolId}, {"settings", QJsonArray{1, 2}}});
    runTask(odd.toggle(3));
    EXPECT_FALSE(odd.isWriting());
    EXPECT_EQ(storedSettings(school.schoolId), json(R"({"operating_days":[1,2,3,4,5,6]})"));
}

TEST(SchoolSettings, ScreenShowsDetailsTogglesADayAndSavesTheSheet)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    // No days are stored, so the chips must start from the default of 1 to 5.
    setSettings(school.schoolId, R"({"modules":{"messages":true}})");
    // A null phone and an empty email are two different stored values, and the screen is expected
    // to leave out both.
    serviceRequest("PATCH", "/rest/v1/schools?id=eq." + school.schoolId,
                   R"({"address":"1 Main Road","phone":null,"email":""})", {{"Content-Type", "application/json"}});
    AdminFixture f;
    f.signInAs(school.staff);
    f.router->push(QStringLiteral("/admin/school-settings"));
    ASSERT_TRUE(waitUntil([&] { return f.shown(QStringLiteral("schoolInfo_address")) == "1 Main Road"; }));
    EXPECT_EQ(f.shown(QStringLiteral("schoolInfo_phone")), "") << "absent rows are left out";
    EXPECT_EQ(f.shown(QStringLiteral("schoolInfo_email")), "");
    // Waits for a chip that must be on, so that the check of day 6 is not passed merely because
    // the days have not loaded.
    ASSERT_TRUE(waitUntil([&] { return f.get(QStringLiteral("operatingDay_5"))->property("on").toBool(); }));
    EXPECT_FALSE(f.get(QStringLiteral("operatingDay_6"))->property("on").toBool());

    f.click(QStringLiteral("operatingDay_6"));
    ASSERT_TRUE(waitUntil([&] { return f.get(QStringLiteral("operatingDay_6"))->property("on").toBool(); }));
    // The default days are written out together with the new one, and the modules stay.
    EXPECT_EQ(storedSettings(school.schoolId), json(R"({"modules":{"messages":true},"operating_days":[1,2,3,4,5,6]})"));

    // The sheet: a blank name is refused; a blank address is written as null.
    f.click(QStringLiteral("schoolEditButton"));
    ASSERT_TRUE(waitUntil([&] { return f.inModal<SchoolEditSheet>(QStringLiteral("schoolEditSheet")) != nullptr; }));
    auto *sheet = f.inModal<SchoolEditSheet>(QStringLiteral("schoolEditSheet"));
    auto *name = f.inModal<QLineEdit>(QStringLiteral("schoolEditName"));
    name->setText(QStringLiteral("   "));
    // A name of blanks only yields no changes to save.
    EXPECT_FALSE(sheet->changes().has_value());
    QTest::mouseClick(f.inModal<QPushButton>(QStringLiteral("schoolEditSave")), Qt::LeftButton);
    // Asks for visibility relative to the window, which holds whether or not the window itself is
    // on screen.
    EXPECT_TRUE(f.inModal(QStringLiteral("schoolEditRequired"))->isVisibleTo(&f.window));
    name->setText(QStringLiteral("  Sunny Days  "));
    f.inModal<QPlainTextEdit>(QStringLiteral("schoolEditAddress"))->setPlainText(QStringLiteral("   "));
    f.inModal<QLineEdit>(QStringLiteral("schoolEditPhone"))->setText(QStringLiteral(" 021 555 "));
    QTest::mouseClick(f.inModal<QPushButton>(QStringLiteral("schoolEditSave")), Qt::LeftButton);
    // The sheet closes after a successful save, so an empty top means that the row can be read.
    ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
    const QJsonObject saved = schoolRow(school.schoolId);
    EXPECT_EQ(saved.value("name").toString(), "Sunny Days");
    EXPECT_TRUE(saved.value("address").isNull());
    // Only the outer blanks are trimmed; the one inside the number stays.
    EXPECT_EQ(saved.value("phone").toString(), "021 555");
    // The email was stored as an empty text and not touched in the sheet, yet saving turns it into
    // null.
    EXPECT_TRUE(saved.value("email").isNull());
    EXPECT_TRUE(waitUntil([&] { return f.shown(QStringLiteral("schoolInfo_name")) == "Sunny Days"; }));
}

TEST(SchoolSettings, DetailIsCachedForOfflineReading)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    AdminFixture f;
    f.signInAs(school.staff);
    // This online read is what fills the cache for the offline one below.
    const auto row = runTask(f.scope.container().future(schoolDetailProvider));
    ASSERT_TRUE(row.has_value());
    auto offline = offlineScope(f.scope);
    LogCapture log;
    const auto cached = runTask(offline->container().future(schoolDetailProvider));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->value("id").toString(), school.schoolId);
    // Tells a cached answer apart from one that came from elsewhere.
    EXPECT_FALSE(log.linesStartingWith("[SchoolDetail] offline → cache: ").isEmpty());
}
