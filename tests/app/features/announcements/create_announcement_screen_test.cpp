// The create form: validation on Send, the audience sent, photos picked and
// uploaded one after another, and a refused create.
#include "app/features/announcements/create_announcement_screen.h"
#include "platform/ui/image_picker.h"
#include "platform/ui/switch_row.h"
#include "platform/ui/thumbnail_strip.h"
#include "tests/app/features/announcements/announcements_screen_fixture.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/support/log_capture.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Answers the file dialog with fixed files; the camera fails as on the desktop.
class FakePicker : public platform::ui::ImagePicker {
public:
    // Read at each call, so a test may fill it any time before it presses the gallery button.
    QStringList files;
    QCoro::Task<QStringList> pickMultiImage(QWidget *, platform::ui::ImagePickOptions) override
    {
        QStringList chosen = files; // co_return moves what it is given
        co_return chosen;
    }
};

// QImage::save picks the format from the file name's suffix, so "second.bmp" really is a BMP. The
// RGB32 image has no transparency.
QString writeImage(const QTemporaryDir &dir, const QString &name)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// Takes over the parent's constructors, so role, class binding and scope options are passed in the
// same way.
struct CreateFixture : AnnouncementsFixture {
    using AnnouncementsFixture::AnnouncementsFixture;

    CreateAnnouncementScreen *form() const { return find<CreateAnnouncementScreen>("createAnnouncementScreen"); }
    // Goes through the New button as a user would, which means the list has to be open and loaded
    // first.
    void openForm(const QStringList &cleared = {})
    {
        open(cleared);
        click("newAnnouncementButton");
        ASSERT_TRUE(waitUntil([&] { return form() != nullptr && form()->isVisible(); }));
        settle();
    }
    // Types with key events instead of setting the text, so the form sees the same changes as from
    // a user. The message field is emptied first, which allows a second fill.
    void fill(const QString &title, const QString &message)
    {
        type("announcementTitleField", title);
        auto *edit = get<QPlainTextEdit>("announcementMessageField");
        edit->setFocus();
        edit->clear();
        // Line breaks as the Return key (keyClicks takes printable characters only).
        const QStringList lines = message.split(QLatin1Char('\n'));
        // Return goes before each line except the first, so the message "  \n " becomes two
        // spaces, Return and one space.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClicks(edit, lines.at(i));
        }
    }
    // The announcement stored under a title, or an empty object.
    QJsonObject stored(const QString &title)
    {
        // The search is by title across all schools, which is why tests that look up a stored row
        // use uniqueName(). With no match, at(0) gives an undefined value and toObject() turns it
        // into an empty object.
        return serviceSelect(QStringLiteral("announcements?title=eq.") + title).at(0).toObject();
    }
    bool formClosed()
    {
        // A form that is hidden but not yet destroyed counts as closed too.
        return waitUntil([&] { return form() == nullptr || !form()->isVisible(); });
    }
};

} // namespace

