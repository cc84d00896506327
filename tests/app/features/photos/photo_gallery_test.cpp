// The gallery: days from "taken_at" as written, the headers, what a teacher
// and an administrator see and may do, and the reload after a deletion.
#include "app/features/photos/photo_day_groups.h"
#include "app/features/photos/photo_gallery_screen.h"
#include "app/features/photos/photo_providers.h"
#include "app/features/photos/photo_tile.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_notifier.h"
#include "app/l10n/locale_resolution.h"
#include "tests/app/features/photos/photo_screen_fixture.h"
#include "tests/app/features/photos/photo_test_support.h"
#include "tests/platform/image/photo_samples.h"

#include <QJsonArray>
#include <QLabel>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Without a time the key is left out altogether, not set to null.
QJsonObject row(const char *id, std::optional<QString> takenAt)
{
    QJsonObject out{{"id", id}};
    if (takenAt)
        out.insert("taken_at", *takenAt);
    return out;
}

// Keeps the order of the rows, so that comparisons also check the order within a day.
QStringList idsOf(const QList<QJsonObject> &rows)
{
    QStringList ids;
    for (const QJsonObject &r : rows)
        ids << r.value("id").toString();
    return ids;
}

TEST(PhotoDayGroups, LocalDaysNewestFirstInTheOrderReceived)
{
    const QList<QJsonObject> rows{row("a", "2026-03-01T23:30:00+00:00"),
                                  row("b", "2026-03-03T08:00:00+00:00"),
                                  row("c", std::nullopt),
                                  row("d", "2026-03-01T01:00:00+00:00"),
                                  row("e", "2026-03-02T12:00:00-05:00"),
                                  row("f", "2026-03-03T07:00:00+00:00")};
    const QList<PhotoDay> days = groupPhotosByDay(rows);
    // Six rows but five grouped photos: "c" has no time and so belongs to no day.
    ASSERT_EQ(days.size(), 3);
    // Days are sorted, not taken as they turn up: the first row belongs to the 2nd, yet the 3rd
    // leads.
    EXPECT_EQ(days[0].first, "2026-03-03");
    EXPECT_EQ(idsOf(days[0].second), (QStringList{"b", "f"}));
    // "a" is 00:30 on the 2nd here (UTC+1), "e" 18:00.
    EXPECT_EQ(days[1].first, "2026-03-02") << "the local day, not the one written";
    // Within a day nothing is sorted by time, or the 18:00 of "e" would come before the 00:30 of
    // "a".
    EXPECT_EQ(idsOf(days[1].second), (QStringList{"a", "e"}));
    EXPECT_EQ(days[2].first, "2026-03-01");
    // 01:00 UTC is 02:00 here, still the 1st.
    EXPECT_EQ(idsOf(days[2].second), QStringList{"d"});
}

TEST(PhotoDayGroups, HeadersTodayYesterdayAndDatesInEnglish)
{
    AppTestScope scope;
    const auto texts = scope.container().read(appLocalizationsProvider);
    // Half past midnight after the spring change: 24 hours earlier is two
    // calendar days back, yet yesterday is the 29th.
    const QDateTime now(QDate(2026, 3, 30), QTime(0, 30));
    // Checks that the test's zone is in force; without the clock change the cases below would
    // prove nothing. 00:30 summer time is 22:30 UTC on the 29th, and a day earlier that is 23:30
    // winter time on the 28th.
    ASSERT_EQ(now.addSecs(-86400).date(), QDate(2026, 3, 28));
    // The header function gets a calendar date, not a moment, so the length of a day cannot shift
    // its result.
    const QDate today = now.date();
    EXPECT_EQ(photoDayHeader("2026-03-30", today, *texts), "TODAY");
    EXPECT_EQ(photoDayHeader("2026-03-29", today, *texts), "YESTERDAY");
    // From two days back the header is weekday, day and month, without a year.
    EXPECT_EQ(photoDayHeader("2026-03-28", today, *texts), "SATURDAY, 28 MARCH");
    // The autumn change: a 25-hour day.
    const QDateTime late(QDate(2026, 10, 25), QTime(23, 30));
    // 23:30 winter time less 24 hours is 00:30 summer time on the same date, so counting in hours
    // would miss yesterday altogether.
    ASSERT_EQ(late.addSecs(-86400).date(), QDate(2026, 10, 25));
    EXPECT_EQ(photoDayHeader("2026-10-24", late.date(), *texts), "YESTERDAY");
}

