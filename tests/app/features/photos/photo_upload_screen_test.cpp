// The upload screen against the stand-in: auto-tagging, the tagging sheet, the
// button's texts, and what is sent in each case of tags and editor answers.
#include "app/features/children/children_providers.h"
#include "app/features/photos/bounding_box_editor.h"
#include "app/features/photos/face_box_canvas.h"
#include "app/features/photos/photo_gallery_screen.h"
#include "app/features/photos/photo_providers.h"
#include "app/features/photos/photo_tile.h"
#include "app/features/photos/photo_upload_screen.h"
#include "app/features/photos/tag_children_sheet.h"
#include "platform/image/image_codec.h"
#include "platform/ui/image_picker.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/network_image_view.h"
#include "platform/ui/search_field.h"
#include "platform/ui/switch_row.h"
#include "tests/app/features/photos/photo_screen_fixture.h"
#include "tests/app/features/photos/photo_test_support.h"
#include "tests/platform/image/photo_samples.h"

#include <QCheckBox>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTransform>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::ui::ImagePicker;

namespace {

// Goes through a service request, not through the screens, so it needs no signed-in user.
void giveConsent(const QString &childId)
{
    serviceRequest("PATCH", "/rest/v1/children?id=eq." + childId, R"({"photo_consent":true})",
                   {{"Content-Type", "application/json"}});
}

// The file dialog answers with the files set last.
class FakePicker : public ImagePicker {
public:
    QStringList files;
    QCoro::Task<QStringList> pickMultiImage(QWidget *, platform::ui::ImagePickOptions) override
    {
        // Nothing is awaited, so the answer is the list as it stands at the click, and a test may
        // set other files afterwards.
        QStringList chosen = files;
        co_return chosen;
    }
};

// The upload screen inside the application, with two classes and a picker that opens no dialog.
// The children are created from the school and class ids, so those members must stay declared
// first.
struct UploadFixture : PhotoScreenFixture {
    StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    QString otherClass = createClass(school.schoolId);
    // Named so the visible list (first names descending) reads Zoe, Mia, Ben, Ann.
    QString ann = addChild(school.schoolId, school.classId, std::nullopt, "Ann", "2020-01-01");
    QString ben = addChild(school.schoolId, school.classId, std::nullopt, "Ben", "2020-01-01");
    QString mia = addChild(school.schoolId, otherClass, std::nullopt, "Mia", "2020-01-01");
    QString zoe = addChild(school.schoolId, school.classId, std::nullopt, "Zoe", "2020-01-01");
    QTemporaryDir dir;
    // Empty while the screen is open; once it has closed, the inner optional holds its answer, if
    // it gave one.
    std::optional<std::optional<QVariant>> result;
    PhotoUploadScreen *screen = nullptr;
    // Shared with the screen, so a test can change the files after handing the picker over.
    std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();

