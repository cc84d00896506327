// The audit log: how rows read (summary, differences, detail rows, colour),
// the rows the stand-in's triggers write, the offline copy and the sheet.
#include "app/core/db/database_providers.h"
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/audit_format.h"
#include "app/features/admin/audit_log_screen.h"
#include "app/features/admin/audit_tile.h"
#include "platform/ui/modal_sheet.h"
#include "tests/app/features/admin/admin_fixture.h"
#include "tests/support/log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using namespace zumbel::audit;

namespace {

// Text that does not parse, or is not an object, becomes an empty object without an error, so a
// typing mistake in a fixture shows up only as a failed comparison.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

TEST(AuditFormat, SummaryFromTheRecordSide)
{
    // A null pointer stands for an absent side, which is different from the empty object "{}".
    struct Case {
        const char *action;
        const char *newData;
        const char *oldData;
        QString summary;
    };
    // The two lengths sit on either side of the limit: 40 characters stay whole, while 41 become
    // the first 37 and an ellipsis.
    const QString forty(40, QLatin1Char('x'));
    const QString fortyOne(41, QLatin1Char('y'));
    // The expected parts follow a fixed priority of full name, name, email, whatever their order
    // in the JSON. In the UPDATE case a2 counts although it is empty and a3 is skipped as null, so
    // a4 is the third part and a5 and a6 are not reached; 2.0 is written as 2.
    const QList<Case> cases{
        {"INSERT", R"({"email":"a@b.co","full_name":"Anna Smit","id":"1"})", nullptr,
         "full name: Anna Smit · email: a@b.co"},
        {"INSERT", R"({"email":"a@b.co","full_name":"Anna","name":"Room"})", nullptr,
         "full name: Anna · name: Room · email: a@b.co"},
        // None of the priority keys: the first three others, ignored keys and nulls skipped.
        {"UPDATE", R"({"id":"1","school_id":"s","a1":1,"a2":"","a3":null,"a4":2.0,"a5":[1],"a6":"z"})", nullptr,
         "a1: 1 · a2:  · a4: 2"},
        {"INSERT", R"({"is_active":false})", nullptr, "is active: No"},
        {"DELETE", R"({"name":"new"})", R"({"name":"old"})", "name: old"},
        {"DELETE", R"({"name":"new"})", nullptr, ""},
        {"INSERT", "{}", nullptr, ""},
    };
    for (const Case &c : cases) {
        // Keeps an absent side absent, so a DELETE without old data is expected to give an empty
        // summary and not to fall back on the new data.
        const auto newData = c.newData ? std::optional(json(c.newData)) : std::nullopt;
        const auto oldData = c.oldData ? std::optional(json(c.oldData)) : std::nullopt;
        EXPECT_EQ(changeSummary(QString::fromLatin1(c.action), newData, oldData), c.summary) << c.newData;
    }
    const std::optional<QString> insert = QStringLiteral("INSERT");
    EXPECT_EQ(changeSummary(insert, QJsonObject{{"name", forty}}, std::nullopt), "name: " + forty);
    EXPECT_EQ(changeSummary(insert, QJsonObject{{"name", fortyOne}}, std::nullopt), "name: " + fortyOne.left(37) + "…");
}

TEST(AuditFormat, ChangesDetailRowsColoursAndLabels)
{
    const QString fifty(50, QLatin1Char('a'));
    const QString fiftyOne(51, QLatin1Char('b'));
    // Differences: ignored keys, null against the text null, booleans as text.
    const auto changes = computeChanges(
        json(R"({"updated_at":"1","daily_log_id":"d1","flag":true,"note":null,"count":1})"),
        json(R"({"updated_at":"2","daily_log_id":"d2","flag":false,"note":"null","count":1.0,"added":{"k":[1,2]}})"));
    // The result is in key order, not in the order of the text. updated_at is ignored, null equals
    // the text "null", and 1 equals 1.0, so neither note nor count appears. A key that the old
    // side lacks shows a dash as its old value.
    EXPECT_EQ(changes,
              (QList<FieldChange>{
                  {"added", "—", R"({"k":[1,2]})"}, {"daily log id", "d1", "d2"}, {"flag", "true", "false"}}));
    EXPECT_TRUE(computeChanges(json(R"({"updated_at":"1"})"), json(R"({"updated_at":"2"})")).isEmpty());
    // Without an old side there is nothing to compare, so the result is empty and does not list
    // each new key as added.
    EXPECT_TRUE(computeChanges(std::nullopt, json(R"({"a":1})")).isEmpty());
    // The limit itself still fits: 50 characters stay whole, and 51 become 47 and an ellipsis.
    EXPECT_EQ(cut(fifty, 50), fifty);
    EXPECT_EQ(cut(fiftyOne, 50), fiftyOne.left(47) + "…");

    const QString hundredOne(101, QLatin1Char('c'));
    // id, announcement_id and the null value get no row here, although the differences above do
    // show daily_log_id. The value of 101 characters is cut to 97 and an ellipsis.
    const auto rows = dataRows(json(
        (R"({"id":"1","announcement_id":"x","is_used":false,"gone":null,"long":")" + hundredOne + R"("})").toUtf8()));
    EXPECT_EQ(rows, (QList<QPair<QString, QString>>{{"is used", "false"}, {"long", hundredOne.left(97) + "…"}}));

    EXPECT_EQ(actionColor(QStringLiteral("INSERT")), QColor(0xB8, 0xE0, 0xC8));
    EXPECT_EQ(actionColor(QStringLiteral("DELETE")), QColor(0xE7, 0x9A, 0x9A));
    // An unknown action and an absent one share the same colour.
    EXPECT_EQ(actionColor(QStringLiteral("TRUNCATE")), QColor(0xF5, 0xC4, 0x30));
    EXPECT_EQ(actionColor(std::nullopt), QColor(0xF5, 0xC4, 0x30));
    EXPECT_EQ(actionIcon(QStringLiteral("TRUNCATE")), "edit");
    EXPECT_EQ(tableLabel(QStringLiteral("daily_logs")), "daily logs");
    EXPECT_EQ(tableLabel(std::nullopt), "unknown");
    // Another action reads its new data, under "Deleted data" in the sheet.
    const QJsonObject odd{{"action", "TRUNCATE"}, {"new_data", json(R"({"name":"n"})")}, {"old_data", "text"}};
    EXPECT_EQ(recordOf(QStringLiteral("TRUNCATE"), odd), json(R"({"name":"n"})"));
    EXPECT_FALSE(side(odd, QStringLiteral("old_data")).has_value()) << "a side that is not an object is absent";
}

// Follows one class through creation, renaming and deletion, then reads the same audit rows three
// ways: through the provider, on the screen and from the offline copy.
TEST(AuditLog, TriggerRowsReadThenCachedAndShown)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const QJsonObject room = serviceInsert(QStringLiteral("classes"),
                                           {{"school_id", school.schoolId}, {"name", "Sunflowers"}});
    const QString roomId = room.value("id").toString();
    // The rename and the delete hit the row just inserted, so together with the insert they should
    // leave three audit rows for this one id. All of it happens before sign-in, so the first read
    // already finds them.
    serviceRequest("PATCH", "/rest/v1/classes?id=eq." + roomId, R"({"name":"Daisies"})",
                   {{"Content-Type", "application/json"}});
    serviceRequest("DELETE", "/rest/v1/classes?id=eq." + roomId);

