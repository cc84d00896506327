// Parent invite codes: the list read and its offline copy, the picker's
// filter, the badges, and generating against the stand-in.
#include "app/core/db/database_providers.h"
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/invite_badge.h"
#include "app/features/admin/invite_child_picker.h"
#include "app/features/admin/invite_codes_screen.h"
#include "app/features/admin/parent_code_section.h"
#include "app/features/children/children_providers.h"
#include "app/l10n/app_localizations.h"
#include "platform/core/date_time.h"
#include "tests/app/features/admin/admin_fixture.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/support/log_capture.h"

#include <QJsonArray>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Exercises the invite-code helpers on values built in memory, and the list and generation flow
// with rows seeded and read back through service calls. The screen tests go through one fixture
// that signs a staff member in: a child is added, the screen is opened, the children are awaited,
// and only then is a child chosen and the button pressed. What the section shows is then compared
// with the row that was stored. Offline behaviour is checked with a second scope made from the
// first, after an online read has filled the cache.
Child child(const QString &id, const QString &first, const QString &last, std::optional<QString> classId = {})
{
    Child::Fields fields;
    fields.id = id;
    fields.firstName = first;
    fields.lastName = last;
    fields.classId = std::move(classId);
    return Child(fields);
}

// Reduces the children to their ids in the given order, so that one comparison checks both which
// children match and how they are sorted.
QStringList ids(const QList<Child> &children)
{
    QStringList out;
    for (const Child &c : children)
        out << c.id();
    return out;
}

// Takes fractions of an hour and negative values for the past: -5 becomes -18000 seconds from the
// present moment. Anything below a whole second is cut off.
QString inHours(double hours)
{
    return platform::core::formatUtcInstant(QDateTime::currentDateTimeUtc().addSecs(static_cast<qint64>(hours * 3600)));
}

// The base fixture is built first, then the school, and the sign-in runs in the constructor body
// because it needs the staff member that came with the school.
struct CodesScreen : AdminFixture {
    StaffSchool school;
    explicit CodesScreen(const QString &role, AppTestScope::Options options = {})
        : AdminFixture(std::move(options)), school(freshStaffSchool(role))
    {
        signInAs(school.staff);
    }

    // A timeout here ends open() alone and not the calling test, since ASSERT_TRUE returns from
    // the function it stands in.
    void open()
    {
        router->push(QStringLiteral("/admin/invite-codes"));
        // The conditions are ordered so that a screen not yet found, or one without its section,
        // counts as "keep waiting" instead of being dereferenced.
        ASSERT_TRUE(waitUntil([&] {
            auto *screen = find<InviteCodesScreen>(QStringLiteral("inviteCodesScreen"));
            return screen && screen->section() && screen->section()->isVisible();
        }));
    }
    // Call it only after open(), as it goes through the screen without checking that there is one.
    ParentCodeSection *section() const
    {
        return get<InviteCodesScreen>(QStringLiteral("inviteCodesScreen"))->section();
    }
};

} // namespace

TEST(ParentCodes, PickerFilter)
{
    // Listed as z, a, m, which is also their order by last name, so the expected a, m, z can only
    // come from sorting by first name.
    const QList<Child> kids{child("z", "zoe", "Botha", "c1"), child("a", "Anna", "Smit", "c2"),
                            child("m", "Mia", "van Wyk", "c1")};
    struct Case {
        const char *query;
        std::optional<QString> classId;
        QStringList expected;
    };
    // The results fit a search in first and last name joined by a blank. " van" is found in "Mia
    // van Wyk", while "Anna Smit" has no blank before "Anna". In the last case "a" occurs in
    // "Botha" and in "Mia", and Anna matches too but is dropped for being in c2.
    const QList<Case> cases{
        {"", std::nullopt, {"a", "m", "z"}}, // by lower-cased first name
        {"SMIT", std::nullopt, {"a"}}, // capitals match
        {" van", std::nullopt, {"m"}}, // a leading blank is kept and must match
        {" anna", std::nullopt, {}}, // ... so it cannot match a name's start
        {"", QStringLiteral("c1"), {"m", "z"}}, // a class pill
        {"a", QStringLiteral("c1"), {"m", "z"}}, // both
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ids(InviteChildPicker::matching(kids, QString::fromLatin1(c.query), c.classId)), c.expected)
            << c.query;
    }
    // With no children at all the filter gives an empty list.
    EXPECT_TRUE(InviteChildPicker::matching({}, QString(), std::nullopt).isEmpty());
}

