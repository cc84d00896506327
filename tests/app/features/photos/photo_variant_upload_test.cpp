// Per-child copies against the stand-in: one stored photo per boxed child,
// tagged with that child alone, checked on the stored pixels.
#include "app/features/photos/photo_providers.h"
#include "app/features/photos/photo_variant_upload.h"
#include "platform/image/image_codec.h"
#include "tests/app/features/photos/photo_test_support.h"
#include "tests/app/support/staff_school.h"
#include "tests/platform/image/photo_samples.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Index i here is the face of kids.ids[i]. The squares lie inside a 400 × 300 picture with wide
// gaps between them, so blurring one need not soften another.
const QList<QRect> kFaces{{40, 40, 60, 60}, {170, 60, 60, 60}, {300, 150, 60, 60}};

FaceBox boxOf(const QRect &face, int width, int height)
{
    // QRect::right() and bottom() name the last pixel inside, hence the + 1 to reach the far edge.
    // The first face in a 400 × 300 picture gives left 40 / 400 = 0.1 and right (99 + 1) / 400 =
    // 0.25. The casts to double prevent integer division, which would turn these fractions into 0.
    return {double(face.left()) / width, double(face.top()) / height, double(face.right() + 1) / width,
            double(face.bottom() + 1) / height};
}

// A fresh school with three children in one class. school is declared before ids and initialised
// before the constructor body, which needs its ids to add the children. ids keeps the order Ann,
// Ben, Cleo, and the tests rely on that order to pair children with faces.
struct ThreeChildren {
    StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    QStringList ids;
    ThreeChildren()
    {
        for (const char *name : {"Ann", "Ben", "Cleo"})
            ids << addChild(school.schoolId, school.classId, std::nullopt, QString::fromLatin1(name), "2020-01-01");
    }
};

TEST(PhotoVariantUpload, EachBoxedChildGetsACopyWithTheOthersBlurred)
{
    ThreeChildren kids;
    AppTestScope scope;
    signIn(scope, kids.school.staff);
    auto repo = scope.container().read(photoRepositoryProvider);
    QTemporaryDir dir;
    const QImage picture = photoWithFaces(400, 300, kFaces);
    const QString file = writeFile(dir, "group.jpg", samples::photoJpeg(picture));
    VariantUpload upload{{}, QStringLiteral("Painting"), kids.school.classId, kids.school.schoolId, kids.ids};
    for (int i = 0; i < 3; ++i)
        upload.boxes.set(kids.ids[i], boxOf(kFaces[i], 400, 300));

    LogCapture log;
    EXPECT_TRUE(runTask(uploadWithVariants(upload, file, repo)));
    EXPECT_TRUE(log.linesStartingWith("Variant upload error").isEmpty());

    const QList<QJsonObject> rows = storedPhotos(kids.school.schoolId);
    ASSERT_EQ(rows.size(), 3);
    QStringList owners;
    for (const QJsonObject &row : rows) {
        const QStringList tags = taggedIds(row);
        // Exactly one tag identifies whose copy this is, and the assertion also guards the tags[0]
        // below.
        ASSERT_EQ(tags.size(), 1);
        owners << tags[0];
        EXPECT_EQ(row.value("caption"), "Painting");
        EXPECT_EQ(row.value("is_class_photo"), false);
        EXPECT_TRUE(row.value("r2_key").toString().endsWith(".jpg")) << row.value("r2_key").toString().toStdString();
        const QByteArray bytes = storedFile(*repo, row);
        // The whole list is compared, so any further segment fails. EXIF and XMP would both appear
        // as 0xE1.
        EXPECT_EQ(samples::segmentMarkers(bytes), (QList<int>{0xE0, 0xE2})) << "no EXIF, no XMP: the ICC profile alone";
        const auto stored = platform::image::decodeImage(bytes);
        ASSERT_TRUE(stored);
        // The face rectangles are in source pixels, so they fit the stored copy only while its
        // size is unchanged.
        ASSERT_EQ(stored->image.size(), QSize(400, 300));
        // The owner comes from the tag, not from the row's position, so the order of the stored
        // rows doesn't matter.
        const auto own = kids.ids.indexOf(tags[0]);
        for (int i = 0; i < 3; ++i) {
            // Only the middle 40 × 40 pixels of each face are measured, for the first one from
            // (50, 50), so the border between blurred and sharp areas doesn't affect the value.
            const double s = sharpness(stored->image, kFaces[i].adjusted(10, 10, -10, -10));
            if (i == own)
                EXPECT_GT(s, 80) << "own face " << i;
            else
                EXPECT_LT(s, 30) << "face " << i << " in the copy of " << own;
        }
    }
    std::sort(owners.begin(), owners.end());
    QStringList expected = kids.ids;
    std::sort(expected.begin(), expected.end());
    // Comparing sorted lists also catches a child who got two copies while another got none.
    EXPECT_EQ(owners, expected);
}