// A school with two classes: Ann and Ben in the staff member's class, Mia in the other. The
// members are initialised in the order they are declared, and the later ones use the school and
// class ids of the earlier, so the order must stay.
struct GalleryFixture : PhotoScreenFixture {
    StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    QString otherClass = createClass(school.schoolId);
    QString ann = addChild(school.schoolId, school.classId, std::nullopt, "Ann", "2020-01-01");
    QString ben = addChild(school.schoolId, school.classId, std::nullopt, "Ben", "2020-01-01");
    QString mia = addChild(school.schoolId, otherClass, std::nullopt, "Mia", "2020-01-01");
    PhotoGalleryScreen *screen = nullptr;

    // A stored photo of the school, tagged, taken at the given time.
    QString addPhoto(const QStringList &tags, const QString &takenAt, const QString &caption = {})
    {
        // Uploads through a scope of its own, so photos can be stored before the application under
        // test signs anyone in, and whoever that will be.
        AppTestScope uploader;
        signIn(uploader, school.staff);
        auto repo = uploader.container().read(photoRepositoryProvider);
        const auto id = runTask(repo->uploadPhotoBytes(samples::photoJpeg(samples::photoLikeImage(60, 40)),
                                                       caption.isEmpty() ? std::nullopt : std::optional(caption), tags,
                                                       std::nullopt, "jpg", false, school.schoolId));
        EXPECT_TRUE(id.has_value());
        // The upload is not given takenAt, so the stored row gets the wanted time afterwards
        // through a service request.
        serviceRequest("PATCH", "/rest/v1/photos?id=eq." + id.value_or(""),
                       QJsonDocument(QJsonObject{{"taken_at", takenAt}}).toJson(),
                       {{"Content-Type", "application/json"}});
        return id.value_or(QString());
    }
    // Returns as soon as the screen exists. The photos may still be loading, so tests wait for the
    // number of tiles they expect.
    void open(const TestUser &user)
    {
        signInAs(user);
        router->go("/gallery");
        ASSERT_TRUE(waitUntil([&] { return (screen = find<PhotoGalleryScreen>("photoGalleryScreen")) != nullptr; }));
    }
    // Sorted by id so that comparisons do not depend on the layout; expected lists need the same
    // sorting.
    QStringList tileIds() const
    {
        QStringList ids;
        for (PhotoTile *tile : screen->tiles())
            ids << tile->photoId();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

// Noon UTC is 13:00 or 14:00 in the test's zone, so the photo falls on the given date in summer
// and winter alike.
QString at(const QDate &date, const char *time = "12:00:00")
{
    return date.toString("yyyy-MM-dd") + "T" + time + "+00:00";
}

TEST(PhotoGallery, AdministratorSeesDaysOpensAndDeletes)
{
    GalleryFixture fx;
    const QDate today = QDate::currentDate();
    const QString old = fx.addPhoto({}, "2026-01-07T09:00:00+00:00");
    const QString yesterday = fx.addPhoto({fx.ann, fx.ben, fx.mia}, at(today.addDays(-1)), "Painting");
    const QString now = fx.addPhoto({fx.mia}, at(today));
    fx.open(fx.school.staff);
    // The headers are read after all three tiles are there, not from a half-loaded list.
    ASSERT_TRUE(waitUntil([&] { return fx.screen->tiles().size() == 3; }));
    EXPECT_EQ(fx.screen->dayHeaders(), (QStringList{"TODAY", "YESTERDAY", "WEDNESDAY, 7 JANUARY"}));
    // A language change names the days anew, the photos unchanged.
    runTask(localeProvider.notifier(fx.scope.container())->setLocale(QStringLiteral("af")));
    ASSERT_TRUE(waitUntil([&] { return fx.screen->dayHeaders().value(0) != "TODAY"; }));
    // The words for today and yesterday follow the language, while the weekday and month stay as
    // they were.
    EXPECT_EQ(fx.screen->dayHeaders(), (QStringList{"VANDAG", "GISTER", "WEDNESDAY, 7 JANUARY"}));
    runTask(localeProvider.notifier(fx.scope.container())->setLocale(QStringLiteral("en")));
    // Back to English, since the modal buttons further down are found by their exact English
    // labels.
    ASSERT_TRUE(waitUntil([&] { return fx.screen->dayHeaders().value(0) == "TODAY"; }));
    PhotoTile *painted = fx.get<PhotoTile>("photoTile_" + yesterday);
    EXPECT_EQ(painted->tagCount(), 3);
    EXPECT_TRUE(painted->findChild<QLabel *>("photoTagBadge")->text().endsWith(" 3"));
    EXPECT_FALSE(fx.get<PhotoTile>("photoTile_" + old)->findChild<QLabel *>("photoTagBadge")->isVisibleTo(painted));
    // The link arrives after the tile does, so the tap waits for it.
    ASSERT_TRUE(waitUntil([&] { return painted->url().has_value(); }));

    // A tap opens the photo with its caption.
    QTest::mouseClick(painted, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return fx.inModal<QLabel>("photoDetailCaption") != nullptr; }));
    EXPECT_EQ(fx.inModal<QLabel>("photoDetailCaption")->text(), "Painting");
    QTest::mouseClick(fx.inModal("photoDetailClose"), Qt::LeftButton);
    // The old modal has to be gone first, or the next wait for a modal would be met by this one.
    ASSERT_TRUE(waitUntil([&] { return fx.top() == nullptr; }));