// Each case fills the form, checks that no error shows yet, presses Send and compares the three
// error texts with what was left out.
TEST(CreateAnnouncementScreen, ValidatesOnSendOnly)
{
    struct Case {
        const char *what;
        QString title;
        QString message;
        bool chooseSchoolWideOff;
        bool titleRequired;
        bool messageRequired;
        bool classRequired;
    };
    // Text made of blanks and line breaks counts as missing. A class is required only once
    // school-wide is off, so the first three cases expect no class error although none was chosen.
    const Case cases[] = {
        {"nothing typed", "", "", false, true, true, false},
        {"spaces only", "   ", "  \n ", false, true, true, false},
        {"a title only", "Title", " ", false, false, true, false},
        {"no class chosen with school-wide off", "Title", "Message", true, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CreateFixture f(QStringLiteral("admin"));
        f.openForm();
        EXPECT_FALSE(f.visible("announcementTitleError")) << "nothing is checked while typing";
        f.fill(c.title, c.message);
        if (c.chooseSchoolWideOff)
            QTest::mouseClick(f.get("schoolWideSwitch"), Qt::LeftButton);
        EXPECT_FALSE(f.visible("announcementTitleError"));
        f.click("sendAnnouncementButton");
        // The form's own checks wait for no reply, so letting queued events run is enough before
        // reading the errors.
        f.settle();
        EXPECT_EQ(f.visible("announcementTitleError"), c.titleRequired);
        EXPECT_EQ(f.visible("announcementMessageError"), c.messageRequired);
        EXPECT_EQ(f.visible("classError"), c.classRequired);
        EXPECT_EQ(f.shown("announcementTitleError"), c.titleRequired ? "Required" : "");
        EXPECT_FALSE(f.form()->isSubmitting());
        // The school is new in each case, so a single row under its id would mean that an invalid
        // form was sent.
        EXPECT_TRUE(serviceSelect(QStringLiteral("announcements?school_id=eq.") + f.school.schoolId).isEmpty());
    }
}

// The stored row is compared with the audience: no class id for school-wide, otherwise the
// school's class, whether picked in the drop-down or fixed by the teacher's role.
TEST(CreateAnnouncementScreen, SendsTheAudienceChosenOrLocked)
{
    enum class Audience { SchoolWide, ChosenClass, LockedClass };
    struct Case {
        const char *what;
        QString role;
        Audience audience;
    };
    const Case cases[] = {
        {"school-wide", "admin", Audience::SchoolWide},
        {"a chosen class", "super_admin", Audience::ChosenClass},
        {"the teacher's locked class", "teacher", Audience::LockedClass},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the locked case binds the staff member to a class; the form must take its lock from
        // that.
        CreateFixture f(c.role, c.audience == Audience::LockedClass);
        f.openForm();
        EXPECT_EQ(f.form()->isClassLocked(), c.audience == Audience::LockedClass);
        // With a locked class the switch must not exist at all, whereas the drop-down below may
        // exist and only has to be hidden.
        EXPECT_EQ(f.find<QWidget>("schoolWideSwitch") != nullptr, c.audience != Audience::LockedClass);
        EXPECT_EQ(f.visible("classNoticeRow"), c.audience == Audience::LockedClass);
        EXPECT_FALSE(f.visible("classDropDown"));
        if (c.audience == Audience::ChosenClass) {
            QTest::mouseClick(f.get("schoolWideSwitch"), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return f.visible("classDropDown"); }));
            auto *box = f.get<QComboBox>("classDropDown");
            // Searches by the class id kept as item data, not by the label. findData gives -1 when
            // the class is not listed, which the check below catches.
            const int index = box->findData(f.school.classId);
            ASSERT_GE(index, 0);
            box->setCurrentIndex(index);
            // QComboBox emits activated only when a user picks an item, not for setCurrentIndex,
            // so the signal is sent by hand for the form to notice the choice.
            emit box->activated(index);
            // Off and on again keeps the choice; on it is not sent, so end off.
            QTest::mouseClick(f.get("schoolWideSwitch"), Qt::LeftButton);
            QTest::mouseClick(f.get("schoolWideSwitch"), Qt::LeftButton);
            f.settle();
            EXPECT_EQ(box->currentData().toString(), f.school.classId);
        }
        const QString title = uniqueName(QStringLiteral("audience"));
        // The spaces at both ends must be trimmed before storing, while the one between the words
        // stays.
        f.fill(title, QStringLiteral("  Hello parents  "));
        f.click("sendAnnouncementButton");
        ASSERT_TRUE(f.formClosed());
        const QJsonObject row = f.stored(title);
        EXPECT_EQ(row.value("body").toString(), "Hello parents");
        if (c.audience == Audience::SchoolWide)
            EXPECT_TRUE(row.value("class_id").isNull());
        else
            EXPECT_EQ(row.value("class_id").toString(), f.school.classId);
        EXPECT_EQ(row.value("photo_keys").toArray(), QJsonArray()) << "no photos: none sent";
        // Read without waiting or reloading, so the new row must already be in the list by the
        // time the form has closed.
        const auto list = f.scope.container().read(announcementsNotifierProvider);
        ASSERT_TRUE(list.hasValue());
        EXPECT_EQ(list.value().first().title(), title) << "the list already shows it first";
    }
}