TEST(ParentCodes, BadgeTextAndTone)
{
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    // Taken before the expiry times are made, so the time left is measured from slightly earlier
    // than inHours() counts from. The cases keep hours away from a day boundary, which makes that
    // small gap harmless.
    const QDateTime now = QDateTime::currentDateTime();
    // Whole days are counted and the rest dropped: 30 hours is 1 day and 6 hours, 60 hours is 2
    // days and 12 hours. A code that ran out 5 hours ago shares its text with one that has 5 hours
    // left, so only the tone tells them apart.
    const QList<std::tuple<double, QString, InviteBadge::Tone>> cases{
        {30, "Expires in 1 day", InviteBadge::Tone::Warning},
        {60, "Expires in 2 days", InviteBadge::Tone::Brand},
        {5, "Expires today", InviteBadge::Tone::Warning},
        {-5, "Expires today", InviteBadge::Tone::Muted},
    };
    for (const auto &[hours, text, tone] : cases) {
        const auto badge = inviteBadge(*en, QJsonObject{{"expires_at", inHours(hours)}}, now);
        // The badge is optional, so the case must stop here before the lines below dereference it.
        ASSERT_TRUE(badge.has_value()) << hours;
        EXPECT_EQ(badge->text, text) << hours;
        EXPECT_EQ(badge->tone, tone) << hours;
    }
    // A code with a null expiry gets no badge at all, not one with an empty text.
    EXPECT_FALSE(inviteBadge(*en, QJsonObject{{"expires_at", QJsonValue::Null}}, now).has_value());
}

TEST(ParentCodes, ListsUnusedCodesExpiredIncludedThenTheCopyOffline)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const QString mia = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Mia"), "2021-02-02");
    // The creation times are fixed and one day apart, so the order does not depend on how fast the
    // rows are inserted. The used code is the newest and would head the list if it were not
    // filtered out.
    serviceInsertMany(QStringLiteral("child_invite_codes"),
                      QJsonArray{QJsonObject{{"school_id", school.schoolId},
                                             {"child_id", mia},
                                             {"code", "OLDCODE1"},
                                             {"expires_at", inHours(-5)},
                                             {"is_used", false},
                                             {"created_at", "2026-01-01T00:00:00Z"}},
                                 QJsonObject{{"school_id", school.schoolId},
                                             {"child_id", mia},
                                             {"code", "NEWCODE1"},
                                             {"expires_at", inHours(48)},
                                             {"is_used", false},
                                             {"created_at", "2026-01-02T00:00:00Z"}},
                                 QJsonObject{{"school_id", school.schoolId},
                                             {"child_id", mia},
                                             {"code", "USEDCOD1"},
                                             {"is_used", true},
                                             {"created_at", "2026-01-03T00:00:00Z"}}});
    AppTestScope online;
    signIn(online, school.staff);
    const auto rows = runTask(online.container().future(inviteCodesProvider(school.schoolId)));
    // Must be fatal, because the next lines index into the rows.
    ASSERT_EQ(rows.size(), 2);
    // Inserted after OLDCODE1 but expected first: the list runs from the newest creation time to
    // the oldest.
    EXPECT_EQ(rows[0].value("code").toString(), "NEWCODE1");
    EXPECT_EQ(rows[1].value("code").toString(), "OLDCODE1") << "expired but unused codes stay listed";
    // The child's name arrives nested in the code's row, under "children".
    EXPECT_EQ(rows[0]["children"]["first_name"].toString(), "Mia");

    // Made only after the online read above, which is what leaves the copy this scope answers
    // from.
    auto offline = offlineScope(online);
    LogCapture log;
    const auto cached = runTask(offline->container().future(inviteCodesProvider(school.schoolId)));
    EXPECT_EQ(cached.size(), 2);
    // The log line shows that the rows came from the cache, and its count that the fallback ran
    // once.
    EXPECT_EQ(log.linesStartingWith("[InviteCodes] offline → cache: ").size(), 1);
}