    AdminFixture f;
    f.signInAs(school.staff);
    const auto rows = runTask(f.scope.container().future(auditLogProvider(school.schoolId)));
    // The log may hold other changes of the school, so the rows are narrowed to this class. Both
    // sides are searched because a deleted row carries its id in the old data.
    QList<QJsonObject> mine;
    for (const QJsonObject &row : rows)
        if (row.value("table_name").toString() == "classes" &&
            (side(row, "new_data").value_or(QJsonObject()).value("id").toString() == roomId ||
             side(row, "old_data").value_or(QJsonObject()).value("id").toString() == roomId))
            mine << row;
    // Counted before the hash is filled, because two rows with the same action would replace each
    // other there. Three rows and the three summaries below prove one row per action.
    ASSERT_EQ(mine.size(), 3);
    QHash<QString, QJsonObject> byAction;
    for (const QJsonObject &row : mine)
        byAction.insert(row.value("action").toString(), row);
    const auto summary = [](const QJsonObject &row) {
        const std::optional<QString> action = row.value("action").toString();
        return changeSummary(action, side(row, "new_data"), side(row, "old_data"));
    };
    EXPECT_EQ(summary(byAction["INSERT"]), "name: Sunflowers · is active: Yes");
    EXPECT_EQ(summary(byAction["UPDATE"]), "name: Daisies · is active: Yes");
    EXPECT_EQ(summary(byAction["DELETE"]), "name: Daisies · is active: Yes") << "a delete reads its old data";
    EXPECT_EQ(computeChanges(side(byAction["UPDATE"], "old_data"), side(byAction["UPDATE"], "new_data")),
              (QList<FieldChange>{{"name", "Sunflowers", "Daisies"}}));
    EXPECT_FALSE(byAction["INSERT"].contains("school_id")) << "only the selected keys";

    // The screen: one tile per row; a tap opens the sheet at 60 %.
    f.router->push(QStringLiteral("/admin/audit"));
    // Tiles are named by the id of the audit row, not by that of the class.
    const QString tileName = QStringLiteral("auditTile_") + byAction["UPDATE"].value("id").toString();
    ASSERT_TRUE(waitUntil([&] { return f.find<AuditTile>(tileName) != nullptr; }));
    // The rename was made with the service role and not by a signed-in user, so the tile names the
    // system.
    EXPECT_EQ(f.get<AuditTile>(tileName)->findChild<QLabel *>("auditTileUser")->text(), "system");
    QTest::mouseClick(f.get<AuditTile>(tileName), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.inModal(QStringLiteral("auditDetailSheet")) != nullptr; }));
    auto *sheet = qobject_cast<platform::ui::ModalSheet *>(f.top());
    ASSERT_NE(sheet, nullptr);
    EXPECT_DOUBLE_EQ(sheet->fraction(), 0.6);
    // Only the name changed, so the sheet shows one field.
    EXPECT_EQ(f.top()->findChildren<QWidget *>("auditChangedField").size(), 1);

    // Offline: the copy, with the line.
    auto offline = offlineScope(f.scope);
    LogCapture log;
    // Relies on the online read of the same school at the start, which left the copy that is read
    // here. Without that read there would be no rows to compare with.
    const auto cached = runTask(offline->container().future(auditLogProvider(school.schoolId)));
    EXPECT_EQ(cached.size(), rows.size());
    EXPECT_EQ(log.linesStartingWith("[AuditLog] offline → cache: ").size(), 1);
}