TEST(PhotoVariantUpload, ARefusedCopyFailsTheFileButTheOthersAreSent)
{
    ThreeChildren kids;
    const StaffSchool elsewhere = freshStaffSchool(QStringLiteral("admin"));
    const QString stranger = addChild(elsewhere.schoolId, elsewhere.classId, std::nullopt, "Zed", "2020-01-01");
    AppTestScope scope;
    signIn(scope, kids.school.staff);
    auto repo = scope.container().read(photoRepositoryProvider);
    QTemporaryDir dir;
    const QString file = writeFile(dir, "group.jpg", samples::photoJpeg(photoWithFaces(400, 300, kFaces)));
    // All three tagged children get a box, so a missing box can't be the reason for the failure.
    VariantUpload upload{{}, std::nullopt, std::nullopt, kids.school.schoolId, {kids.ids[0], stranger, kids.ids[2]}};
    upload.boxes.set(kids.ids[0], boxOf(kFaces[0], 400, 300));
    upload.boxes.set(stranger, boxOf(kFaces[1], 400, 300)); // refused: not of this school
    upload.boxes.set(kids.ids[2], boxOf(kFaces[2], 400, 300));

    // False doesn't mean that nothing was stored: two copies exist after this call.
    EXPECT_FALSE(runTask(uploadWithVariants(upload, file, repo)));
    const QList<QJsonObject> rows = storedPhotos(kids.school.schoolId);
    ASSERT_EQ(rows.size(), 2);
    // value(0) yields an empty string for a row without tags, so the comparison below fails
    // instead of indexing out of range.
    QStringList owners{taggedIds(rows[0]).value(0), taggedIds(rows[1]).value(0)};
    std::sort(owners.begin(), owners.end());
    QStringList expected{kids.ids[0], kids.ids[2]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(owners, expected);
}

TEST(PhotoVariantUpload, UndecodableSendsNothingSilentlyAndUnreadableIsLogged)
{
    ThreeChildren kids;
    AppTestScope scope;
    signIn(scope, kids.school.staff);
    auto repo = scope.container().read(photoRepositoryProvider);
    QTemporaryDir dir;
    // Both tagged children are boxed, which leaves the file itself as the cause of each failure.
    VariantUpload upload{{}, std::nullopt, std::nullopt, kids.school.schoolId, {kids.ids[0], kids.ids[1]}};
    upload.boxes.set(kids.ids[0], {0.1, 0.1, 0.3, 0.3});
    upload.boxes.set(kids.ids[1], {0.5, 0.5, 0.7, 0.7});

    LogCapture log;
    EXPECT_FALSE(runTask(uploadWithVariants(upload, writeFile(dir, "notes.jpg", "no picture here"), repo)));
    // Checked before the second upload, so the single line counted below must come from the
    // missing file.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(runTask(uploadWithVariants(upload, dir.filePath("missing.jpg"), repo)));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Variant upload error: ")) << log.lines()[0].toStdString();
    EXPECT_TRUE(storedPhotos(kids.school.schoolId).isEmpty());
}

// Cleo is tagged but has no box: Ann's or Ben's copy would show her face
// unblurred, so no copy of the photo is made at all.
TEST(PhotoVariantUpload, NoCopyWhileAnotherTaggedChildHasNoBox)
{
    ThreeChildren kids;
    AppTestScope scope;
    signIn(scope, kids.school.staff);
    auto repo = scope.container().read(photoRepositoryProvider);
    QTemporaryDir dir;
    const QString file = writeFile(dir, "group.jpg", samples::photoJpeg(photoWithFaces(400, 300, kFaces)));
    VariantUpload upload{{}, std::nullopt, std::nullopt, kids.school.schoolId, kids.ids};
    upload.boxes.set(kids.ids[0], boxOf(kFaces[0], 400, 300));
    upload.boxes.set(kids.ids[1], boxOf(kFaces[1], 400, 300));

    EXPECT_FALSE(runTask(uploadWithVariants(upload, file, repo)));
    // Cleo's own copy would hide both other faces, but without a box she gets none either.
    EXPECT_TRUE(storedPhotos(kids.school.schoolId).isEmpty());
}

} // namespace