TEST(ParentCodes, GenerationStoresTheRowWithItsAuthor)
{
    CodesScreen f(QStringLiteral("admin"));
    // Added before the screen opens, so that the read of the school's children already includes
    // her.
    const QString mia = addChild(f.school.schoolId, f.school.classId, std::nullopt, QStringLiteral("Mia"),
                                 "2021-02-02");
    f.open();
    // The choice below waits for this read, so that Mia is among the loaded children when she is
    // picked.
    ASSERT_TRUE(
        waitUntil([&] { return f.scope.container().read(schoolChildrenProvider(f.school.schoolId)).hasValue(); }));
    auto *button = f.get<QPushButton>(QStringLiteral("parentCodeGenerate"));
    EXPECT_FALSE(button->isEnabled()) << "no child chosen yet";
    f.section()->choose(mia);
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    // The code appears some time after the click. The wait must be fatal, since the optional is
    // dereferenced next, and the message on screen is printed to explain a failure.
    ASSERT_TRUE(waitUntil([&] { return f.section()->generatedCode().has_value(); })) << f.message().toStdString();
    const QString code = *f.section()->generatedCode();
    // Looks the code up through the service call instead of the app's own list, so the check does
    // not rest on what the app holds.
    const QJsonArray stored = serviceSelect(QStringLiteral("child_invite_codes?code=eq.") + code);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]["child_id"].toString(), mia);
    EXPECT_EQ(stored[0]["school_id"].toString(), f.school.schoolId);
    // The author is the signed-in staff member.
    EXPECT_EQ(stored[0]["created_by"].toString(), f.school.staff.id);
    // Only the first name and the blank after it are compared; whatever last name addChild() gives
    // may follow.
    EXPECT_TRUE(f.shown(QStringLiteral("parentCodeResultName")).startsWith("Mia "));
    EXPECT_EQ(f.shown(QStringLiteral("parentCodeResultCode")), code);
    // The list reloads with the new code.
    EXPECT_TRUE(waitUntil([&] {
        // A value can still be held while a reload is running, so the loading flag must be clear
        // as well before the row count means anything.
        const auto rows = f.scope.container().read(inviteCodesProvider(f.school.schoolId));
        return rows.hasValue() && !rows.isLoading() && rows.value().size() == 1;
    }));
}

TEST(ParentCodes, PressedAgainAfterALostAnswerStoresOneCodeAndShowsIt)
{
    auto transport = std::make_shared<RewritingTransport>();
    // Shared between the test and the rewrite function, so the loss can be switched on later, once
    // the screen has loaded.
    auto answersToLose = std::make_shared<int>(0);
    transport->rewrite = [answersToLose](const platform::backend::HttpRequest &request,
                                         platform::backend::HttpResponse &response) {
        // Only an insert into the codes table uses up the counter; reads and other requests keep
        // their real answers even while it is set.
        if (*answersToLose > 0 && RewritingTransport::isTable(request, "POST", QStringLiteral("child_invite_codes"))) {
            --*answersToLose;
            // Only the answer is replaced. The insert itself has gone through, which is why the
            // row is found in the table further down.
            response = RewritingTransport::jsonResponse(503, R"({"message":"connection lost"})");
        }
    };
    AppTestScope::Options options;
    // Has to be set before the fixture is built, because the scope takes its options at
    // construction.
    options.transport = transport;
    CodesScreen f(QStringLiteral("admin"), options);
    const QString mia = addChild(f.school.schoolId, f.school.classId, std::nullopt, QStringLiteral("Mia"),
                                 "2021-02-02");
    f.open();
    ASSERT_TRUE(
        waitUntil([&] { return f.scope.container().read(schoolChildrenProvider(f.school.schoolId)).hasValue(); }));
    f.section()->choose(mia);
    *answersToLose = 1;
    // The counter stands at 1, so this press gets the 503 and brings it to 0. The second press
    // then receives the real answer.
    QTest::mouseClick(f.get<QPushButton>(QStringLiteral("parentCodeGenerate")), Qt::LeftButton);
    // Stored, its answer lost: told that it may have been.
    ASSERT_TRUE(f.waitForMessage(QStringLiteral("The connection dropped before the answer came — it may have been "
                                                "saved. Press “Generate Code” again here, without changing anything, "
                                                "to finish safely.")));
    const QString codesOfMia = QStringLiteral("child_invite_codes?child_id=eq.") + mia;
    ASSERT_EQ(serviceSelect(codesOfMia).size(), 1) << "stored all the same";

    // The same child is still chosen, as the message asks. Nothing is changed between the two
    // presses.
    QTest::mouseClick(f.get<QPushButton>(QStringLiteral("parentCodeGenerate")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.section()->generatedCode().has_value(); })) << f.message().toStdString();
    const QJsonArray stored = serviceSelect(codesOfMia);
    // A second row here would mean that the repeated press had made a new code instead of settling
    // on the first one.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(*f.section()->generatedCode(), stored[0]["code"].toString()) << "the stored code is the one shown";
}