// What the picker chose is made ready to leave the device: a BMP (which the
// photos service refuses) becomes JPEG, a transparent PNG stays PNG, a file
// that is no picture is named in a message. A photo whose upload fails stops
// the send with a message; nothing goes out without it.
TEST(CreateAnnouncementScreen, PickedPhotosAreConvertedAndNoneIsLeftOutQuietly)
{
    // Declared before the fixture and so destroyed after it: the picked files outlast the form
    // that reads them.
    QTemporaryDir dir;
    // ARGB32 filled with transparent gives the picture real transparency, the reason it has to
    // stay a PNG.
    QImage clear(16, 12, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    clear.save(dir.filePath("first.png"));
    QFile garbage(dir.filePath("third.jpg"));
    // Carries a .jpg name with plain text inside, so only an attempt to read it can show that it
    // is no picture.
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("no picture here");
    garbage.close();
    auto picker = std::make_shared<FakePicker>();
    // Four files with the unreadable one third: three photos remain, and "fourth.jpg" moves up to
    // index 2.
    picker->files = {dir.filePath("first.png"), writeImage(dir, "second.bmp"), garbage.fileName(),
                     writeImage(dir, "fourth.jpg")};
    CreateFixture f(QStringLiteral("admin"));
    f.openForm();
    // Can be set only once the form exists, and has to be in place before a source is chosen from
    // the sheet.
    f.form()->setImagePicker(picker);

    // The camera is not there on the desktop: nothing added, nothing said.
    f.click("addPhotosArea");
    ASSERT_TRUE(waitUntil([&] { return f.inModal("takePhotoButton") != nullptr; }));
    QTest::mouseClick(f.inModal("takePhotoButton"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
    f.settle();
    EXPECT_TRUE(f.form()->pickedPhotos().isEmpty());
    EXPECT_TRUE(f.message().isEmpty());

    f.click("addPhotosArea");
    ASSERT_TRUE(waitUntil([&] { return f.inModal("chooseFromGalleryButton") != nullptr; }));
    QTest::mouseClick(f.inModal("chooseFromGalleryButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.form()->pickedPhotos().size() == 3; }));
    ASSERT_TRUE(f.waitForMessage("Could not read: third.jpg"));
    // These paths name the prepared files, not the ones picked: the second ends in .jpg although
    // the source was a BMP. Removing picked[2] below therefore takes away the file that would be
    // uploaded.
    const QStringList picked = f.form()->pickedPhotos();
    EXPECT_TRUE(picked[0].endsWith(".png"));
    EXPECT_TRUE(picked[1].endsWith(".jpg")) << "the BMP as JPEG";
    EXPECT_TRUE(picked[2].endsWith(".jpg"));
    f.settle();
    EXPECT_FALSE(f.visible("addPhotosArea"));
    EXPECT_TRUE(f.visible("announcementPhotoStrip"));

    // The third photo cannot be sent: the announcement waits, with everything kept.
    ASSERT_TRUE(QFile::remove(picked[2]));
    const QString title = uniqueName(QStringLiteral("photos"));
    f.fill(title, QStringLiteral("Look"));
    f.click("sendAnnouncementButton");
    // Photos are counted from 1 in the message, so index 2 is reported as "Photo 3".
    ASSERT_TRUE(f.waitForMessage("Error: Photo 3 could not be uploaded"));
    // The message can appear before the form has finished the attempt, so the end of sending is
    // awaited separately.
    ASSERT_TRUE(waitUntil([&] { return !f.form()->isSubmitting(); }));
    EXPECT_TRUE(f.form()->isVisible());
    EXPECT_EQ(f.form()->pickedPhotos().size(), 3);
    EXPECT_TRUE(serviceSelect(QStringLiteral("announcements?title=eq.") + title).isEmpty());

    // The thumbnail names count from 0, so this removes the photo whose file is gone. The same
    // form must then send the other two without being filled in again.
    f.click("thumbnailRemove_2");
    f.settle();
    f.click("sendAnnouncementButton");
    ASSERT_TRUE(f.formClosed());
    const QJsonArray ids = f.stored(title).value("photo_keys").toArray();
    ASSERT_EQ(ids.size(), 2);
    // The announcement stores ids of rows in the photos table; the file suffix is found in that
    // row's r2_key, so each id is looked up to see its format and place.
    const auto keyOf = [](const QJsonValue &id) {
        return serviceSelect(QStringLiteral("photos?id=eq.") + id.toString())
            .at(0)
            .toObject()
            .value("r2_key")
            .toString();
    };
    EXPECT_TRUE(keyOf(ids.at(0)).endsWith(".png")) << "the first photo first";
    EXPECT_TRUE(keyOf(ids.at(1)).endsWith(".jpg")) << "then the BMP, as JPEG";
}

// The send must work on its own copy of the photo list: changing the strip while uploads run
// affects neither their number nor the outcome.
TEST(CreateAnnouncementScreen, AThumbnailRemovedDuringTheSendDoesNotFailIt)
{
    QTemporaryDir dir;
    CreateFixture f(QStringLiteral("headmaster"));
    f.openForm();
    // Adds the files directly, without the picker, as choosing them is not what is tested here.
    f.form()->addPhotos({writeImage(dir, "a.png"), writeImage(dir, "b.png")});
    f.settle();
    const QString title = uniqueName(QStringLiteral("frozen"));
    f.fill(title, QStringLiteral("Body"));
    f.click("sendAnnouncementButton");
    // Checked straight after the click with no waiting in between, so the removal below falls
    // within the send.
    ASSERT_TRUE(f.form()->isSubmitting());
    f.click("thumbnailRemove_0");
    f.settle();
    EXPECT_EQ(f.form()->pickedPhotos().size(), 1) << "the strip stays usable";
    ASSERT_TRUE(f.formClosed());
    EXPECT_TRUE(f.message().isEmpty());
    // Two were attached on Send, and both must be stored although the strip showed one at the end.
    EXPECT_EQ(f.stored(title).value("photo_keys").toArray().size(), 2) << "the photos as they were on Send";
}

TEST(CreateAnnouncementScreen, ARefusedCreateShowsTheErrorAndKeepsEverything)
{
    auto transport = std::make_shared<RewritingTransport>();
    transport->answer =
        [](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
        // Only the insert into announcements is refused, with a 400 whose message text must reach
        // the user; signing in, loading and opening the form go on normally.
        if (RewritingTransport::isTable(request, "POST", QStringLiteral("announcements")))
            return RewritingTransport::jsonResponse(400, R"({"code":"P0001","message":"no room for notices"})");
        return std::nullopt;
    };
    AppTestScope::Options options;
    options.transport = transport;
    CreateFixture f(QStringLiteral("admin"), false, options);
    f.openForm();
    f.fill(QStringLiteral("Kept title"), QStringLiteral("Kept body"));
    f.click("sendAnnouncementButton");
    // Waits for the prefix alone; the next line then checks that the backend's own words are part
    // of the message.
    ASSERT_TRUE(f.waitForMessage("Error: "));
    EXPECT_TRUE(f.message().contains("no room for notices"));
    EXPECT_TRUE(f.form() && f.form()->isVisible());
    // Sending has to be over after the refusal, so that the user can press Send again with the
    // kept text.
    EXPECT_FALSE(f.form()->isSubmitting());
    EXPECT_EQ(f.get<QLineEdit>("announcementTitleField")->text(), "Kept title");
    EXPECT_EQ(f.get<QPlainTextEdit>("announcementMessageField")->toPlainText(), "Kept body");
}