    UploadFixture()
    {
        // Consent is stored before signing in, so the application's first load of the children
        // already carries it.
        giveConsent(ann);
        giveConsent(ben);
        giveConsent(mia); // Zoe has no consent
        signInAs(school.staff);
    }
    QString photo(const QString &name, int width = 240, int height = 180)
    {
        return writeFile(dir, name, samples::photoJpeg(samples::photoLikeImage(width, height)));
    }
    // The location may carry a classId, which narrows whom the class photo switch tags and is
    // stored with the photos.
    void open(const QString &location = QStringLiteral("/photos/upload"))
    {
        // As the coroutine goes on after this lambda object is gone, it takes its data as
        // parameters and captures nothing.
        [](UploadFixture *self, QString target) -> QCoro::Task<void> {
            auto pushing = self->router->pushForResult(target);
            self->result = co_await std::move(pushing);
        }(this, location);
        ASSERT_TRUE(waitUntil([&] { return (screen = find<PhotoUploadScreen>("photoUploadScreen")) != nullptr; }));
        // The screen builds first and gets the fake afterwards, so this has to happen before any
        // click on the gallery button.
        screen->setImagePicker(picker);
        // The class photo switch tags from this list, so the tests must not start while it is
        // missing or being refreshed.
        ASSERT_TRUE(waitUntil([&] {
            const auto children = scope.container().read(visibleChildrenProvider);
            return children.hasValue() && !children.isLoading();
        }));
    }
    // Waits for the list to grow by the number of files given, so it suits just those files the
    // screen accepts.
    void pick(const QStringList &files)
    {
        picker->files = files;
        const qsizetype before = screen->pickedFiles().size();
        click("photoGalleryButton");
        ASSERT_TRUE(waitUntil([&] { return screen->pickedFiles().size() == before + files.size(); }));
    }
    QString buttonText() const { return get<QPushButton>("photoUploadButton")->text(); }
    bool closedWithTrue()
    {
        // Checked in this order because each step makes the next one legal: the screen has closed,
        // it gave an answer, the answer is true.
        return waitUntil([&] { return result.has_value(); }) && result->has_value() && (*result)->toBool();
    }
    // Met by any decoded editor, so it cannot tell a second editor from a first that is still
    // there. Gives null if none appeared.
    BoundingBoxEditor *waitForEditor()
    {
        BoundingBoxEditor *editor = nullptr;
        waitUntil([&] {
            editor = find<BoundingBoxEditor>("boundingBoxEditor");
            return editor && editor->isDecoded();
        });
        return editor;
    }
    // Takes the rectangle in the area's own coordinates and drags from its top left to its bottom
    // right corner.
    void box(BoundingBoxEditor *editor, QRectF inArea)
    {
        auto *canvas = editor->canvas();
        const QPointF origin = canvas->area().topLeft();
        drag(canvas, (origin + inArea.topLeft()).toPoint(), (origin + inArea.bottomRight()).toPoint());
    }
};

TEST(PhotoUploadScreen, ClassPhotoTagsConsentingChildrenAndTheSheetSelects)
{
    UploadFixture fx;
    fx.open(QStringLiteral("/photos/upload?classId=") + fx.school.classId);
    EXPECT_EQ(fx.buttonText(), "Upload 0 Photos");
    EXPECT_FALSE(fx.get<QPushButton>("photoUploadButton")->isEnabled());
    fx.pick({fx.photo("a.jpg")});
    EXPECT_EQ(fx.buttonText(), "Upload 1 Photo");
    EXPECT_EQ(fx.shown("photoSelectedCount"), "1 photo selected");
    // A second pick adds to the first and replaces nothing.
    fx.pick({fx.photo("b.jpg"), fx.photo("c.jpg")});
    EXPECT_EQ(fx.shown("photoSelectedCount"), "3 photos selected");
    // The strip's remove mark takes a file out.
    fx.click("thumbnailRemove_1");
    // Index 1 is "b.jpg", which leaves "a.jpg" and "c.jpg".
    EXPECT_EQ(fx.screen->pickedFiles().size(), 2);

    // The class's consenting children, in the visible list's order: Ben, Ann (not Mia, not Zoe).
    QTest::mouseClick(fx.get<platform::ui::SwitchRow>("classPhotoSwitch"), Qt::LeftButton);
    EXPECT_TRUE(fx.screen->isClassPhoto());
    // Ben comes before Ann because the list runs by descending first name.
    EXPECT_EQ(fx.screen->taggedIds(), (QStringList{fx.ben, fx.ann}));
    EXPECT_EQ(fx.get<QPushButton>("tagChildrenButton")->text(), "Add More Children");
    // Turning it off untags nobody; a chip's mark untags one.
    QTest::mouseClick(fx.get<platform::ui::SwitchRow>("classPhotoSwitch"), Qt::LeftButton);
    EXPECT_EQ(fx.screen->taggedIds().size(), 2);
    fx.click("taggedChip_" + fx.ben);
    EXPECT_EQ(fx.screen->taggedIds(), QStringList{fx.ann});

    // The sheet offers consenting children only, searches in any case, selects the listed.
    fx.click("tagChildrenButton");
    ASSERT_TRUE(waitUntil([&] { return fx.inModal<TagChildrenSheet>("tagChildrenSheet") != nullptr; }));
    auto *sheet = fx.inModal<TagChildrenSheet>("tagChildrenSheet");
    // Ann, Ben and Mia: the sheet reaches beyond the class of the location, but not to Zoe, who
    // has no consent.
    EXPECT_EQ(sheet->listed().size(), 3);
    EXPECT_EQ(fx.inModal<QLabel>("tagSheetCount")->text(), "1 selected");
    QTest::keyClicks(sheet->search(), "MI");
    ASSERT_EQ(sheet->listed().size(), 1);
    EXPECT_EQ(sheet->listed()[0].id(), fx.mia);
    fx.clickInModal("Select all visible");
    // Selecting the visible adds to the selection: Ann is hidden by the search and stays in it.
    EXPECT_EQ(sheet->selected(), (QStringList{fx.ann, fx.mia}));
    fx.clickInModal("Clear all");
    EXPECT_TRUE(sheet->selected().isEmpty()) << "hidden children are cleared too";
    // Ben does not match "MI", so the search is emptied to bring his check box back.
    sheet->search()->clear();
    QTest::mouseClick(fx.inModal<QCheckBox>("tagCheck_" + fx.ben), Qt::LeftButton);
    ASSERT_TRUE(fx.clickInModal("Done (1 tagged)"));
    // The sheet's selection replaces the screen's tags: Ann was tagged before it opened and no
    // longer is.
    EXPECT_TRUE(waitUntil([&] { return fx.screen->taggedIds() == QStringList{fx.ben}; }));
    EXPECT_EQ(fx.get<QPushButton>("tagChildrenButton")->text(), "Add More Children");
}

TEST(PhotoUploadScreen, OneTagUploadsEachFileAsPickedAndReportsFailures)
{
    UploadFixture fx;
    fx.open(QStringLiteral("/photos/upload?classId=") + fx.school.classId);
    // A file that is no picture is named and not added; a BMP, which the
    // photos service refuses, goes out as JPEG.
    fx.picker->files = {writeFile(fx.dir, "notes.png", "not a picture")};
    // Clicked directly, since pick() would wait for the list to grow and a refused file adds
    // nothing.
    fx.click("photoGalleryButton");
    ASSERT_TRUE(fx.waitForMessage("Could not read: notes.png"));
    EXPECT_TRUE(fx.screen->pickedFiles().isEmpty());
    QImage bmp = samples::photoLikeImage(90, 60);
    ASSERT_TRUE(bmp.save(fx.dir.filePath("two.bmp")));
    // Three spellings to bring together: the BMP and the upper-case ending must both be stored
    // under a key that ends in ".jpg".
    fx.pick({fx.photo("one.jpg"), fx.dir.filePath("two.bmp"), fx.photo("three.JPG")});
    // The first copy goes missing before the upload: that one fails.
    ASSERT_TRUE(QFile::remove(fx.screen->pickedFiles()[0]));
    fx.screen->findChild<QPlainTextEdit *>("photoCaption")->setPlainText("   ");
    fx.click("tagChildrenButton");
    ASSERT_TRUE(waitUntil([&] { return fx.inModal<QCheckBox>("tagCheck_" + fx.ann) != nullptr; }));
    QTest::mouseClick(fx.inModal<QCheckBox>("tagCheck_" + fx.ann), Qt::LeftButton);
    ASSERT_TRUE(fx.clickInModal("Done (1 tagged)"));
    ASSERT_TRUE(waitUntil([&] { return fx.screen->taggedIds() == QStringList{fx.ann}; }));
    fx.click("photoUploadButton");
    // One tag opens no editor, and the screen closes with true although one of the three files
    // failed.
    ASSERT_TRUE(fx.closedWithTrue());
    EXPECT_TRUE(fx.waitForMessage("2 photos uploaded (1 failed)"));

    const QList<QJsonObject> rows = storedPhotos(fx.school.schoolId);
    ASSERT_EQ(rows.size(), 2);
    for (const QJsonObject &row : rows) {
        EXPECT_EQ(taggedIds(row), QStringList{fx.ann});
        // The class comes from the classId in the location, not from the tagged child.
        EXPECT_EQ(row.value("class_id"), fx.school.classId);
        EXPECT_TRUE(row.value("caption").isNull()) << "a blank caption is sent as none";
        EXPECT_EQ(row.value("is_class_photo"), false);
        EXPECT_TRUE(row.value("r2_key").toString().endsWith(".jpg"));
    }
}

TEST(PhotoUploadScreen, AllFailedSaysSoOnPink)
{
    UploadFixture fx;
    fx.open();
    fx.pick({fx.photo("gone.jpg")});
    ASSERT_TRUE(QFile::remove(fx.screen->pickedFiles()[0]));
    fx.click("photoUploadButton");
    // Closing with true does not mean that something was stored; the outcome is told by the
    // message alone.
    ASSERT_TRUE(fx.closedWithTrue());
    ASSERT_TRUE(fx.waitForMessage("Upload failed"));
    EXPECT_EQ(fx.app->host()->currentMessage()->background(), QColor(0xE7, 0x9A, 0x9A));
}

TEST(PhotoUploadScreen, TwoTagsOpenTheEditorForEveryPhotoBeforeAnyUpload)
{
    UploadFixture fx;
    fx.open();
    // In pixels of the 240 × 180 picture; used to draw the faces, to place the boxes and to
    // measure the stored copies.
    const QList<QRect> faces{{20, 20, 60, 60}, {150, 90, 60, 60}};
    fx.pick({writeFile(fx.dir, "p1.jpg", samples::photoJpeg(photoWithFaces(240, 180, faces))),
             writeFile(fx.dir, "p2.jpg", samples::photoJpeg(photoWithFaces(240, 180, faces)))});
    QTest::mouseClick(fx.get<platform::ui::SwitchRow>("classPhotoSwitch"), Qt::LeftButton);
    // Without a classId the switch tags the consenting children of both classes.
    ASSERT_EQ(fx.screen->taggedIds(), (QStringList{fx.mia, fx.ben, fx.ann}));
    fx.click("taggedChip_" + fx.mia);

    // Closing the first editor sends nothing and leaves the screen as it was.
    fx.click("photoUploadButton");
    BoundingBoxEditor *editor = fx.waitForEditor();
    ASSERT_NE(editor, nullptr);
    fx.click("faceEditorClose");
    // The closed editor must be gone before the next upload, or waitForEditor() could return it
    // again.
    ASSERT_TRUE(waitUntil([&] { return fx.find<BoundingBoxEditor>("boundingBoxEditor") == nullptr; }));
    // The upload screen itself is still open; it was the editor that closed.
    EXPECT_FALSE(fx.result.has_value());
    EXPECT_EQ(fx.screen->pickedFiles().size(), 2);
    EXPECT_EQ(fx.screen->taggedIds().size(), 2);
    EXPECT_TRUE(storedPhotos(fx.school.schoolId).isEmpty());

    // Boxes on the first photo, a confirmed skip on the second.
    fx.click("photoUploadButton");
    editor = fx.waitForEditor();
    ASSERT_NE(editor, nullptr);
    const QSizeF area = editor->canvas()->area().size();
    const auto scaled = [&](const QRect &face) {
        // From picture pixels to pixels of the area shown. With an area of 480 × 360, the second
        // face at (150, 90) becomes (300, 180) and its side 60 becomes 120.
        return QRectF(face.x() * area.width() / 240, face.y() * area.height() / 180, face.width() * area.width() / 240,
                      face.height() * area.height() / 180);
    };
    fx.box(editor, scaled(faces[0])); // Ben, first in the list
    fx.box(editor, scaled(faces[1])); // Ann
    fx.click("faceEditorProcess");
    ASSERT_TRUE(waitUntil([&] {
        auto *next = fx.find<BoundingBoxEditor>("boundingBoxEditor");
        // The first editor may still be found for a moment, so a different and decoded one is
        // awaited.
        return next && next != editor && next->isDecoded();
    }));
    EXPECT_TRUE(storedPhotos(fx.school.schoolId).isEmpty()) << "nothing goes out before the last editor";
    fx.click("faceEditorSkip");
    ASSERT_TRUE(fx.clickInModal("Skip anyway"));
    ASSERT_TRUE(fx.closedWithTrue());
    EXPECT_TRUE(fx.waitForMessage("2 photos uploaded"));

    const QList<QJsonObject> rows = storedPhotos(fx.school.schoolId);
    ASSERT_EQ(rows.size(), 3) << "two copies of the first photo, the second once";
    int copies = 0, whole = 0;
    for (const QJsonObject &row : rows) {
        QStringList tags = taggedIds(row);
        std::sort(tags.begin(), tags.end());
        // A single tag marks a copy made for one child; the skipped photo keeps both tags in one
        // row and counts as a class photo.
        if (tags.size() == 1) {
            ++copies;
            EXPECT_EQ(row.value("is_class_photo"), false);
            const auto stored = platform::image::decodeImage(
                storedFile(*fx.scope.container().read(photoRepositoryProvider), row));
            ASSERT_TRUE(stored);
            const bool isBen = tags[0] == fx.ben;
            // The child's own face stays sharp and the other is blurred. Twelve pixels are cut
            // from each side, leaving 36 × 36 of the 60, so that rounded box edges do not count.
            // An untouched checkerboard measures about 127, far above the limit of 60.
            EXPECT_GT(sharpness(stored->image, faces[isBen ? 0 : 1].adjusted(12, 12, -12, -12)), 60);
            EXPECT_LT(sharpness(stored->image, faces[isBen ? 1 : 0].adjusted(12, 12, -12, -12)), 30);
        } else {
            ++whole;
            QStringList both{fx.ann, fx.ben};
            std::sort(both.begin(), both.end());
            EXPECT_EQ(tags, both);
            EXPECT_EQ(row.value("is_class_photo"), true);
        }
    }
    // The counts make sure that both branches of the loop were really taken.
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(whole, 1);
}

// A phone photo stored sideways (orientation 6): upright from the picker's
// copy through the editor to each stored copy and its gallery tile, with the
// boxes drawn on the upright faces blurring exactly those faces.
TEST(PhotoUploadScreen, SidewaysPhonePhotoIsUprightFromPickerToGallery)
{
    UploadFixture fx;
    fx.open();
    const QList<QRect> faces{{20, 30, 64, 64}, {90, 150, 64, 64}}; // on the upright 180 × 240 picture
    const QImage upright = photoWithFaces(180, 240, faces);
    const QImage stored = upright.transformed(QTransform().rotate(-90)); // what orientation 6 turns back
    // Confirms that the file really lies on its side: 180 × 240 turned by a quarter is 240 × 180.
    ASSERT_EQ(stored.size(), QSize(240, 180));
    fx.pick({writeFile(fx.dir, "IMG_0001.JPG", samples::photoJpeg(stored, 6))});
    // QImage does not apply an orientation mark when it loads a file, so the upright size shows
    // that the pixels themselves were turned.
    const QImage picked(fx.screen->pickedFiles()[0]);
    EXPECT_EQ(picked.size(), QSize(180, 240)) << "the picker's copy is upright";
    EXPECT_GT(sharpness(picked, faces[0].adjusted(12, 12, -12, -12)), 60);

    QTest::mouseClick(fx.get<platform::ui::SwitchRow>("classPhotoSwitch"), Qt::LeftButton);
    fx.click("taggedChip_" + fx.mia);
    ASSERT_EQ(fx.screen->taggedIds(), (QStringList{fx.ben, fx.ann}));
    fx.click("photoUploadButton");
    BoundingBoxEditor *editor = fx.waitForEditor();
    ASSERT_NE(editor, nullptr);
    const QSizeF area = editor->canvas()->area().size();
    // Upright gives 0.75 and sideways would give about 1.33; the tolerance leaves room for
    // rounding to whole pixels.
    EXPECT_NEAR(area.width() / area.height(), 180.0 / 240.0, 0.02) << "the editor shows it upright";
    const auto scaled = [&](const QRect &face) {
        // The divisors are those of the upright picture, 180 wide and 240 high, since that is what
        // the editor shows.
        return QRectF(face.x() * area.width() / 180, face.y() * area.height() / 240, face.width() * area.width() / 180,
                      face.height() * area.height() / 240);
    };
    fx.box(editor, scaled(faces[0])); // Ben
    fx.box(editor, scaled(faces[1])); // Ann
    fx.click("faceEditorProcess");
    ASSERT_TRUE(fx.closedWithTrue());

    const QList<QJsonObject> rows = storedPhotos(fx.school.schoolId);
    // One photo with two boxed children gives two copies, one for each.
    ASSERT_EQ(rows.size(), 2);
    // Photo id to the index of the face that must stay sharp: 0 for Ben, 1 for Ann. Kept by id
    // because a gallery tile knows its photo's id but not its tags.
    QHash<QString, int> ownFace;
    for (const QJsonObject &row : rows)
        ownFace[row.value("id").toString()] = taggedIds(row).value(0) == fx.ben ? 0 : 1;
    // Used for stored files and gallery tiles alike, so the trace names which of them failed. The
    // size is checked first, because the face rectangles fit nothing but the upright picture; 1 -
    // own is the other face.
    const auto check = [&](const QImage &image, int own, const char *where) {
        SCOPED_TRACE(where);
        ASSERT_EQ(image.size(), QSize(180, 240));
        EXPECT_GT(sharpness(image, faces[own].adjusted(12, 12, -12, -12)), 60);
        EXPECT_LT(sharpness(image, faces[1 - own].adjusted(12, 12, -12, -12)), 30);
    };
    for (const QJsonObject &row : rows) {
        const QByteArray file = storedFile(*fx.scope.container().read(photoRepositoryProvider), row);
        // Exif data, the orientation included, sits in a JPEG segment with the marker 0xE1. With
        // the pixels already upright, a mark left behind would make a viewer turn them once more.
        EXPECT_EQ(samples::segmentMarkers(file).count(0xE1), 0) << "no orientation left to apply";
        check(QImage::fromData(file), ownFace[row.value("id").toString()], "stored copy");
    }

    fx.router->go("/gallery");
    PhotoGalleryScreen *gallery = nullptr;
    // Both tiles must be listed, or the loop below would check fewer pictures than were stored.
    ASSERT_TRUE(waitUntil([&] {
        gallery = fx.find<PhotoGalleryScreen>("photoGalleryScreen");
        return gallery && gallery->tiles().size() == 2;
    }));
    for (PhotoTile *tile : gallery->tiles()) {
        auto *view = tile->findChild<platform::ui::NetworkImageView *>();
        ASSERT_NE(view, nullptr);
        // A tile exists before its picture has been fetched, so the image is read once the view
        // reports it as loaded.
        ASSERT_TRUE(waitUntil([&] { return view->state() == platform::ui::NetworkImageView::State::Loaded; }));
        check(view->image(), ownFace[tile->photoId()], "gallery tile");
    }
}

} // namespace