TEST(ParentCodes, ATeachersRefusedInsertShowsTheErrorAndKeepsTheList)
{
    CodesScreen f(QStringLiteral("teacher"));
    const QString mia = addChild(f.school.schoolId, f.school.classId, std::nullopt, QStringLiteral("Mia"),
                                 "2021-02-02");
    f.open();
    ASSERT_TRUE(
        waitUntil([&] { return f.scope.container().read(schoolChildrenProvider(f.school.schoolId)).hasValue(); }));
    // The list is loaded before the press, so the check at the end is about a list that was there
    // and survived the failure.
    ASSERT_TRUE(waitUntil([&] { return f.scope.container().read(inviteCodesProvider(f.school.schoolId)).hasValue(); }));
    f.section()->choose(mia);
    // The button can be pressed by a teacher too; the refusal shows itself only in the answer to
    // the insert.
    QTest::mouseClick(f.get<QPushButton>(QStringLiteral("parentCodeGenerate")), Qt::LeftButton);
    ASSERT_TRUE(f.waitForMessage(QStringLiteral("Error: ")));
    // Reached only once a message has been seen, so there is a current one to ask.
    EXPECT_FALSE(f.app->host()->currentMessage()->isFloating());
    EXPECT_FALSE(f.section()->generatedCode().has_value()) << "no code shown";
    EXPECT_TRUE(serviceSelect(QStringLiteral("child_invite_codes?school_id=eq.") + f.school.schoolId).isEmpty());
    // Read again after the failure: still no code.
    EXPECT_TRUE(waitUntil([&] {
        // Accepts only a finished read. An empty value seen during the reload would prove nothing
        // about its result.
        const auto rows = f.scope.container().read(inviteCodesProvider(f.school.schoolId));
        return rows.hasValue() && !rows.isLoading() && rows.value().isEmpty();
    }));
}

TEST(ParentCodes, AChildDroppedByAReloadClearsTheChoice)
{
    AdminFixture f;
    // Built straight on a container, without the screen or a stored school, so the children are
    // exactly those handed over below.
    ParentCodeSection section(f.scope.container(), QStringLiteral("school"));
    section.setChildren({child("a", "Anna", "Smit"), child("b", "Ben", "Botha")});
    section.choose(QStringLiteral("b"));
    // These are new Child objects with the same ids, so the choice must be kept by id and not by
    // object.
    section.setChildren({child("a", "Anna", "Smit"), child("b", "Ben", "Botha")});
    EXPECT_EQ(section.selectedChildId(), QStringLiteral("b")) << "a reload that keeps the child keeps the choice";
    // Without "b" in the list the choice becomes empty; it does not move on to the remaining
    // child.
    section.setChildren({child("a", "Anna", "Smit")});
    EXPECT_FALSE(section.selectedChildId().has_value());
}
