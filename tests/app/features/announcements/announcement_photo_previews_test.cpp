// Photo previews of announcements against the stand-in's "photos" function:
// the tile's first four, "+N", nothing when none resolves, and a detail closed
// while its photos still resolve.
#include "app/features/announcements/announcement_photos.h"
#include "app/features/announcements/announcement_tile.h"
#include "app/features/announcements/dismissible_announcement_tile.h"
#include "app/features/announcements/tile_photo_preview.h"
#include "app/features/photos/photo_providers.h"
#include "tests/app/features/announcements/announcements_screen_fixture.h"
#include "tests/app/support/rewriting_transport.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Checks how announcement photos load in the list tile's preview and in the opened detail.
// uploadPhotos stores small generated images from a scope of its own and returns their ids, which
// the tests put into an announcement for the widgets to resolve into links. One test deletes photo
// rows so that ids no longer resolve; the other counts the link requests in its transport while
// the detail is closed early.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Photos made through the "photos" function as the signed-in staff member.
QStringList uploadPhotos(AppTestScope &scope, const StaffSchool &school, int count)
{
    // This replaces whoever is signed in to the scope, so the tests pass a separate one.
    signIn(scope, school.staff);
    auto photos = scope.container().read(photoRepositoryProvider);
    QStringList ids;
    for (int i = 0; i < count; ++i) {
        const std::optional<QString> id = runTask(
            photos->uploadPhotoBytes(pngBytes(), std::nullopt, {}, std::nullopt, "png", false, school.schoolId));
        EXPECT_TRUE(id.has_value());
        // A failed upload keeps its place as an empty id, so the list has count entries and
        // callers can index it.
        ids << id.value_or(QString());
    }
    return ids;
}

} // namespace

TEST(AnnouncementPhotoPreviews, TheTileShowsTheFirstFourThatResolveAndCountsAllIds)
{
    struct Case {
        const char *what;
        int deletedRows; // the first n photo rows removed before the list opens
        int thumbnails;
        QString more;
    };
    // Seven ids and four thumbnails leave 7 - 4 = 3, hence "+3". With the first four rows gone
    // nothing is shown although three ids would still resolve, because the preview does not look
    // past the first four.
    const Case cases[] = {{"all seven resolve", 0, 4, "+3"}, {"the first four rows are gone", 4, 0, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AnnouncementsFixture f(QStringLiteral("teacher"));
        AppTestScope uploader;
        const QStringList ids = uploadPhotos(uploader, f.school, 7);
        for (int i = 0; i < c.deletedRows; ++i)
            serviceRequest("DELETE", QStringLiteral("/rest/v1/photos?id=eq.") + ids.at(i));
        AnnouncementRow row;
        row.photoIds = ids;
        addAnnouncement(f.school, row);
        f.open();
        AnnouncementTile *tile = f.screen()->activeTiles().first()->tile();
        TilePhotoPreview *preview = tile->photoPreview();
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(waitUntil([&] { return preview->isLoaded(); }));
        f.settle();
        EXPECT_EQ(preview->links().size(), c.thumbnails);
        EXPECT_EQ(preview->isVisibleTo(tile), c.thumbnails > 0);
        // A missing box counts as the empty text, which is what the second case expects.
        EXPECT_EQ(preview->moreBox() ? preview->moreBox()->text() : QString(), c.more);
        EXPECT_EQ(tile->findChild<QLabel *>("announcementPhotoCount")->text(), "7") << "the footer counts every id";
    }
}

TEST(AnnouncementPhotoPreviews, ADetailClosedEarlyStillResolvesEveryIdAndDrawsNothing)
{
    auto transport = std::make_shared<RewritingTransport>();
    int linkRequests = 0;
    // Counts requests for a link and leaves the response as it is. The uploads go through another
    // scope and do not pass here.
    transport->rewrite = [&](const platform::backend::HttpRequest &request, platform::backend::HttpResponse &) {
        if (request.url.path().endsWith("/functions/v1/photos") && request.body.contains("\"action\":\"url\""))
            ++linkRequests;
    };
    AppTestScope::Options options;
    options.transport = transport;
    AnnouncementsFixture f(QStringLiteral("admin"), false, options);
    AppTestScope uploader;
    const QStringList ids = uploadPhotos(uploader, f.school, 5);
    f.open();

    Announcement::Fields fields;
    fields.id = QStringLiteral("with-photos");
    fields.title = QStringLiteral("Photos");
    fields.body = QStringLiteral("Body");
    fields.createdAt = QDateTime::currentDateTime();
    fields.photoKeys = ids;
    // Set back after the list has opened, so that only the detail's requests are counted.
    linkRequests = 0;
    f.screen()->openDetail(Announcement(fields), false);
    ASSERT_TRUE(waitUntil([&] { return f.inModal<AnnouncementPhotos>("announcementPhotos") != nullptr; }));
    // A QPointer becomes null when the widget is destroyed, so the test can see the view go
    // without touching a dead pointer.
    QPointer<AnnouncementPhotos> photos = f.inModal<AnnouncementPhotos>("announcementPhotos");
    // If loading had already ended, closing now would not be early and the test would show
    // nothing.
    EXPECT_TRUE(photos->isLoading());
    f.app->host()->dismissAllModals();
    EXPECT_TRUE(waitUntil([&] { return photos.isNull(); }));
    // The remaining ids are still resolved, one after another, after the view went.
    EXPECT_TRUE(waitUntil([&] { return linkRequests == ids.size(); }));
    // The wait above ends at the fifth request and would miss a sixth, so the count is checked
    // again once things are quiet.
    f.settle();
    EXPECT_EQ(linkRequests, ids.size());

    // Opened again and left open: every photo in order.
    f.screen()->openDetail(Announcement(fields), false);
    ASSERT_TRUE(waitUntil([&] { return f.inModal<AnnouncementPhotos>("announcementPhotos") != nullptr; }));
    photos = f.inModal<AnnouncementPhotos>("announcementPhotos");
    ASSERT_TRUE(waitUntil([&] { return !photos->isLoading(); }));
    QStringList resolved;
    for (const auto &[id, link] : photos->links())
        resolved << id;
    EXPECT_EQ(resolved, ids);
    f.app->host()->dismissAllModals();
}