    // A long press asks first; "Cancel" keeps everything.
    QTest::mousePress(painted, Qt::LeftButton);
    // The button stays down until the question appears, because the long press acts while it is
    // held; the release afterwards just ends the press.
    ASSERT_TRUE(waitUntil([&] { return fx.top() != nullptr; }));
    QTest::mouseRelease(painted, Qt::LeftButton);
    ASSERT_TRUE(fx.clickInModal("Cancel"));
    ASSERT_TRUE(waitUntil([&] { return fx.top() == nullptr; }));
    // Asked of the server, as the tiles alone would not show that a row had gone.
    EXPECT_EQ(storedPhotos(fx.school.schoolId).size(), 3);

    // The address is kept to show after the reload that the tile was reused and not built anew.
    PhotoTile *kept = fx.get<PhotoTile>("photoTile_" + now);
    QTest::mousePress(painted, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return fx.top() != nullptr; }));
    QTest::mouseRelease(painted, Qt::LeftButton);
    ASSERT_TRUE(fx.clickInModal("Delete"));
    ASSERT_TRUE(waitUntil([&] { return fx.screen->tiles().size() == 2; }));
    EXPECT_EQ(fx.tileIds(), (QStringList{std::min(old, now), std::max(old, now)}));
    EXPECT_EQ(fx.get<PhotoTile>("photoTile_" + now), kept) << "a listed photo keeps its tile";
    // Deleting the photo must also remove its three tag rows.
    EXPECT_TRUE(serviceSelect("photo_child_tags?photo_id=eq." + yesterday).isEmpty());
    // Yesterday held just the deleted photo, so its header goes as well.
    EXPECT_EQ(fx.screen->dayHeaders(), (QStringList{"TODAY", "WEDNESDAY, 7 JANUARY"}));
}

TEST(PhotoGallery, TeacherSeesTheClassPhotosAndCannotDelete)
{
    GalleryFixture fx;
    const TestUser teacher = signUpUser(QStringLiteral("gallery-teacher"));
    grantRole(teacher, fx.school.schoolId, QStringLiteral("teacher"), fx.school.classId);
    const QDate today = QDate::currentDate();
    // Three photos for three cases: a child of the teacher's class, a child of the other class,
    // and no tag. The teacher sees the first alone.
    const QString ours = fx.addPhoto({fx.ann}, at(today));
    fx.addPhoto({fx.mia}, at(today));
    fx.addPhoto({}, at(today));
    fx.open(teacher);
    ASSERT_TRUE(waitUntil([&] { return fx.screen->tiles().size() == 1; }));
    EXPECT_EQ(fx.tileIds(), QStringList{ours});
    PhotoTile *tile = fx.screen->tiles().first();
    // The long press is the way to the delete question, so a tile without it offers none.
    EXPECT_FALSE(tile->hasLongPress());
}

TEST(PhotoGallery, NoPhotosSaysSo)
{
    GalleryFixture fx;
    fx.open(fx.school.staff);
    // The empty text is awaited, since the screen appears before its photos have been asked for
    // and answered.
    ASSERT_TRUE(waitUntil([&] { return fx.shown("emptyStateTitle") == "No photos yet"; }));
}

} // namespace
