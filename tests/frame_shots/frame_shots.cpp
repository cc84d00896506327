// Renders the splash, the waiting screen and the shell (demo teacher and demo
// admin) at three widths in light and dark, signed in through the notifier;
// then the sign-in, sign-up and profile screens in light and dark, English
// and Afrikaans.
#include "app/app_router.h"
#include "app/core/db/database_providers.h"
#include "app/core/sync/connectivity_providers.h"
#include "app/core/sync/day_change.h"
#include "app/core/sync/sync_notices.h"
#include "app/core/widgets/error_bar.h"
#include "app/features/admin/admin_providers.h"
#include "app/features/announcements/announcement_providers.h"
#include "app/features/announcements/announcements_screen.h"
#include "app/features/announcements/create_announcement_screen.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/auth/sign_up_screen.h"
#include "app/features/auth/splash_screen.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/generate_invoices_screen.h"
#include "app/features/calendar/calendar_screen.h"
#include "app/features/children/children_providers.h"
#include "app/features/children/link_to_family_sheet.h"
#include "app/features/classes/class_form_sheet.h"
#include "app/features/classes/classes_providers.h"
#include "app/features/daily_log/child_log_editor.h"
#include "app/features/daily_log/daily_log_child_tile.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "app/features/daily_log/daily_log_screen.h"
#include "app/features/daily_log/medical_alert_banner.h"
#include "app/features/daily_log/supply_request_button.h"
#include "app/features/incidents/incident_submission.h"
#include "app/features/messages/message_providers.h"
#include "app/features/photos/bounding_box_editor.h"
#include "app/features/photos/face_box_canvas.h"
#include "app/features/photos/photo_gallery_screen.h"
#include "app/features/photos/photo_providers.h"
#include "app/features/photos/photo_tile.h"
#include "app/features/photos/photo_upload_screen.h"
#include "app/features/photos/photo_variant_upload.h"
#include "app/features/profile/change_password_sheet.h"
#include "app/features/school/school_providers.h"
#include "app/features/shell/write_reloads.h"
#include "app/l10n/locale_notifier.h"
#include "app/l10n/locale_resolution.h"
#include "app/zumbel_staff_app.h"
#include "platform/backend/memory_preferences_store.h"
#include "platform/backend/memory_secret_store.h"
#include "platform/core/date_time.h"
#include "platform/core/json_reader.h"
#include "platform/core/stored_with_earlier_values.h"
#include "platform/core/uuid.h"
#include "platform/desktop/fake_connectivity_source.h"
#include "platform/image/image_codec.h"
#include "platform/ui/choice_boxes.h"
#include "platform/ui/image_picker.h"
#include "platform/ui/window_host.h"
#include "shared/shared_preferences_provider.h"
#include "shared/zumbel_config_provider.h"
#include <QTabBar>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTransform>
#include <algorithm>
#include <cstdio>

using namespace zumbel;

namespace {

// These ids belong to the demo data that the backend must be seeded with. Routes, inserts and the
// log shots use them directly instead of looking the classes up.
const QString kFirstClass = QStringLiteral("d2000000-0000-4000-8000-000000000001");
const QString kSecondClass = QStringLiteral("d2000000-0000-4000-8000-000000000002");

// Runs a coroutine to its end from plain blocking code by turning a local event loop, so that the
// shots can be written as straight steps. Network replies, timers and repaints are handled while
// it waits, so the widgets may change between the call and its return.
template<typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    // wrapper has to stay a named object: a coroutine made from a lambda reaches its captures
    // through the closure, which must live as long as the coroutine may still resume.
    auto wrapper = [&]() -> QCoro::Task<void> {
        result = co_await std::move(task);
        loop.quit();
    };
    auto running = wrapper();
    // A QCoro task starts running as soon as it is called, so one with nothing to wait for has set
    // result by now. Its quit came before the loop ran and has no effect, and entering exec then
    // would never return.
    if (!result)
        loop.exec();
    return *result;
}

// ZUMBEL_SHOT_SIZE=<width>x<height> renders every shot at that window size,
// e.g. the Windows program's 1280x820, to set beside its screenshots.
QSize fixedShotSize()
{
    const QStringList parts = qEnvironmentVariable("ZUMBEL_SHOT_SIZE").split(QLatin1Char('x'));
    // An unset variable splits into one empty part and gives the default QSize, which is not
    // valid; shoot tests for that. "1280x820" splits into "1280" and "820" and gives that size.
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

// Lets the event loop run for a given time, so that pages load, timers fire and sheets finish
// opening. It waits for time and not for a condition: where a later step needs something loaded,
// the delay must be long enough for the backend's answer.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The demo administrator, on a client of its own, sets a staff row active or not.
void setStaffActiveAsAdmin(const QString &url, const QString &key, const QString &roleId, bool active)
{
    platform::backend::BackendOptions options;
    options.url = QUrl(url);
    options.publishableKey = key;
    platform::backend::BackendClient::Services services;
    // Stores in memory keep this session apart from the one of the shot being taken, so that
    // signing in here does not replace the user signed in there.
    services.preferences = std::make_shared<platform::backend::MemoryPreferencesStore>();
    services.secrets = std::make_shared<platform::backend::MemorySecretStore>();
    platform::backend::BackendClient admin(options, services);
    // Made outside the coroutine: GCC 12 refuses string literals of QStringLiteral inside one.
    const QString email = QStringLiteral("admin@demo.zumbel.local");
    const QString password = QStringLiteral("Demo-Admin-1");
    const QString table = QStringLiteral("user_roles");
    const QString id = QStringLiteral("id");
    const QJsonObject change{{QStringLiteral("is_active"), active}};
    // The lambda is called on the spot, and its closure is a temporary that lives until the whole
    // statement ends. That is after await returns, so the captures by reference hold across each
    // co_await. The other step lambdas passed to await rely on the same rule.
    await([&]() -> QCoro::Task<bool> {
        co_await admin.start();
        co_await admin.auth().signInWithPassword(email, password);
        // The filter on the id confines the update to one staff row; the change holds is_active
        // alone, so the row's other columns are not sent.
        co_await admin.from(table).update(change).eq(id, roleId).execute();
        // await keeps its result in a std::optional<T>, which cannot hold void. A step without a
        // result therefore returns a bool that is thrown away.
        co_return true;
    }());
}

// One picture to take. The name serves as the start of the file name, as the text the name prefix
// is compared with, and in shoot as the choice of the window's height. An empty email leaves the
// shot signed out. shoot compares route with "/splash" and does not navigate to it, so the page
// shown follows from who is signed in and from what prepare opens.
struct Shot {
    QString name;
    QString email;
    QString password;
    QString route;
    // Run once the route shows: opens what the shot is about.
    std::function<void(platform::state::ProviderContainer &, ZumbelStaffApp *)> prepare;
    // The window's size, when the shot is about it.
    QSize size = {};
};

// Takes one picture in surroundings of its own: temporary folder, client, preferences, container
// and window are made here and go at the end. What prepare changes on the device side is therefore
// gone for the next shot, while what it writes to the backend stays there. The steps run in a
// fixed order: client, preferences, container, sign-in, window, prepare, picture.
void shoot(const QString &url, const QString &key, const QString &out, const Shot &shot, int width, bool dark,
           bool offline, const QString &language)
{
    // Declared first so that it is destroyed last, after the preferences and the container that
    // work with files below it.
    QTemporaryDir dir;
    platform::backend::BackendOptions options;
    options.url = QUrl(url);
    options.publishableKey = key;
    platform::backend::BackendClient::Services services;
    services.preferences = std::make_shared<platform::backend::MemoryPreferencesStore>();
    services.secrets = std::make_shared<platform::backend::MemorySecretStore>();
    platform::backend::BackendClient client(options, services);
    await([&]() -> QCoro::Task<bool> {
        co_await client.start();
        co_return true;
    }());

    const auto directories = platform::desktop::AppDirectories::under(dir.path());
    auto prefs = await(platform::prefs::PreferencesStore::open(directories.appData));
    // The theme is written to the preferences before the container and the app exist, so that the
    // app finds it there when it starts and needs no switch afterwards.
    await([&]() -> QCoro::Task<bool> {
        co_await prefs->setString(QStringLiteral("zumbel_theme_mode"), dark ? "dark" : "light");
        co_return true;
    }());
    // Held through a shared pointer to the fake type, so that setConnected can get hold of it
    // again through the container and change the reported connection in the middle of a shot.
    auto connectivity = std::make_shared<platform::desktop::FakeConnectivitySource>(platform::desktop::ConnectionTypes{
        offline ? platform::desktop::ConnectionType::None : platform::desktop::ConnectionType::Wifi});
    // Puts this shot's own objects in the place of the app's usual ones. The client goes in as a
    // plain pointer, so it has to outlive the container; being declared earlier, it is destroyed
    // later. The language is given as the system's, so "af" reaches the app the way a system set
    // to Afrikaans would.
    platform::state::ProviderContainer container(
        {appDirectoriesProvider.overrideWithValue(directories), sharedPreferencesProvider.overrideWithValue(prefs),
         zumbelConfigProvider.overrideWithValue(ZumbelConfig{url, key}),
         connectivitySourceProvider.overrideWithValue(
             std::static_pointer_cast<platform::desktop::ConnectivitySource>(connectivity)),
         backendClientProvider.overrideWithValue(&client),
         systemLanguagesProvider.overrideWithValue(QStringList{language}), appRouterOverride(), writeReloadsOverride(),
         drainedWritesOverride()});

    // Signs in before the app widget is made, so that the app is built with the user already
    // known. Without an email the app starts signed out, as the splash and sign-in shots need.
    if (!shot.email.isEmpty()) {
        auto notifier = authNotifierProvider.notifier(container);
        await([&]() -> QCoro::Task<bool> {
            co_await notifier->signInWithEmail(shot.email, shot.password);
            co_return true;
        }());
    }
    // Declared after the container, so that the window and the app widget inside it are destroyed
    // while the container they use still exists.
    QWidget window;
    // The profile page is long: shown whole.
    const QSize fixed = shot.size.isValid() ? shot.size : fixedShotSize();
    // A size set in the shot goes first, then the one from the environment, then the given width
    // with a height chosen by name. At width 1000 "log_supplies" becomes 1000 by 1000 and
    // "child_edit" 1000 by 760; at width 800 "dashboard_admin" becomes 800 by 1500. "profile" is
    // compared whole, so "profile_password" gets 760. A new name that starts with "log_" or
    // "dashboard_" takes on that height too.
    if (fixed.isValid())
        window.resize(fixed);
    else
        window.resize(width,
                      shot.name == "profile"                   ? 1560
                          : shot.name.startsWith("log_")       ? 1000
                          : shot.name == "announcements"       ? 1100
                          : shot.name.startsWith("dashboard_") ? 1500
                                                               : 760);
    // The window is the parent and deletes the app widget. No layout joins the two, which is why
    // the size is passed on by hand in the next line.
    auto *app = new ZumbelStaffApp(container, &window);
    app->resize(window.size());
    if (shot.route == "/splash") {
        // The first load ends at once with nobody signed in: show the splash itself.
        auto *splash = new SplashScreen(container, app);
        // The splash is a child of the app widget made after the app's own content, so it lies on
        // top; without a layout it has to be given the full size here.
        splash->resize(window.size());
    }
    window.show();
    // The first wait covers the app's start and first loads. Shots with a prepare get 800 ms more
    // after it, so a prepare may end with the click that opens its page or sheet.
    settle(shot.route == "/splash" ? 1000 : 1500);
    if (shot.prepare) {
        shot.prepare(container, app);
        settle(800);
    }
    // The name is made of shot, width, theme and language, as in "teacher_1000_light_en.png". The
    // height is not part of it, so two shots of one name must differ in width or the later picture
    // replaces the earlier one.
    const QString file = QStringLiteral("%1/%2_%3_%4_%5.png")
                             .arg(out, shot.name)
                             .arg(shot.size.isValid() ? shot.size.width() : width)
                             .arg(dark ? "dark" : "light", language);
    // grab renders the widget tree into a pixmap, so the picture does not depend on a visible
    // screen and works with the offscreen platform that main falls back to.
    window.grab().save(file);
    // A window host goes down cleanly only without open sheets.
    app->host()->dismissAllModals();
    // Gives the event loop a turn in which the dismissed sheets can finish closing before window
    // is destroyed at the end of the function.
    settle(50);
    std::printf("%s\n", qPrintable(file));
}

// Opens the log editor on a demo child of a demo class for today, as the
// class's list would: the child's log of the day, its neighbours for Prev / Next.
void openLogEditor(platform::state::ProviderContainer &container, ZumbelStaffApp *app, const QString &classId,
                   const QString &childId, bool expandBanner, bool openSupplies, bool scrollToEnd = false)
{
    // The children are fetched as the list's provider gives them, because the child's place in
    // that list decides its position and its neighbours. If childId is not in the class, the loop
    // runs out and no editor opens.
    const QList<Child> children = await(container.future(classChildrenProvider(classId)));
    auto repository = container.read(dailyLogRepositoryProvider);
    const QList<DailyLog> logs = await(repository->getLogsForClass(classId, QDate::currentDate()));
    for (int i = 0; i < children.size(); ++i) {
        if (children[i].id() != childId)
            continue;
        ChildLogEditor::Params params;
        params.child = children[i];
        // Logs are matched to the child by id, since the two lists are fetched separately. A child
        // without a log today leaves params.log as it was made.
        for (const DailyLog &log : logs)
            if (log.childId() == childId)
                params.log = log;
        params.classId = classId;
        params.date = QDateTime::currentDateTime();
        // Set where there is a neighbour: the first child gets no onPrev and the last no onNext,
        // and an only child gets neither. The functions are empty because the shots do not step to
        // another child.
        if (i > 0)
            params.onPrev = [] {};
        if (i + 1 < children.size())
            params.onNext = [] {};
        // The position counts from 1 while i counts from 0: the third of five children gives
        // position 3 and count 5.
        params.position = i + 1;
        params.count = int(children.size());
        auto *editor = ChildLogEditor::open(container, app->host(), params);
        // The editor needs this time to build and lay out its parts before they are looked up
        // below.
        settle(600);
        // The banner and the supplies button are looked up and may be missing, in which case the
        // shot goes on without that step.
        if (auto *banner = editor->findChild<MedicalAlertBanner *>(); banner && expandBanner)
            banner->setExpanded(true);
        if (auto *supplies = editor->findChild<SupplyRequestButton *>(); supplies && openSupplies)
            supplies->click();
        if (scrollToEnd) {
            // One row of each kind that the class keeps.
            for (const char *add : {"addMilk", "addSleep", "addNappy"}) {
                // A class that does not keep one of these kinds has no such button or a hidden
                // one, and a hidden button is left alone so that the picture shows what the class
                // really offers.
                auto *button = editor->findChild<QPushButton *>(QString::fromLatin1(add));
                if (button && button->isVisible())
                    button->click();
            }
            // The field is searched for after the rows have been added, because it may belong to
            // one of them.
            if (auto *amount = editor->findChild<QLineEdit *>(QStringLiteral("amount")))
                amount->setText(QStringLiteral("120"));
            // The new rows make the page longer, and the scroll bar's maximum follows once the
            // layout has run. Read without this wait, it could still be the old one and the scroll
            // would stop short of the end.
            settle(200);
        }
        if (auto *scroll = editor->findChild<QScrollArea *>(); scroll && scrollToEnd)
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        return;
    }
}

// Keeps count classes named "Shot class NN" active beside the demo's own two,
// in the class form's colours, so the class list shows count + 2 classes.
// The last class shots take them away again.
void keepShotClasses(platform::state::ProviderContainer &container, int count)
{
    // Ten colours, taken in turn through (i - 1) % 10 below. That 10 has to change together with
    // the length of this table.
    static const char *const palette[] = {"#FF6B6B", "#FF9F43", "#FECA57", "#48DBFB", "#54A0FF",
                                          "#5F27CD", "#1DD1A1", "#F368E0", "#C8D6E5", "#576574"};
    // Needs a signed-in user, whose pointer is used without a check. A user without a school gives
    // an empty id.
    const QString schoolId = await(container.future(currentUserProvider))->schoolId().value_or(QString());
    auto repository = container.read(classesRepositoryProvider);
    QStringList shown;
    for (const SchoolClass &schoolClass : await(repository->getClassesForSchool(schoolId))) {
        if (!schoolClass.name().startsWith(QStringLiteral("Shot class ")))
            continue;
        // Works from the classes already there instead of starting afresh: the first count of them
        // stay and the rest are deactivated. With three shot classes present, a count of 10 keeps
        // all three, and a count of 0 takes all three away.
        if (shown.size() < count)
            shown << schoolClass.name();
        else
            await([&]() -> QCoro::Task<bool> {
                co_await repository->deactivateClass(schoolClass.id());
                co_return true;
            }());
    }
    // Walks the numbers up from 1 and fills gaps first. With classes 01 and 03 present and a count
    // of 3, number 1 is skipped, 02 is made, and the loop ends as three are shown. It has no upper
    // bound on i, but each step either skips a name already shown or adds one.
    for (int i = 1; shown.size() < count; ++i) {
        // Padded to two digits, so that 1 becomes "01". The text must go on beginning with the
        // prefix tested above, as that is how a later call finds the classes it may remove.
        const QString name = QStringLiteral("Shot class %1").arg(i, 2, 10, QLatin1Char('0'));
        if (shown.contains(name))
            continue;
        // The values follow from the number: i = 1 takes the first colour, "3 - 4 years" and 11, i
        // = 3 takes the third colour, "2 - 3 years" and 13. The eleventh class would start the
        // colours again.
        await(repository->createClass({schoolId, name, QString::fromLatin1(palette[(i - 1) % 10]),
                                       QStringLiteral("%1 - %2 years").arg(2 + i % 3).arg(3 + i % 3), 10 + i}));
        shown << name;
    }
    // The changes went to the repository directly, so the provider's list is dropped here and the
    // page opened next loads the classes as they now are.
    container.invalidate(schoolClassesProvider);
}

// The home page of the demo administrator (billing and messages on) and of a teacher.
QList<Shot> dashboardShots()
{
    // An empty prepare leaves the app on the page that signing in leads to, which for these
    // accounts is the one to be pictured.
    return {
        {"dashboard_admin", "admin@demo.zumbel.local", "Demo-Admin-1", "/home", {}},
        {"dashboard_teacher", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home", {}},
        // A child enrolled while the home page is open: today's attendance counts it.
        {"dashboard_after_enrolment", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [](platform::state::ProviderContainer &container, ZumbelStaffApp *) {
             // The child goes in through the app's own repository while the page is open, and
             // nothing here refreshes the page, so the new figure is the app's own reaction to the
             // write. The child is not removed afterwards: with two widths, two themes and two
             // languages a full run enrols eight, and the attendance grows from picture to
             // picture.
             ChildrenRepository::NewChild child;
             child.schoolId = QStringLiteral("d1000000-0000-4000-8000-000000000001");
             child.classId = kFirstClass;
             child.firstName = QStringLiteral("Thandi");
             child.lastName = QStringLiteral("Dlamini");
             // Reckoned from today, so that the child is three years old whenever the shots are
             // taken.
             child.dateOfBirth = QDate::currentDate().addYears(-3);
             await(container.read(childrenRepositoryProvider)->createChild(child));
         }},
    };
}

// A picture with three cartoon faces on a soft background.
QImage facesImage()
{
    // The size of 900 by 600 and the three face centres below are repeated in showFaceBoxEditor
    // and in the "photos_copy" shot, which place their boxes by these numbers. They have to be
    // changed together.
    QImage picture(900, 600, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(0xA5, 0xD4, 0xDC));
    sky.setColorAt(1, QColor(0x9D, 0xC4, 0x9C));
    painter.fillRect(picture.rect(), sky);
    const QList<std::pair<QPoint, QColor>> faces{{{180, 260}, QColor(0xF1, 0xC2, 0x7D)},
                                                 {{450, 300}, QColor(0x8D, 0x55, 0x24)},
                                                 {{720, 250}, QColor(0xE0, 0xAC, 0x69)}};
    for (const auto &[centre, skin] : faces) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(skin);
        // The two numbers are radii: a face is 180 wide and 210 high. The boxes drawn elsewhere
        // reach 100 to each side and 115 up and down, which leaves 10 pixels around the face.
        painter.drawEllipse(centre, 90, 105);
        painter.setBrush(Qt::black);
        painter.drawEllipse(centre + QPoint(-32, -20), 12, 14);
        painter.drawEllipse(centre + QPoint(32, -20), 12, 14);
        painter.setPen(QPen(Qt::black, 6, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at 200 degrees and runs 140 further to 340, through 270 at the bottom,
        // which draws a smile.
        painter.drawArc(QRect(centre + QPoint(-40, 10), QSize(80, 45)), 200 * 16, 140 * 16);
    }
    // The return value is made before the locals are destroyed, so the painter is finished by
    // hand; otherwise it would still be active on the picture while that is handed over.
    painter.end();
    return picture;
}

// The faces picture as a JPEG file.
QString facesPicture(const QString &name)
{
    // The file goes to the shared temporary folder and is replaced by the next call with the same
    // name. A shot that needs two pictures at once has to ask for two names.
    const QString path = QDir::temp().filePath(name);
    facesImage().save(path, "JPEG", 90);
    return path;
}

// The faces picture as a phone stores it when held sideways: the pixels turned
// a quarter back, an EXIF orientation 6 to turn them upright again.
QByteArray sidewaysPhonePhoto()
{
    // Turning by -90 degrees makes the picture 600 wide and 900 high. Orientation 6 asks a viewer
    // to turn it 90 degrees clockwise, which brings it back upright, so the angle here and the tag
    // below belong together.
    const QByteArray jpeg = platform::image::encodeJpeg(facesImage().transformed(QTransform().rotate(-90)), {}, 90);
    // "Exif", a little-endian TIFF header and one directory holding the orientation.
    const QByteArray exif = QByteArrayLiteral(
        "Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0");
    // A JPEG begins with two bytes of start marker and two of the first segment's marker, so that
    // segment's length stands in bytes 4 and 5, high byte first. The length counts itself but not
    // the marker: a length of 16 gives 4 + 16 = 20 as the place right after the segment. The bytes
    // go through uchar because a negative char would spoil the sum.
    const qsizetype at = 4 + ((qsizetype(uchar(jpeg[4])) << 8) | uchar(jpeg[5])); // after the JFIF header
    // The length 2 is given explicitly, as the constructor would otherwise look for a terminating
    // zero to find the end.
    QByteArray segment("\xFF\xE1", 2);
    // The segment's length is written high byte first, as JPEG wants, and includes its own two
    // bytes, hence the + 2. The 32 bytes of exif give 34, written as 0 and 34.
    segment.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xFF)).append(exif);
    // The new segment is put between the first one and the rest; no existing byte is changed, so
    // the picture data stays as encoded.
    return jpeg.left(at) + segment + jpeg.mid(at);
}

// The file dialog answers with fixed files.
class ShotPicker : public platform::ui::ImagePicker {
public:
    // Filled in by the shot before the screen asks. An empty list answers as a dialog in which
    // nothing was chosen.
    QStringList files;
    // Ignores the parent widget and the options and finishes without suspending, so no dialog
    // opens that would keep an unattended run waiting.
    QCoro::Task<QStringList> pickMultiImage(QWidget *, platform::ui::ImagePickOptions) override
    {
        QStringList chosen = files;
        co_return chosen;
    }
};

// The order matters: entry 0 goes with the face at x = 180, entry 1 with the one at 450 and entry
// 2 with the one at 720. "photos_copy" pairs them by index and later looks for the copy of entry
// 2.
const QList<PhotoTaggedChild> kLadybirds{{"d4000000-0000-4000-8000-000000000001", "Aarav"},
                                         {"d4000000-0000-4000-8000-000000000002", "Lia"},
                                         {"d4000000-0000-4000-8000-000000000004", "Zanele"}};

// The face box editor on the demo's faces picture with Aarav's and Lia's
// faces boxed, and Zanele's boxed too when all, or her drag in progress.
void showFaceBoxEditor(platform::state::ProviderContainer &container, ZumbelStaffApp *app, bool all)
{
    // The builder below is handed to the router, so it captures a pointer to the container and its
    // own copy of the bytes. References to locals of this function could be used after it has
    // returned.
    platform::state::ProviderContainer *scope = &container;
    QFile file(facesPicture("zumbel_shot_editor.jpg"));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    container.read(routerProvider)->pushScreen([scope, bytes]() -> QWidget * {
        return new BoundingBoxEditor(*scope, bytes, kLadybirds);
    });
    // The canvas must be laid out before its area is read, since the positions below are reckoned
    // from it.
    settle(800);
    auto *canvas = app->findChild<FaceBoxCanvas *>();
    if (!canvas)
        return;
    // The part of the canvas that the picture fills, in the canvas's own coordinates. It need not
    // start at the corner, so its top left is added to each position.
    const QRectF area = canvas->area();
    // Turns a pixel of the 900 by 600 picture into a point on the canvas. With an area that begins
    // at x = 20 and is 450 wide, picture x = 180 lands at 20 + 180 * 450 / 900 = 110.
    const auto at = [&](double x, double y) {
        return (area.topLeft() + QPointF(x * area.width() / 900, y * area.height() / 600)).toPoint();
    };
    QList<QPoint> centres{{180, 260}, {450, 300}};
    if (all)
        centres << QPoint(720, 250);
    // Draws each box as a user would, by dragging from its top left to its bottom right. For the
    // first face that is from (80, 145) to (280, 375) in picture pixels.
    for (const QPoint centre : centres) {
        QTest::mousePress(canvas, Qt::LeftButton, {}, at(centre.x() - 100, centre.y() - 115));
        QTest::mouseMove(canvas, at(centre.x() + 100, centre.y() + 115));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(centre.x() + 100, centre.y() + 115));
    }
    // The third drag starts at the corner of the last face's box, (720 - 100, 250 - 115), and
    // stops short of its far corner at (820, 365). No release is sent, so the drag is still open
    // when the picture is taken.
    if (!all) {
        QTest::mousePress(canvas, Qt::LeftButton, {}, at(620, 135));
        QTest::mouseMove(canvas, at(810, 330));
    }
}

// The photo screens of the demo school, as its administrator sees them.
QList<Shot> photoShots()
{
    using platform::state::ProviderContainer;
    const QString admin = QStringLiteral("admin@demo.zumbel.local");
    const QString password = QStringLiteral("Demo-Admin-1");
    return {
        {"photos_gallery", admin, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) { container.read(routerProvider)->go("/gallery"); }},
        // Shown in the other language first, then switched to the shot's.
        {"photos_gallery_switched", admin, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) {
             // Remembers the language the shot was started in, so that the last step can return to
             // it.
             const QString language = container.read(appLocalizationsProvider)->localeName();
             // Takes the code by value and waits until the notifier has stored the choice, so that
             // the steps below do not overlap.
             const auto choose = [&container](QString code) {
                 await([&]() -> QCoro::Task<bool> {
                     co_await localeProvider.notifier(container)->setLocale(code);
                     co_return true;
                 }());
             };
             container.read(routerProvider)->go("/gallery");
             settle(1500);
             // The gallery is already built at this point, so its texts were made in the first
             // language and must be renewed twice, once on the way to the other language and once
             // on the way back. An "af" shot goes through "en", any other through "af". The result
             // should match "photos_gallery" in the same language.
             choose(language == "af" ? QStringLiteral("en") : QStringLiteral("af"));
             settle(800);
             choose(language);
         }},
        {"photos_upload", admin, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->push("/photos/upload?classId=" + kFirstClass);
             settle(800);
             auto *screen = app->findChild<PhotoUploadScreen *>();
             if (!screen)
                 return;
             auto picker = std::make_shared<ShotPicker>();
             // Two names, since facesPicture would write the same file twice under one name.
             picker->files = {facesPicture("zumbel_shot_faces.jpg"), facesPicture("zumbel_shot_faces2.jpg")};
             // The picker is exchanged before the gallery button is pressed; pressed first, the
             // button would ask the screen's usual picker.
             screen->setImagePicker(picker);
             if (auto *gallery = app->findChild<QPushButton *>(QStringLiteral("photoGalleryButton")))
                 gallery->click();
             settle(300);
             // The named widget is the whole row, and the part that can be switched is the button
             // inside it, so that one is looked up and clicked.
             if (auto *row = app->findChild<QWidget *>(QStringLiteral("classPhotoSwitch")))
                 if (auto *sw = row->findChild<QAbstractButton *>())
                     sw->click();
         }},
        {"photos_tag_sheet", admin, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             // No picture is chosen in this shot: the sheet is opened from the upload screen as it
             // comes up for the class.
             container.read(routerProvider)->push("/photos/upload?classId=" + kFirstClass);
             settle(800);
             if (auto *tag = app->findChild<QPushButton *>(QStringLiteral("tagChildrenButton")))
                 tag->click();
         }},
        // Two faces boxed, the third drag still in progress.
        {"photos_editor", admin, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) { showFaceBoxEditor(container, app, false); }},
        // Every face boxed: "Process & Upload".
        {"photos_editor_ready", admin, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) { showFaceBoxEditor(container, app, true); }},
        // Zanele's copy as stored: Aarav and Lia blurred.
        {"photos_copy", admin, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             // The upload goes through the function that makes the copies and not through the
             // editor, so this shot does not depend on any drag hitting its mark.
             VariantUpload upload;
             upload.schoolId = QStringLiteral("d1000000-0000-4000-8000-000000000001");
             upload.taggedIds = {kLadybirds[0].id, kLadybirds[1].id, kLadybirds[2].id};
             upload.caption = QStringLiteral("Faces for the frame shots");
             const QList<QPoint> centres{{180, 260}, {450, 300}, {720, 250}};
             // Boxes are given as fractions of the picture in the order left, top, right, bottom.
             // The first face gives 80 / 900, 145 / 600, 280 / 900 and 375 / 600, or about 0.09,
             // 0.24, 0.31 and 0.63.
             for (int i = 0; i < 3; ++i)
                 upload.boxes.set(kLadybirds[i].id,
                                  {(centres[i].x() - 100) / 900.0, (centres[i].y() - 115) / 600.0,
                                   (centres[i].x() + 100) / 900.0, (centres[i].y() + 115) / 600.0});
             await(uploadWithVariants(upload, facesPicture("zumbel_shot_copy.jpg"),
                                      container.read(photoRepositoryProvider)));
             // The gallery is opened after the upload has ended, so that its first load already
             // finds the new copies.
             container.read(routerProvider)->go("/gallery");
             settle(2500);
             auto *screen = app->findChild<PhotoGalleryScreen *>();
             if (!screen)
                 return;
             // The caption alone does not tell the copies of one upload apart, so the tile must
             // also carry the third child as its first tag. Earlier takes leave tiles that match
             // as well; the first one found is used.
             for (PhotoTile *tile : screen->tiles())
                 if (tile->row().value("caption").toString().startsWith("Faces") &&
                     tile->row().value("photo_child_tags").toArray().first().toObject().value("child_id") ==
                         kLadybirds[2].id) {
                     QTest::mouseClick(tile, Qt::LeftButton);
                     // One click is enough: a further matching tile must not be clicked behind the
                     // photo that has just been opened.
                     break;
                 }
             settle(1500);
         }},
        // A photo stored sideways with an orientation tag, as uploads before the
        // picker turned photos upright were, in the gallery and opened: upright.
        {"photos_rotated", admin, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             // The bytes go straight to the repository and do not pass through the picker, so the
             // orientation tag is still in them. They are built in memory and no file is written
             // for them.
             await(container.read(photoRepositoryProvider)
                       ->uploadPhotoBytes(sidewaysPhonePhoto(), QStringLiteral("Held sideways"), {}, std::nullopt,
                                          QStringLiteral("jpg"), false,
                                          QStringLiteral("d1000000-0000-4000-8000-000000000001")));
             container.read(routerProvider)->go("/gallery");
             settle(2500);
             auto *screen = app->findChild<PhotoGalleryScreen *>();
             if (!screen)
                 return;
             // Looks for the whole caption, which no other shot here uses. Repeated takes leave
             // several such photos, all with the same content, so the first will do.
             for (PhotoTile *tile : screen->tiles())
                 if (tile->row().value("caption").toString() == QLatin1String("Held sideways")) {
                     QTest::mouseClick(tile, Qt::LeftButton);
                     break;
                 }
             settle(1500);
         }},
    };
}

// The connection as the platform reports it, through the shot's fake source.
void setConnected(platform::state::ProviderContainer &container, bool online)
{
    // The provider holds the general source type, so it is cast back to the fake. With another
    // source the cast gives null and the call does nothing.
    auto source = std::dynamic_pointer_cast<platform::desktop::FakeConnectivitySource>(
        container.read(connectivitySourceProvider));
    if (source)
        source->setTypes({online ? platform::desktop::ConnectionType::Wifi : platform::desktop::ConnectionType::None});
}

// The connection gone (the banner shows), a report about the first visible
// child through "Submit Report": it waits in the outbox.
void reportOffline(platform::state::ProviderContainer &container)
{
    // The children are fetched while the connection is still reported, because the list is needed
    // to fill in the report. With no visible child the shot goes on without one.
    const QList<Child> all = await(container.future(visibleChildrenProvider));
    if (all.isEmpty())
        return;
    // Loads the child's details before the connection goes; once it is reported as gone they may
    // no longer be fetched.
    await(container.future(childDetailProvider(all.at(0).id())));
    // Only the reported state changes. The client could still reach the backend, so whether the
    // report waits is decided by what the app takes the connection to be.
    setConnected(container, false);
    IncidentSubmission report;
    report.childId = all.at(0).id();
    report.severity = QStringLiteral("moderate");
    report.occurredAt = QDateTime::currentDateTime();
    report.description = QStringLiteral("Tripped over a toy in the reading corner");
    report.actionTaken = QStringLiteral("Cold compress");
    // The container goes in as a QPointer, which turns null by itself when the object is
    // destroyed, so a submission that runs longer than its container can notice that.
    await(submitIncident(QPointer<platform::state::ProviderContainer>(&container), report));
}

// The incident screens of the demo school, as its administrator sees them.
QList<Shot> incidentShots()
{
    using platform::state::ProviderContainer;
    const QString email = QStringLiteral("admin@demo.zumbel.local");
    const QString password = QStringLiteral("Demo-Admin-1");
    // Sends a real mouse click to any kind of widget and then waits for what it opens. A name that
    // is not found is passed over without the wait.
    const auto click = [](ZumbelStaffApp *app, const QString &name) {
        if (auto *widget = app->findChild<QWidget *>(name)) {
            QTest::mouseClick(widget, Qt::LeftButton);
            settle(400);
        }
    };
    // Fills in the form for the first child and adds the next two as involved. That takes three
    // children, so with fewer the form is not opened at all.
    const auto openForm = [click](ProviderContainer &container, ZumbelStaffApp *app) {
        const QList<Child> all = await(container.future(visibleChildrenProvider));
        if (all.size() < 3)
            return;
        container.read(routerProvider)->push("/incident/new?childId=" + all.at(0).id());
        settle(600);
        // The picker is opened afresh for each child. The waits let it appear before its row is
        // looked up and close before the button is pressed again.
        for (int i : {1, 2}) {
            click(app, "addInvolvedChildButton");
            // The row's own signal: a synthetic click may read as a drag of the sheet.
            if (auto *row = app->findChild<QWidget *>("pickerRow_" + all.at(i).id()))
                QMetaObject::invokeMethod(row, "clicked");
            settle(400);
        }
        // The added children may lie below the visible part, so the page is scrolled until the
        // button under them shows with 40 pixels to spare.
        auto *form = app->findChild<QScrollArea *>("incidentReportScroll");
        auto *add = app->findChild<QWidget *>("addInvolvedChildButton");
        if (form && add)
            form->ensureWidgetVisible(add, 0, 40);
    };
    // Opens the list and presses the button for older entries if there is one, so that both can be
    // in the picture. The wait before it is for the list to load, and the button may not exist
    // until then.
    const auto openList = [](ProviderContainer &container, ZumbelStaffApp *app) {
        container.read(routerProvider)->push("/admin/incidents");
        settle(800);
        if (auto *older = app->findChild<QPushButton *>("showOlderButton"))
            older->click();
        settle(300);
    };
    return {
        {"incident_form", email, password, "/home", openForm},
        {"incident_picker", email, password, "/home",
         [click](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->push("/incident/new");
             settle(600);
             click(app, "incidentChildField");
         }},
        {"incidents_list", email, password, "/home", openList},
        {"incident_detail", email, password, "/home",
         [openList](ProviderContainer &container, ZumbelStaffApp *app) {
             // Uses openList and not the bare route, because the tile is looked up by a fixed id
             // and may be among the older entries.
             openList(container, app);
             if (auto *tile = app->findChild<QWidget *>("incidentTile_da000000-0000-4000-8000-000000000002"))
                 QTest::mouseClick(tile, Qt::LeftButton);
         }},
        {"child_incidents", email, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) {
             // The child's name travels along as the route's extra value, so the page is handed
             // its title together with the id.
             container.read(routerProvider)
                 ->push("/child/d4000000-0000-4000-8000-000000000007/incidents", QStringLiteral("Oliver Smith"));
         }},
        {"incidents_offline", email, password, "/home",
         [openList](ProviderContainer &container, ZumbelStaffApp *app) {
             // The report is made first and the list opened afterwards, with the connection still
             // gone, so the list has to deal with an entry that has not been sent.
             reportOffline(container);
             openList(container, app);
         }},
        // The same list once the connection is back and the drain has sent the report.
        {"incidents_offline_back", email, password, "/home",
         [openList](ProviderContainer &container, ZumbelStaffApp *app) {
             reportOffline(container);
             setConnected(container, true);
             // Time for the queued report to be sent. The list is opened afterwards, so that it
             // shows the state after the sending and not the change itself.
             settle(1500);
             openList(container, app);
         }},
        // After a drain: a change of a child's day set aside, and a queued one
        // another device's value kept out; the banner names both.
        {"sync_named", email, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) {
             const QList<Child> all = await(container.future(visibleChildrenProvider));
             if (all.isEmpty())
                 return;
             // Builds the change the way the app queues one: the day is named by child, school,
             // class and date, and the changed column is set apart from it.
             DayChange change;
             change.day = QJsonObject{{QStringLiteral("child_id"), all.at(0).id()},
                                      {QStringLiteral("school_id"), all.at(0).schoolId()},
                                      {QStringLiteral("class_id"), all.at(0).classId().value_or(QString())},
                                      {QStringLiteral("log_date"), platform::core::formatDate(QDate::currentDate())}};
             change.set(QStringLiteral("lunch_status"), QStringLiteral("ate_well"), QJsonValue());
             auto outbox = container.read(outboxServiceProvider);
             QCoro::waitFor(outbox->enqueue(QStringLiteral("daily_log"), QStringLiteral("upsert"),
                                            platform::core::newUuidV4(), change.payload()));
             // Takes the next queued operation, which in this shot's new database is the one just
             // put in. kMaxAttempts - 1 counts as the tries already made, so this one refusal
             // reaches the limit and the operation is set aside without four real ones before it.
             if (const auto op = await(outbox->nextPending()))
                 QCoro::waitFor(outbox->markFailed(op->id, QStringLiteral("refused"), OutboxService::kMaxAttempts - 1));
             // A second child lets the banner name two different days. With one child in the
             // school the same child is used for both.
             const Child second = all.size() > 1 ? all.at(1) : all.at(0);
             // The change is used again with another child; the queued operation is not affected,
             // as its payload was made before.
             change.day.insert(QStringLiteral("child_id"), second.id());
             // The notice is written straight into the app's database, since the shot needs what a
             // drain leaves behind and not the drain itself. change is captured by value because
             // the function may run after this statement has moved on.
             QCoro::waitFor(
                 container.read(appDatabaseProvider)->database().run([change](platform::sqlite::Connection &c) {
                     recordKeptNotice(c, 1, change,
                                      QJsonObject{{QStringLiteral("arrival_mood"), QStringLiteral("tired")}});
                 }));
             settle(600);
         }},
        // A write queued before the update, with nobody signed in since, that
        // this account cannot store: the banner tells that it waits.
        {"sync_before_update", email, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) {
             const QList<Child> all = await(container.future(visibleChildrenProvider));
             if (all.isEmpty())
                 return;
             const QString id = platform::core::newUuidV4();
             // The operation is put into the table directly and not through the outbox's enqueue,
             // so it carries none of what enqueue would add to it. That is how this shot gets a
             // row of the older kind.
             PendingOperationsCompanion op = PendingOperationsCompanion::insert(QStringLiteral("incident_child"),
                                                                                QStringLiteral("insert"), id);
             // incident_id is a new random id that names no stored incident, so the row refers to
             // something the backend does not have. The row's own id is the one the operation is
             // filed under.
             const QJsonObject row{{QStringLiteral("id"), id},
                                   {QStringLiteral("incident_id"), platform::core::newUuidV4()},
                                   {QStringLiteral("child_id"), all.at(0).id()}};
             op.payloadJson = std::optional<QString>(QString::fromUtf8(platform::core::toJsonText(row)));
             QCoro::waitFor(container.read(appDatabaseProvider)->pendingOperations().insert(std::move(op)));
             // Longer than in the neighbouring shots, so that the app has time to try the queued
             // row before the picture is taken.
             settle(1500);
         }},
        // A queued write refused for the fifth time, set aside: the banner says so.
        {"sync_set_aside", email, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) {
             auto outbox = container.read(outboxServiceProvider);
             QCoro::waitFor(outbox->enqueue(QStringLiteral("incident"), QStringLiteral("insert"),
                                            platform::core::newUuidV4(),
                                            QJsonObject{{QStringLiteral("description"), QStringLiteral("Refused")}}));
             // As in "sync_named", one refusal counted on top of kMaxAttempts - 1 reaches the
             // limit at once.
             if (const auto op = await(outbox->nextPending()))
                 QCoro::waitFor(outbox->markFailed(op->id, QStringLiteral("refused"), OutboxService::kMaxAttempts - 1));
             settle(400);
         }},
    };
}

// The first tile of the open list whose child is present today.
DailyLogChildTile *firstPresentTile(ZumbelStaffApp *app)
{
    // Tiles of hidden pages are found as well, so visibility is tested first. In progress and
    // complete are the two states that count as present here; a child not started or absent is
    // passed over. The result is null when no child fits, and callers must then leave their shot
    // as it is.
    for (auto *tile : app->findChildren<DailyLogChildTile *>())
        if (tile->isVisible() &&
            (tile->status() == DailyLogStatus::inProgress || tile->status() == DailyLogStatus::complete))
            return tile;
    return nullptr;
}

// Another device's write of the child's day today.
void storeToday(platform::state::ProviderContainer &container, const QString &childId, const QJsonObject &columns)
{
    // Goes through the client and not through the app's repository or outbox, so the open app
    // learns nothing of it, just as with a write from elsewhere. It is an update, so a child
    // without a log today gets none; the callers pick tiles whose child already has one.
    await(container.read(backendClientProvider)
              ->from(QStringLiteral("daily_logs"))
              .update(columns)
              .eq(QStringLiteral("child_id"), childId)
              .eq(QStringLiteral("log_date"), platform::core::formatDate(QDate::currentDate()))
              .execute());
}

// The daily log of the demo's first class: today's arrivals, a past weekday
// with its summary sheet, a Saturday and a weekday holiday of this year.
QList<Shot> dailyLogShots()
{
    using platform::state::ProviderContainer;
    const QString email = QStringLiteral("admin@demo.zumbel.local");
    const QString password = QStringLiteral("Demo-Admin-1");
    // The day is passed as the route's extra value, with the present time of day added to make a
    // full QDateTime.
    const auto openOn = [](ProviderContainer &container, const QDate &date) {
        container.read(routerProvider)->push("/daily-log/" + kFirstClass, QDateTime(date, QTime::currentTime()));
    };
    // The last day before today that is not a weekend day. Qt counts Monday as 1 and Sunday as 7,
    // so on a Monday the loop goes from Sunday over Saturday to Friday.
    QDate pastWeekday = QDate::currentDate().addDays(-1);
    while (pastWeekday.dayOfWeek() > 5)
        pastWeekday = pastWeekday.addDays(-1);
    // Starts from yesterday, so today is never taken: on a Saturday the result is the one a week
    // ago.
    QDate saturday = QDate::currentDate().addDays(-1);
    while (saturday.dayOfWeek() != 6)
        saturday = saturday.addDays(-1);
    const auto past = [openOn, pastWeekday](ProviderContainer &container, ZumbelStaffApp *) {
        openOn(container, pastWeekday);
    };
    return {
        {"log_day_today", email, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) {
             // Without a date as extra value, in contrast to openOn, the route is left to choose
             // the day itself.
             container.read(routerProvider)->push("/daily-log/" + kFirstClass);
         }},
        // The class of the demo's child with an anaphylactic allergy.
        {"log_day_second_class", email, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) {
             container.read(routerProvider)->push("/daily-log/" + kSecondClass);
         }},
        // "All present" pressed offline, then the connection back: the
        // reconnection refresh and the drain, the day as stored after it.
        {"log_day_reconnected", email, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             // The order is the point of this shot: the list loads while connected, the connection
             // goes, the button is pressed, and only then does the connection return. Gone before
             // the load, it would leave no children to mark.
             container.read(routerProvider)->push("/daily-log/" + kFirstClass);
             settle(1500);
             setConnected(container, false);
             settle(300);
             if (auto *button = app->findChild<QPushButton *>(QStringLiteral("dailyLogAllPresent")))
                 button->click();
             settle(800);
             // Closes whatever the press has opened, so that nothing lies over the day when the
             // picture is taken.
             app->host()->dismissAllModals();
             setConnected(container, true);
             // Long enough for both the sending of the queued marks and the reload of the day,
             // which the picture is to show together.
             settle(2500);
         }},
        // Another device changes a child's arrival mood while the editor is
        // open; the save tells so, and the editor shows the stored day.
        {"log_editor_kept", email, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->push("/daily-log/" + kFirstClass);
             settle(1500);
             DailyLogChildTile *present = firstPresentTile(app);
             if (!present)
                 return;
             // The child's id is read from the tile's object name, which is the prefix followed by
             // the id. The prefix has 13 characters, so mid(13) gives the id; a change to how
             // tiles are named breaks this.
             const QString childId = present->objectName().mid(QStringLiteral("dailyLogTile_").size());
             const auto storeMood = [&](const QString &mood) {
                 storeToday(container, childId, {{QStringLiteral("arrival_mood"), mood}});
             };
             // The same day every time the shot is taken: the editor opens on
             // "upset", another device stores "tired", this one chooses "unwell".
             storeMood(QStringLiteral("upset"));
             // The editor has to open between the two stored moods. "upset" is then the value it
             // starts from, and "tired" is the one that it does not know about when it saves.
             QTest::mouseClick(present, Qt::LeftButton);
             settle(1500);
             storeMood(QStringLiteral("tired"));
             // The choice is made by a click on the box, so the editor takes it as the user's own
             // change. A missing box leaves the mood alone, and the save then has nothing to clash
             // with.
             if (auto *mood = app->findChild<platform::ui::ChoiceBoxes *>(QStringLiteral("arrivalMood")))
                 if (auto *unwell = mood->box(QStringLiteral("unwell")))
                     QTest::mouseClick(unwell, Qt::LeftButton);
             if (auto *save = app->findChild<QAbstractButton *>(QStringLiteral("childLogSave")))
                 save->click();
             settle(1500);
         }},
        // Another device marks a present child absent while the editor is
        // open on her; the mood chosen here is saved beside the absence, and
        // the editor says so over the stored day.
        {"log_editor_presence_changed", email, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->push("/daily-log/" + kFirstClass);
             settle(1500);
             DailyLogChildTile *present = firstPresentTile(app);
             if (!present)
                 return;
             const QString childId = present->objectName().mid(QStringLiteral("dailyLogTile_").size());
             const auto store = [&](const QJsonObject &columns) { storeToday(container, childId, columns); };
             // Present with a mood this device does not choose, every time the shot is taken.
             store({{QStringLiteral("is_present"), true}, {QStringLiteral("arrival_mood"), QStringLiteral("upset")}});
             QTest::mouseClick(present, Qt::LeftButton);
             settle(1500);
             // The two devices change different columns, presence and reason there and the mood
             // here. That makes the case differ from "log_editor_kept", where both change the
             // mood.
             store({{QStringLiteral("is_present"), false},
                    {QStringLiteral("absence_reason"), QStringLiteral("Sick - parent phoned")}});
             if (auto *mood = app->findChild<platform::ui::ChoiceBoxes *>(QStringLiteral("arrivalMood")))
                 if (auto *happy = mood->box(QStringLiteral("happy")))
                     QTest::mouseClick(happy, Qt::LeftButton);
             if (auto *save = app->findChild<QAbstractButton *>(QStringLiteral("childLogSave")))
                 save->click();
             settle(1500);
         }},
        // "All present" over a list read before another device marked a child
        // absent: the child stays absent, and the message says how many.
        {"log_all_present_left", email, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             auto client = container.read(backendClientProvider);
             const QList<Child> all = await(container.future(visibleChildrenProvider));
             if (all.isEmpty())
                 return;
             // A child enrolled this morning, whom the list shows without a log.
             const QString childId = platform::core::newUuidV4();
             // A new child is made for each take, because the case needs one without a log today,
             // and a child used before has one. In two themes and two languages a full run adds
             // four to the class.
             await(client->from(QStringLiteral("children"))
                       .insert(QJsonObject{{QStringLiteral("id"), childId},
                                           {QStringLiteral("school_id"), all.at(0).schoolId()},
                                           {QStringLiteral("class_id"), kFirstClass},
                                           {QStringLiteral("first_name"), QStringLiteral("Thabo")},
                                           {QStringLiteral("last_name"), QStringLiteral("Khumalo")},
                                           {QStringLiteral("date_of_birth"), QStringLiteral("2024-02-11")}})
                       .execute());
             container.read(routerProvider)->push("/daily-log/" + kFirstClass);
             settle(1500);
             // Written after the list has loaded, so the list still shows the child without a log
             // when the button is pressed. Written before, it would be read with the list, and
             // there would be nothing to find out.
             await(client->from(QStringLiteral("daily_logs"))
                       .insert(QJsonObject{
                           {QStringLiteral("child_id"), childId},
                           {QStringLiteral("school_id"), all.at(0).schoolId()},
                           {QStringLiteral("class_id"), kFirstClass},
                           {QStringLiteral("log_date"), platform::core::formatDate(QDate::currentDate())},
                           {QStringLiteral("is_present"), false},
                           {QStringLiteral("absence_reason"), QStringLiteral("Chickenpox – mother phoned")}})
                       .execute());
             if (auto *button = app->findChild<QPushButton *>(QStringLiteral("dailyLogAllPresent")))
                 button->click();
             settle(2500);
         }},
        {"log_day_past", email, password, "/home", past},
        {"log_day_view_only", email, password, "/home",
         [past](ProviderContainer &container, ZumbelStaffApp *app) {
             past(container, app);
             // The tiles appear once the day has been fetched, so they are looked for after this
             // wait.
             settle(1200);
             // The first child with a log of that day.
             for (auto *tile : app->findChildren<DailyLogChildTile *>())
                 if (tile->isVisible() && tile->status() != DailyLogStatus::notStarted) {
                     // Calls the tile's signal by name instead of sending a mouse event, so the
                     // tile's position on the page does not matter.
                     QMetaObject::invokeMethod(tile, "clicked");
                     return;
                 }
         }},
        {"log_day_weekend", email, password, "/home",
         [openOn, saturday](ProviderContainer &container, ZumbelStaffApp *) { openOn(container, saturday); }},
        {"log_day_holiday", email, password, "/home",
         [openOn](ProviderContainer &container, ZumbelStaffApp *) {
             QStringList days = await(container.future(schoolHolidaysProvider)).values();
             // The dates are ISO texts, year first, so sorting them as text puts them in order of
             // time and the earliest fitting holiday is chosen in each run.
             days.sort();
             for (const QString &day : days) {
                 const QDate date = QDate::fromString(day, Qt::ISODate);
                 // Takes the first holiday from Monday to Friday, as one on a weekend would look
                 // like the weekend shot. If there is none, no day is opened.
                 if (date.dayOfWeek() <= 5) {
                     openOn(container, date);
                     return;
                 }
             }
         }},
    };
}

// The administration screens of the demo school, as its administrator sees them.
QList<Shot> adminShots()
{
    using platform::state::ProviderContainer;
    const QString email = QStringLiteral("admin@demo.zumbel.local");
    const QString password = QStringLiteral("Demo-Admin-1");
    // Gives back a prepare function that opens the route. It keeps the pointer and not a copy of
    // the text, so it may be called with string literals only, which last as long as the program.
    const auto push = [](const char *route) {
        return [route](ProviderContainer &container, ZumbelStaffApp *) {
            container.read(routerProvider)->push(QString::fromLatin1(route));
        };
    };
    // For rows whose ids are not known beforehand: finds the first visible widget whose name
    // starts with the prefix, or null if the list is empty.
    const auto firstNamed = [](ZumbelStaffApp *app, const QString &prefix) -> QWidget * {
        for (QWidget *widget : app->findChildren<QWidget *>())
            if (widget->objectName().startsWith(prefix) && widget->isVisible())
                return widget;
        return nullptr;
    };
    return {
        {"adm_hub", email, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) { container.read(routerProvider)->go("/admin"); }},
        {"adm_staff_codes", email, password, "/home", push("/admin/staff")},
        // A headmaster's form: no Administrator code offered.
        {"adm_staff_codes_headmaster", "headmaster@demo.zumbel.local", "Demo-Headmaster-1", "/home",
         push("/admin/staff")},
        {"adm_staff_dialog", email, password, "/home",
         [push](ProviderContainer &container, ZumbelStaffApp *app) {
             // push makes the function and the second pair of brackets runs it at once, so that
             // this shot can go on from the open page.
             push("/admin/staff")(container, app);
             // The form must be there before the address is typed, and the address before the
             // button is pressed, since the button works with what the field holds.
             settle(900);
             if (auto *emailField = app->findChild<QLineEdit *>(QStringLiteral("staffGenerateEmail")))
                 emailField->setText(QStringLiteral("new.teacher@example.com"));
             if (auto *button = app->findChild<QPushButton *>(QStringLiteral("staffGenerateButton")))
                 button->click();
         }},
        {"adm_staff_current", email, password, "/home",
         [push](ProviderContainer &container, ZumbelStaffApp *app) {
             push("/admin/staff")(container, app);
             settle(600);
             // Tabs count from 0, so 1 is the second one.
             if (auto *tabs = app->findChild<QTabBar *>(QStringLiteral("staffTabs")))
                 tabs->setCurrentIndex(1);
         }},
        {"adm_staff_sheet", email, password, "/home",
         [push](ProviderContainer &container, ZumbelStaffApp *app) {
             push("/admin/staff")(container, app);
             settle(600);
             if (auto *tabs = app->findChild<QTabBar *>(QStringLiteral("staffTabs")))
                 tabs->setCurrentIndex(1);
             // The second wait is for the rows, which are looked for on the second tab after it
             // has been chosen.
             settle(900);
             for (QWidget *widget : app->findChildren<QWidget *>()) {
                 if (!widget->objectName().startsWith(QStringLiteral("staffTile_")) || !widget->isVisible())
                     continue;
                 // A visible chevron marks a row that opens a sheet. Rows without one are passed
                 // over, since a click on them would leave the picture without its sheet.
                 if (!widget->findChild<QWidget *>(QStringLiteral("staffTileChevron"))->isVisible())
                     continue;
                 QTest::mouseClick(widget, Qt::LeftButton);
                 break;
             }
         }},
        // Generate pressed and its answer lost: the form says it may have been saved.
        {"adm_staff_may_have_been_saved", email, password, "/home",
         [push](ProviderContainer &container, ZumbelStaffApp *app) {
             push("/admin/staff")(container, app);
             settle(900);
             // The texts are taken from the container, so the message is in the language of the
             // shot.
             const auto texts = container.read(appLocalizationsProvider);
             // The failure is made up here and handed to the function that shows it: status 0 with
             // the code "network" stands for a connection that broke before an answer came. The
             // form's button is not pressed, so no code is made on the backend.
             if (auto *form = app->findChild<QWidget *>(QStringLiteral("staffGenerateForm")))
                 showCreateErrorBar(form, *texts,
                                    std::make_exception_ptr(platform::core::BackendError(
                                        0, QStringLiteral("network"), QStringLiteral("Connection closed"))),
                                    texts->text(QStringLiteral("staffGenerateButton")));
         }},
        {"adm_parent_codes", email, password, "/home", push("/admin/invite-codes")},
        {"adm_audit", email, password, "/home", push("/admin/audit")},
        {"adm_audit_sheet", email, password, "/home",
         [push, firstNamed](ProviderContainer &container, ZumbelStaffApp *app) {
             push("/admin/audit")(container, app);
             settle(1200);
             // The entries and their ids depend on what has happened on the backend so far, so the
             // first visible one is taken and not a fixed one.
             if (auto *tile = firstNamed(app, QStringLiteral("auditTile_")))
                 QTest::mouseClick(tile, Qt::LeftButton);
         }},
        {"adm_school", email, password, "/home", push("/admin/school-settings")},
        {"adm_school_sheet", email, password, "/home",
         [push](ProviderContainer &container, ZumbelStaffApp *app) {
             push("/admin/school-settings")(container, app);
             settle(900);
             if (auto *edit = app->findChild<QPushButton *>(QStringLiteral("schoolEditButton")))
                 edit->click();
         }},
        {"adm_invite_picker", email, password, "/home",
         [push](ProviderContainer &container, ZumbelStaffApp *app) {
             push("/admin/invite-codes")(container, app);
             settle(900);
             if (auto *selector = app->findChild<QWidget *>(QStringLiteral("parentCodeSelector")))
                 QTest::mouseClick(selector, Qt::LeftButton);
         }},
    };
}

} // namespace

// The billing screens of the demo school: the hub as administrator and as
// super administrator, the settings form and the template sheet.
static QList<Shot> billingShots()
{
    using platform::state::ProviderContainer;
    const QString super = QStringLiteral("superadmin@demo.zumbel.local");
    const QString superPassword = QStringLiteral("Demo-SuperAdmin-1");
    // Like the helper in adminShots, but it keeps its own copy of the location, so it may also be
    // given a text that was put together for the call.
    const auto push = [](const QString &location) {
        return [location](ProviderContainer &container, ZumbelStaffApp *) {
            container.read(routerProvider)->push(location);
        };
    };
    return {
        {"billing_hub_admin", "admin@demo.zumbel.local", "Demo-Admin-1", "/home", push("/billing")},
        {"billing_hub_super", super, superPassword, "/home", push("/billing")},
        {"billing_settings", super, superPassword, "/home", push("/billing/settings")},
        {"fee_templates", super, superPassword, "/home", push("/billing/templates")},
        {"fee_template_sheet", super, superPassword, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->push("/billing/templates");
             // The button that opens the sheet belongs to the page pushed just above, which needs
             // this time to load.
             settle(900);
             if (auto *tile = app->findChild<QAbstractButton *>(QStringLiteral("feeTemplatesAdd")))
                 tile->click();
         }},
    };
}

// Monthly invoice generation before and after a run, its month picker, and
// the overdue list of the demo school. Each run bills a month of its own far
// ahead, so every shot shows lines created (on a freshly seeded stand-in).
static QList<Shot> invoiceRunShots()
{
    using platform::state::ProviderContainer;
    const QString super = QStringLiteral("superadmin@demo.zumbel.local");
    const QString superPassword = QStringLiteral("Demo-SuperAdmin-1");
    // Opens the page and gives back its screen, or null if the page did not come up. Callers test
    // for null before they set the month.
    const auto openGenerate = [](ProviderContainer &container, ZumbelStaffApp *app) {
        container.read(routerProvider)->push("/billing/generate");
        settle(900);
        return app->findChild<GenerateInvoicesScreen *>();
    };
    // Presses Generate, confirms, and scrolls to the result at the page's foot.
    const auto generateAndShow = [](ZumbelStaffApp *app, GenerateInvoicesScreen *screen) {
        // The press leads to a question first, and the run starts once that is accepted. The wait
        // between the two lookups gives the question time to appear.
        if (auto *button = app->findChild<QPushButton *>(QStringLiteral("generateButton")))
            button->click();
        settle(500);
        if (auto *accept = app->findChild<QPushButton *>(QStringLiteral("confirmAccept")))
            accept->click();
        // Asks every 100 ms whether the result is there, up to 100 times, so it waits ten seconds
        // at most and goes on sooner when the run is done. After ten seconds the picture is taken
        // as the page then stands.
        for (int i = 0; i < 100 && !screen->resultCount(); ++i)
            settle(100);
        // The result makes the page longer, and the scroll bar's maximum is right only after the
        // layout has run.
        settle(200);
        if (auto *scroll = screen->findChild<QScrollArea *>())
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    };
    // Bills the month's templates that chosen takes while Emma and Sizwe,
    // the eldest Mahlangu (Sunflowers), are away: a first run before they came.
    const auto billWithoutTwo = [](ProviderContainer &container, const QDate &month, const QDate &due,
                                   bool (*chosen)(const FeeTemplate &)) {
        const QString school = QStringLiteral("d1000000-0000-4000-8000-000000000001");
        const QStringList away{QStringLiteral("d4000000-0000-4000-8000-000000000011"),
                               QStringLiteral("d4000000-0000-4000-8000-000000000009")};
        auto repository = container.read(billingRepositoryProvider);
        QList<FeeTemplate> billed;
        // The id prefix limits the run to the templates that came with the demo data. Those added
        // by "generate_invoices_tuition" have other ids and would otherwise be billed here on a
        // later run. chosen is a plain function pointer, so it takes lambdas without captures.
        for (const FeeTemplate &t : await(repository->getFeeTemplates(school)))
            if (t.id().startsWith(QStringLiteral("e3000000-")) && t.isActive() && chosen(t))
                billed.append(t);
        // The children have to be inactive exactly while the invoices are made. Set active again
        // afterwards, they are the ones whom the second run, made on the screen, finds without
        // lines.
        auto children = container.read(childrenRepositoryProvider);
        for (const QString &child : away)
            await(children->updateChild(child, QJsonObject{{QStringLiteral("is_active"), false}}));
        await(repository->generateInvoices(month, due, school, billed));
        for (const QString &child : away)
            await(children->updateChild(child, QJsonObject{{QStringLiteral("is_active"), true}}));
    };
    // Generate opened from the billing hub, run, then "View Invoices": the
    // list in its place; back from the list: the hub again.
    const auto viewInvoices = [openGenerate, generateAndShow](ProviderContainer &container, ZumbelStaffApp *app,
                                                              bool back) {
        // The counter belongs to the lambda's code and not to its copies, so both shots built on
        // it share it. Two shots in two themes and two languages make eight runs, 48 to 55 months
        // ahead. It starts at 0 again in each run of the program.
        static int run = 0;
        container.read(routerProvider)->push("/billing");
        settle(600);
        auto *screen = openGenerate(container, app);
        if (!screen)
            return;
        // The month is set before Generate is pressed, and run is raised in the same step, so the
        // next take bills a month that has no lines yet.
        screen->setBillingPeriod(QDate::currentDate().addMonths(48 + run++));
        generateAndShow(app, screen);
        if (auto *view = app->findChild<QPushButton *>(QStringLiteral("generateViewInvoices")))
            view->click();
        settle(900);
        // The first of the two shots ends on the list; the other goes one step back from there.
        if (!back)
            return;
        if (auto *arrow = app->findChild<QAbstractButton *>(QStringLiteral("invoicesBack")))
            arrow->click();
    };
    return {
        {"generate_view_invoices", super, superPassword, "/home",
         [viewInvoices](ProviderContainer &container, ZumbelStaffApp *app) { viewInvoices(container, app, false); }},
        {"generate_view_invoices_back", super, superPassword, "/home",
         [viewInvoices](ProviderContainer &container, ZumbelStaffApp *app) { viewInvoices(container, app, true); }},
        {"generate_invoices", super, superPassword, "/home",
         [openGenerate](ProviderContainer &container, ZumbelStaffApp *app) { openGenerate(container, app); }},
        {"generate_invoices_picker", super, superPassword, "/home",
         [openGenerate](ProviderContainer &container, ZumbelStaffApp *app) {
             // The shot stops at the open picker, so no month is chosen and nothing is billed.
             if (openGenerate(container, app))
                 if (auto *card = app->findChild<QAbstractButton *>(QStringLiteral("generatePeriodCard")))
                     card->click();
         }},
        {"generate_invoices_done", super, superPassword, "/home",
         [openGenerate, generateAndShow](ProviderContainer &container, ZumbelStaffApp *app) {
             // A counter of its own, for the months 6 to 9 ahead in a full run. The other shots
             // start at 12, 24 and 48 ahead and at 30 and 60 back, so their months do not meet.
             static int run = 0;
             auto *screen = openGenerate(container, app);
             if (!screen)
                 return;
             screen->setBillingPeriod(QDate::currentDate().addMonths(6 + run++));
             generateAndShow(app, screen);
         }},
        // A second run of a month: Emma and Sizwe, the eldest Mahlangu
        // (Sunflowers), were away for the first, which was due on the 1st;
        // one music line of it was cancelled, and Music and movement is
        // billed beside the tuition. The late lines are due on the 7th.
        {"generate_invoices_rerun", super, superPassword, "/home",
         [openGenerate, generateAndShow, billWithoutTwo](ProviderContainer &container, ZumbelStaffApp *app) {
             static int run = 0;
             const QString school = QStringLiteral("d1000000-0000-4000-8000-000000000001");
             const QDate today = QDate::currentDate().addMonths(24 + run++);
             // Brings the date to the first of its month. The day of the month in today depends on
             // when the shot is taken, while the first run's due date and the period label are to
             // be those of the whole month.
             const QDate month(today.year(), today.month(), 1);
             auto repository = container.read(billingRepositoryProvider);
             // The first run leaves out the once-off fees and is due on the first day of the
             // month, which is why month is given twice.
             billWithoutTwo(container, month, month,
                            [](const FeeTemplate &t) { return t.category() != FeeCategory::onceOff; });
             // One music line of the month cancelled: not billed again.
             const QString label = BillingRepository::periodLabel(month);
             // The period label at the end of the fee name ties the line to this month, so music
             // lines of other months stay as they are. Only pending lines are looked through, and
             // the first match ends the loop, so one line is cancelled.
             for (const FeeAssignmentWithDetails &line :
                  await(repository->getFeeAssignments(school, FeeAssignmentStatus::pending)))
                 if (line.feeName().startsWith(QStringLiteral("Music")) && line.feeName().endsWith(label)) {
                     await([&]() -> QCoro::Task<bool> {
                         co_await repository->updateAssignmentStatus(line.id(), FeeAssignmentStatus::cancelled);
                         co_return true;
                     }());
                     break;
                 }
             // The screen is opened after the first run and the cancelling are done, so that it
             // starts from the month as these have left it.
             auto *screen = openGenerate(container, app);
             if (!screen)
                 return;
             screen->setBillingPeriod(month);
             settle(300);
             // The template is found by its fixed id in the demo data. A click turns its tick
             // round, so it counts on the tick being off when the page opens; the wait above lets
             // the page settle on the new month first.
             if (auto *music = app->findChild<QAbstractButton *>(
                     QStringLiteral("generateTemplate_e3000000-0000-4000-8000-000000000003")))
                 music->click();
             generateAndShow(app, screen);
         }},
        // A month long past billed again: Emma and Sizwe, away for its first
        // run, are billed late, due six days from today as the month's lines
        // were due six days after its start, and not overdue.
        {"generate_invoices_late", super, superPassword, "/home",
         [openGenerate, generateAndShow, billWithoutTwo](ProviderContainer &container, ZumbelStaffApp *app) {
             static int run = 0;
             // Counts backwards, so the takes use the months 30, 31, 32 and 33 back.
             const QDate today = QDate::currentDate().addMonths(-30 - run++);
             const QDate month(today.year(), today.month(), 1);
             // Only the tuition is billed, due six days after the first: for a month that begins
             // on 1 March that is 7 March.
             billWithoutTwo(container, month, month.addDays(6),
                            [](const FeeTemplate &t) { return t.category() == FeeCategory::tuition; });
             auto *screen = openGenerate(container, app);
             if (!screen)
                 return;
             screen->setBillingPeriod(month);
             generateAndShow(app, screen);
         }},
        // A month long past whose tuition was billed, the registration fee
        // ticked for the first time: its lines are due six days from today,
        // as every line written once the month has lines, and the result
        // says so.
        {"generate_invoices_late_template", super, superPassword, "/home",
         [openGenerate, generateAndShow](ProviderContainer &container, ZumbelStaffApp *app) {
             static int run = 0;
             const QString school = QStringLiteral("d1000000-0000-4000-8000-000000000001");
             const QDate today = QDate::currentDate().addMonths(-60 - run++);
             const QDate month(today.year(), today.month(), 1);
             auto repository = container.read(billingRepositoryProvider);
             QList<FeeTemplate> tuition;
             // The same choice of templates as in billWithoutTwo, but nobody is set inactive here.
             // All children have their tuition lines afterwards, so the lines that the second run
             // adds come from the registration fee.
             for (const FeeTemplate &t : await(repository->getFeeTemplates(school)))
                 if (t.id().startsWith(QStringLiteral("e3000000-")) && t.isActive() &&
                     t.category() == FeeCategory::tuition)
                     tuition.append(t);
             // Done before the screen opens: the month must already have lines for the late due
             // date to apply to the new ones.
             await(repository->generateInvoices(month, month.addDays(6), school, tuition));
             auto *screen = openGenerate(container, app);
             if (!screen)
                 return;
             screen->setBillingPeriod(month);
             settle(300);
             if (auto *registration = app->findChild<QAbstractButton *>(
                     QStringLiteral("generateTemplate_e3000000-0000-4000-8000-000000000004")))
                 registration->click();
             generateAndShow(app, screen);
         }},
        // A second Ladybirds tuition meets children billed already, and the
        // Sunflowers' own tuition left unticked leaves them out of the
        // all-classes one: the result says both. Adds the two templates to the
        // demo school once, so it comes after the other generation shots.
        {"generate_invoices_tuition", super, superPassword, "/home",
         [openGenerate, generateAndShow](ProviderContainer &container, ZumbelStaffApp *app) {
             static int run = 0;
             const QString school = QStringLiteral("d1000000-0000-4000-8000-000000000001");
             auto repository = container.read(billingRepositoryProvider);
             // The stored templates are read once, before anything is added. In the first take
             // neither name is found and both are made; later takes find them and add nothing.
             const QList<FeeTemplate> stored = await(repository->getFeeTemplates(school));
             const auto add = [&](const QString &name, std::optional<QString> classId, double amount) {
                 if (std::none_of(stored.begin(), stored.end(), [&](const FeeTemplate &t) { return t.name() == name; }))
                     await(repository->createFeeTemplate(school, classId, name, amount, FeeType::recurring,
                                                         FeeCategory::tuition, true));
             };
             // Without a class id the template is for all classes, while the second one is for the
             // first class alone. Both are tuition, which is what makes them meet each other in
             // the run.
             add(QStringLiteral("Tuition (all classes)"), std::nullopt, 4000);
             add(QStringLiteral("Ladybirds tuition (new rate)"), kFirstClass, 4400);
             // The page is opened after the templates have been added, so that its list includes
             // them.
             auto *screen = openGenerate(container, app);
             if (!screen)
                 return;
             screen->setBillingPeriod(QDate::currentDate().addMonths(12 + run++));
             settle(300);
             // The template comes ticked and the click takes the tick away, leaving that class's
             // own tuition out of the run.
             if (auto *sunflowers = app->findChild<QAbstractButton *>(
                     QStringLiteral("generateTemplate_e3000000-0000-4000-8000-000000000002")))
                 sunflowers->click();
             generateAndShow(app, screen);
         }},
        {"overdue_list", super, superPassword, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) {
             container.read(routerProvider)->push("/billing/overdue");
         }},
    };
}

// The invoice list of the demo school and its part-paid lines, a part-paid
// line's detail with its payment, and the payment sheet over it.
static QList<Shot> invoiceShots()
{
    using platform::state::ProviderContainer;
    const QString email = QStringLiteral("admin@demo.zumbel.local");
    const QString password = QStringLiteral("Demo-Admin-1");
    // Makes the prepare function for three shots: the page as it opens, the page scrolled to its
    // end, and the page with the payment sheet over it.
    const auto detail = [](bool openSheet, bool scrollToEnd) {
        return [openSheet, scrollToEnd](ProviderContainer &container, ZumbelStaffApp *app) {
            // The line is looked up by its state and not by id, so the shots work with whichever
            // part-paid line comes first. If there is none, the shot stays on the home page.
            const auto lines = await(container.future(feeAssignmentsProvider(FeeAssignmentStatus::partial)));
            if (lines.isEmpty())
                return;
            // The line itself goes along as the route's extra value beside the id in the path, so
            // the page is handed the data it is opened for.
            container.read(routerProvider)->push("/billing/invoices/" + lines.first().id(), lines.first());
            settle(900);
            if (auto *area = app->findChild<QScrollArea *>(QStringLiteral("invoiceDetailScroll")); area && scrollToEnd)
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            if (!openSheet)
                return;
            // The sheet is opened but no payment is entered or sent, so the line is still
            // part-paid for the takes that follow.
            if (auto *button = app->findChild<QAbstractButton *>(QStringLiteral("invoiceRecordPayment")))
                button->click();
        };
    };
    return {
        {"invoices_list", email, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) {
             container.read(routerProvider)->push("/billing/invoices");
         }},
        // Part-paid lines: what is still owed, and what they billed beside it.
        {"invoices_list_partial", email, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->push("/billing/invoices");
             // The filter is pressed after the list has loaded, as the pills are looked up on the
             // open page.
             settle(900);
             if (auto *pill = app->findChild<QAbstractButton *>(QStringLiteral("invoicesPill_partial")))
                 pill->click();
         }},
        {"invoice_detail", email, password, "/home", detail(false, false)},
        {"invoice_detail_end", email, password, "/home", detail(false, true)},
        {"invoice_payment_sheet", email, password, "/home", detail(true, false)},
    };
}

// The families screens of the demo school as its administrator sees them:
// the list, two family pages, the sheets, and a child's Family tab.
static QList<Shot> familyShots()
{
    using platform::state::ProviderContainer;
    const QString email = QStringLiteral("admin@demo.zumbel.local");
    const QString password = QStringLiteral("Demo-Admin-1");
    const QString naidoo = QStringLiteral("/families/d3000000-0000-4000-8000-000000000001");
    // Makes a prepare function that opens a route and then, if asked, scrolls a family page and
    // presses a button. Left out, the name is empty and the scroll 0, and both steps are skipped.
    const auto go = [](const QString &route, const QString &clickName = {}, int scroll = 0) {
        return [route, clickName, scroll](ProviderContainer &container, ZumbelStaffApp *app) {
            container.read(routerProvider)->push(route);
            settle(900);
            // A scroll bar limits the value to its range, so a number far too large, such as the
            // 100000 used below, ends at the foot of the page.
            if (auto *area = app->findChild<QScrollArea *>(QStringLiteral("familyDetailScroll")); area && scroll)
                area->verticalScrollBar()->setValue(scroll);
            if (clickName.isEmpty())
                return;
            if (auto *widget = app->findChild<QAbstractButton *>(clickName))
                widget->click();
            settle(600);
        };
    };
    const auto tab = [](const QString &childId) {
        return [childId](ProviderContainer &container, ZumbelStaffApp *app) {
            container.read(routerProvider)->push(QStringLiteral("/child/") + childId);
            settle(900);
            // Takes the first tab bar found on the child's page and chooses its second tab, the
            // family one.
            if (auto *bar = app->findChild<QTabBar *>())
                bar->setCurrentIndex(1);
        };
    };
    // The new-family sheet filled in, pressed, and what its failure told.
    const auto createFamilyTold = [go](const QString &surname, const QString &notes, std::exception_ptr failure) {
        return [go, surname, notes, failure](ProviderContainer &container, ZumbelStaffApp *app) {
            // Opens the list, presses the button that brings up the sheet and waits, so the sheet
            // can be looked up at once in the next line.
            go("/families", "familiesAdd")(container, app);
            // Sheets belong to the window host, so the search starts there and not at the page.
            auto *sheet = app->host()->findChild<QWidget *>(QStringLiteral("createFamilySheet"));
            if (!sheet)
                return;
            if (auto *name = sheet->findChild<QLineEdit *>(QStringLiteral("createFamilySurname")))
                name->setText(surname);
            if (auto *text = sheet->findChild<QPlainTextEdit *>(QStringLiteral("createFamilyNotes")))
                text->setPlainText(notes);
            const auto texts = container.read(appLocalizationsProvider);
            // The failure given by the caller is handed straight to the function that shows it. No
            // family is sent to the backend, so each take starts from the same list.
            showCreateErrorBar(sheet, *texts, failure, texts->text(QStringLiteral("createFamily")));
        };
    };
    return {
        {"families_list", email, password, "/home", go("/families")},
        {"families_create", email, password, "/home", go("/families", "familiesAdd")},
        // Pressed again after its answer was lost, renamed in between; the
        // backend kept the name sent first.
        {"families_create_stored_earlier", email, password, "/home",
         createFamilyTold("Smyth", "Twins",
                          std::make_exception_ptr(platform::core::StoredWithEarlierValues(
                              QStringLiteral("families"), QJsonObject{{"display_name", "Smith Family"}})))},
        // Its answer lost and the family not readable: it may have been stored.
        {"families_create_may_have_been_saved", email, password, "/home",
         createFamilyTold("Nkosi", "",
                          std::make_exception_ptr(platform::core::BackendError(0, QStringLiteral("network"),
                                                                               QStringLiteral("Connection closed"))))},
        {"family_page", email, password, "/home", go(naidoo)},
        {"family_page_alert", email, password, "/home", go("/families/d3000000-0000-4000-8000-000000000002", {}, 260)},
        // Part-paid lines: the balance is what is left to pay on them.
        {"family_page_part_paid", email, password, "/home", go("/families/d3000000-0000-4000-8000-000000000003")},
        // Its invoice tiles: what is owed on each line, of what a part-paid one billed.
        {"family_page_part_paid_tiles", email, password, "/home",
         go("/families/d3000000-0000-4000-8000-000000000003", {}, 100000)},
        {"family_add_parent", email, password, "/home", go(naidoo, "familyAddParent")},
        {"family_edit_parent", email, password, "/home", go(naidoo, "familyParentEdit")},
        {"family_edit", email, password, "/home", go(naidoo, "familyDetailEdit")},
        {"family_link_child", email, password, "/home", go(naidoo, "familyLinkChild")},
        {"family_tab", email, password, "/home", tab("d4000000-0000-4000-8000-000000000007")},
        {"family_tab_none", email, password, "/home", tab("d4000000-0000-4000-8000-000000000011")},
        // A teacher sees the parents of a child in their class too.
        {"family_tab_teacher", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home",
         tab("d4000000-0000-4000-8000-000000000001")},
    };
}

// Takes the pictures one after another against a running backend with the demo data, group by
// group. The groups share that backend and some write to it, so their order decides what later
// pictures show. The name prefix applies to all groups; without one the prefix is empty and fits
// each name. The exit code is 0 after a run and 2 when arguments are missing.
int main(int argc, char **argv)
{
    // Has to come before the QApplication, which reads the variable when it is made. A platform
    // set from outside is kept, e.g. to watch the shots on a screen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    // Tested after QApplication is made, because that takes Qt's own options out of argc and argv;
    // what is left are the program's arguments.
    if (argc < 4) {
        std::fprintf(stderr, "usage: zumbel_frame_shots <api url> <publishable key> <output folder> [name prefix]\n");
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const QString key = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    // An optional fourth argument renders only the shots whose names start with it.
    const QString only = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    QDir().mkpath(out);
    // The first views of four kinds of visitor, without a prepare: nobody signed in, a teacher, an
    // administrator, and a parent, whose account leads to the waiting page.
    const Shot shots[] = {
        {"splash", {}, {}, "/splash", {}},
        {"teacher", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home", {}},
        {"admin", "admin@demo.zumbel.local", "Demo-Admin-1", "/home", {}},
        {"waiting", "parent.naidoo@demo.zumbel.local", "Demo-Parent-1", "/waiting", {}},
    };
    // The shell at the smallest windows the program allows: the rail turned
    // to its end where its destinations do not fit.
    const auto railToEnd = [](platform::state::ProviderContainer &, ZumbelStaffApp *app) {
        // The bar is looked up by name and turned to its maximum. Where the rail fits the window
        // that maximum is the start, so nothing moves.
        if (auto *rail = app->findChild<QScrollBar *>(QStringLiteral("navigationRailScroll")))
            rail->setValue(rail->maximum());
    };
    // Two entries may share a name because their widths differ, and the width is part of the file
    // name: 720 and 960 for the first pair, 960 and 1280 for the second.
    const Shot shellSizes[] = {
        {"shell_admin_small", "admin@demo.zumbel.local", "Demo-Admin-1", "/home", {}, QSize(720, 560)},
        {"shell_admin_small", "admin@demo.zumbel.local", "Demo-Admin-1", "/home", {}, QSize(960, 560)},
        {"shell_admin_small_end", "admin@demo.zumbel.local", "Demo-Admin-1", "/home", railToEnd, QSize(960, 560)},
        {"shell_admin_small_end", "admin@demo.zumbel.local", "Demo-Admin-1", "/home", railToEnd, QSize(1280, 560)},
    };
    // The name is compared by its beginning, so the prefix "shell" takes all four entries and
    // "shell_admin_small_end" the last two. Each entry gives four pictures, two themes in two
    // languages.
    for (const Shot &shot : shellSizes)
        if (shot.name.startsWith(only))
            for (bool dark : {false, true})
                for (const char *language : {"en", "af"})
                    shoot(url, key, out, shot, shot.size.width(), dark, false, QString::fromLatin1(language));
    // Each shot gives six pictures, three widths in two themes. Afrikaans is used for one of them,
    // dark at 800, and the rest are English. The teacher is shown offline at 1000 in both themes,
    // so that the banner for it appears once in light and once in dark.
    for (const Shot &shot : shots)
        if (shot.name.startsWith(only))
            for (int width : {800, 1000, 1280})
                for (bool dark : {false, true})
                    shoot(url, key, out, shot, width, dark, shot.name == "teacher" && width == 1000,
                          dark && width == 800 ? QStringLiteral("af") : QStringLiteral("en"));

    using platform::state::ProviderContainer;
    // Presses a push button by name, does nothing if there is none, and does not wait. A caller
    // that goes on with what the press opens has to settle first.
    const auto click = [](ZumbelStaffApp *app, const char *name) {
        if (auto *button = app->findChild<QPushButton *>(QString::fromLatin1(name)))
            button->click();
    };
    const Shot screens[] = {
        {"login", {}, {}, "/login", {}},
        {"login_errors",
         {},
         {},
         "/login",
         [click](ProviderContainer &, ZumbelStaffApp *app) { click(app, "signInButton"); }},
        {"signup",
         {},
         {},
         "/login",
         [](ProviderContainer &container, ZumbelStaffApp *) {
             // The pointer is captured by value, because the router keeps the builder beyond this
             // function. The container it points to lives until after the window is gone.
             ProviderContainer *scope = &container;
             container.read(routerProvider)->pushScreen([scope]() -> QWidget * { return new SignUpScreen(*scope); });
         }},
        {"signup_errors",
         {},
         {},
         "/login",
         [click](ProviderContainer &container, ZumbelStaffApp *app) {
             ProviderContainer *scope = &container;
             container.read(routerProvider)->pushScreen([scope]() -> QWidget * { return new SignUpScreen(*scope); });
             settle(300);
             // Pressed with all fields empty, which brings up the messages of the fields and sends
             // no account to the backend.
             click(app, "createAccountButton");
         }},
        {"profile", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) { container.read(routerProvider)->go("/profile"); }},
        {"profile_password", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home",
         [click](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->go("/profile");
             settle(500);
             // The sheet is opened directly on the host. The press that follows, with nothing
             // typed in, shows its messages and leaves the password as it is for the later shots
             // that sign in with it.
             ChangePasswordSheet::open(&container, app->host());
             settle(300);
             click(app, "updatePasswordButton");
         }},
        // The demo administrator is set inactive for the moment, so the owner
        // is the school's last administrator: deleting the account is refused
        // (and nothing goes), then the administrator is active again.
        {"profile_delete_refused", "superadmin@demo.zumbel.local", "Demo-SuperAdmin-1", "/home",
         [click](ProviderContainer &container, ZumbelStaffApp *app) {
             const QString admin = QStringLiteral("d9000000-0000-4000-8000-000000000002");
             auto staff = container.read(staffRepositoryProvider);
             // Waits for the backend's answer each time, so that the change is in force before the
             // next step relies on it.
             const auto setActive = [&](bool active) {
                 await([&]() -> QCoro::Task<bool> {
                     co_await staff->setRoleActive(admin, active);
                     co_return true;
                 }());
             };
             // The change must be stored before the deletion is asked for, as the refusal rests on
             // there being no other active administrator.
             setActive(false);
             container.read(routerProvider)->go("/profile");
             settle(900);
             click(app, "deleteAccountButton");
             settle(500);
             click(app, "confirmAccept");
             // The wait has to cover the backend's answer. If the administrator were active again
             // before the request was judged, the owner would no longer be the last one and the
             // ground for the refusal would be gone.
             settle(1500);
             // Must be reached before the shot ends, since the groups that follow sign in with the
             // administrator's account.
             setActive(true);
         }},
        // Three changes made on this device not sent yet: the sign-out question says so.
        {"profile_sign_out_waiting", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home",
         [click](ProviderContainer &container, ZumbelStaffApp *app) {
             // The changes go into the outbox before the profile page opens. The dialog is opened
             // but not accepted, so the user is still signed in when the picture is taken.
             auto outbox = container.read(outboxServiceProvider);
             for (int i = 0; i < 3; ++i)
                 QCoro::waitFor(
                     outbox->enqueue(QStringLiteral("incident"), QStringLiteral("insert"), platform::core::newUuidV4(),
                                     QJsonObject{{QStringLiteral("description"), QStringLiteral("Queued")}}));
             container.read(routerProvider)->go("/profile");
             settle(900);
             click(app, "profileSignOutButton");
             settle(500);
         }},
        // The administrator's own row: neither role nor access changes there.
        {"staff_own_access", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->go("/admin/staff");
             settle(1200);
             if (auto *tabs = app->findChild<QTabBar *>(QStringLiteral("staffTabs")))
                 tabs->setCurrentIndex(1);
             settle(900);
             // The id is that of the signed-in account's own row, the same one that
             // "profile_delete_refused" sets inactive and active again.
             if (auto *tile = app->findChild<QWidget *>(
                     QStringLiteral("staffTile_d9000000-0000-4000-8000-000000000002")))
                 QTest::mouseClick(tile, Qt::LeftButton);
             settle(600);
         }},
        // The teacher's access removed and given back while she waits: "Check
        // again" lands on the Home a sign-in shows.
        {"home_after_check_again", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home",
         [url, key, click](ProviderContainer &container, ZumbelStaffApp *app) {
             const QString row = QStringLiteral("d9000000-0000-4000-8000-000000000004");
             // Done through a second client with an administrator's rights, as the teacher's own
             // session is the one that loses its access.
             setStaffActiveAsAdmin(url, key, row, false);
             // Makes the app read the user again, so that it notices the lost access now and moves
             // to the waiting page before the button there is looked for.
             await([&]() -> QCoro::Task<bool> {
                 co_await authNotifierProvider.notifier(container)->reload();
                 co_return true;
             }());
             settle(900);
             // The access is given back before the button is pressed, so the check it starts finds
             // an active row. It also leaves the teacher able to sign in for the shots after this
             // one.
             setStaffActiveAsAdmin(url, key, row, true);
             click(app, "checkAgainButton");
             settle(2500);
         }},
        {"log_editor_amber", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             // The two flags stand for the medical banner opened out and the supplies sheet
             // opened. This shot shows the banner open; the two that follow leave it closed.
             openLogEditor(container, app, kFirstClass, QStringLiteral("d4000000-0000-4000-8000-000000000004"), true,
                           false);
         }},
        {"log_editor_red", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             openLogEditor(container, app, kSecondClass, QStringLiteral("d4000000-0000-4000-8000-000000000007"), false,
                           false);
         }},
        {"log_editor_red_end", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             // The third flag does more than scroll: it also adds a row of each kind on offer and
             // fills in an amount, so the end of the page has something to show.
             openLogEditor(container, app, kSecondClass, QStringLiteral("d4000000-0000-4000-8000-000000000007"), false,
                           false, true);
         }},
        {"log_editor_all_end", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             openLogEditor(container, app, kFirstClass, QStringLiteral("d4000000-0000-4000-8000-000000000004"), false,
                           false, true);
         }},
        {"log_editor_absent", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             openLogEditor(container, app, kFirstClass, QStringLiteral("d4000000-0000-4000-8000-000000000005"), false,
                           false);
         }},
        {"log_supplies", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             // With the second flag set, openLogEditor presses the supplies button, and the
             // picture shows what that opens over the editor.
             openLogEditor(container, app, kFirstClass, QStringLiteral("d4000000-0000-4000-8000-000000000001"), false,
                           true);
         }},
        // The requests' answer lost: they may have been stored.
        {"log_supplies_may_have_been_saved", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             openLogEditor(container, app, kFirstClass, QStringLiteral("d4000000-0000-4000-8000-000000000001"), false,
                           true);
             const auto texts = container.read(appLocalizationsProvider);
             // The message goes to the host directly with a failure made here, so no supply
             // request is sent. It is shown after the supplies sheet has been opened, and so
             // appears together with it.
             app->host()->showMessage(platform::ui::MessageBarRequest(
                 createFailureMessage(*texts,
                                      std::make_exception_ptr(platform::core::BackendError(
                                          0, QStringLiteral("network"), QStringLiteral("Connection closed"))),
                                      texts->text(QStringLiteral("supplySendRequest")))));
         }},
        // The demo's first announcement cleared on this device, so the past section shows.
        {"announcements", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) {
             // The cleared ids belong to this shot's container and its temporary folder, so the
             // other shots still show this announcement among the current ones.
             staffClearedAnnouncementIdsProvider.notifier(container)->clear("dc000000-0000-4000-8000-000000000001");
             container.read(routerProvider)->go("/announcements");
         }},
        {"announcements_detail", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->go("/announcements");
             settle(1500);
             // Reads what the provider holds at this moment without waiting for it, hence the
             // longer settle before and the test for a value after.
             const auto list = container.read(announcementsNotifierProvider);
             auto *screen = app->findChild<AnnouncementsScreen *>();
             if (screen && list.hasValue())
                 for (const Announcement &a : list.value())
                     if (a.hasPhotos()) {
                         // The first announcement with photos is enough, and the loop ends there
                         // so that one detail is opened.
                         screen->openDetail(a, true);
                         break;
                     }
             settle(1500);
         }},
        {"announcements_create", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home",
         [click](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->go("/announcements");
             settle(800);
             click(app, "newAnnouncementButton");
             settle(500);
             // Sent with nothing filled in, so the form answers with its messages and no
             // announcement is made.
             click(app, "sendAnnouncementButton");
         }},
        {"announcements_create_admin", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             ProviderContainer *scope = &container;
             container.read(routerProvider)->go("/announcements");
             settle(800);
             container.read(routerProvider)->pushScreen([scope]() -> QWidget * {
                 return new CreateAnnouncementScreen(*scope, std::nullopt);
             });
             settle(500);
             // The row holds the switch, so the button is looked up inside it, the same way as for
             // the class photo switch.
             if (auto *row = app->findChild<QWidget *>("schoolWideSwitch"))
                 QMetaObject::invokeMethod(row, [row] {
                     if (auto *sw = row->findChild<QAbstractButton *>())
                         sw->click();
                 });
             settle(300);
             // Two picked pictures for the strip.
             QStringList files;
             // files.size() is read before the new path is added, so the pictures are named 0 and
             // 1. The same files are written over in each take.
             for (const QColor &colour : {QColor(0x9D, 0xC4, 0x9C), QColor(0xE8, 0xB8, 0x9A)}) {
                 QImage picture(320, 240, QImage::Format_RGB32);
                 picture.fill(colour);
                 files << QDir::temp().filePath(QStringLiteral("zumbel_shot_%1.png").arg(files.size()));
                 picture.save(files.last());
             }
             // The paths are handed to the screen itself, past its picker, so no file dialog is
             // involved.
             if (auto *screen = app->findChild<CreateAnnouncementScreen *>())
                 screen->addPhotos(files);
         }},
    };
    // The demo school's children; the first with a severe or anaphylactic allergy.
    const auto allergyChild = [](ProviderContainer &container) {
        // Falls back to the first child when none has such an allergy. The list must not be empty,
        // as first is then called on it without a test; the demo data has children.
        const QList<Child> children = await(container.future(visibleChildrenProvider));
        for (const Child &child : children)
            if (child.hasAllergyAlert())
                return child;
        return children.first();
    };
    const auto firstClass = [](ProviderContainer &container) {
        // Also needs a list that is not empty. The class is whichever the provider puts first.
        return await(container.future(schoolClassesProvider)).first();
    };
    const QString admin = QStringLiteral("admin@demo.zumbel.local");
    const QString adminPassword = QStringLiteral("Demo-Admin-1");
    const Shot classesAndChildren[] = {
        {"classes_admin", admin, adminPassword, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) { container.read(routerProvider)->go("/classes"); }},
        {"classes_teacher", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) { container.read(routerProvider)->go("/classes"); }},
        {"class_detail", admin, adminPassword, "/home",
         [firstClass](ProviderContainer &container, ZumbelStaffApp *) {
             container.read(routerProvider)->go("/admin/classes/" + firstClass(container).id());
         }},
        {"child_profile", admin, adminPassword, "/home",
         [allergyChild](ProviderContainer &container, ZumbelStaffApp *) {
             container.read(routerProvider)->go("/child/" + allergyChild(container).id());
         }},
        {"child_edit", admin, adminPassword, "/home",
         [allergyChild](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->go("/child/" + allergyChild(container).id());
             // The edit button is part of the profile page and is looked up after that has had
             // time to load.
             settle(600);
             if (auto *edit = app->findChild<QAbstractButton *>(QStringLiteral("childProfileEdit")))
                 edit->click();
         }},
        {"add_child", admin, adminPassword, "/home",
         [click](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->go("/add-child");
             settle(500);
             // Submitted with nothing filled in, so the picture shows the form with its messages
             // and no child is added.
             click(app, "addChildSubmit");
         }},
        {"add_child_date_bar", admin, adminPassword, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->go("/add-child");
             settle(500);
             // The names, gender and class are filled in and no date is set, so that the missing
             // date is what the form has left to tell about.
             if (auto *first = app->findChild<QLineEdit *>(QStringLiteral("addChildFirstName")))
                 first->setText(QStringLiteral("Lwazi"));
             if (auto *last = app->findChild<QLineEdit *>(QStringLiteral("addChildLastName")))
                 last->setText(QStringLiteral("Khumalo"));
             if (auto *gender = app->findChild<QComboBox *>(QStringLiteral("addChildGender")))
                 gender->setCurrentIndex(0);
             if (auto *classes = app->findChild<QComboBox *>(QStringLiteral("addChildClass"))) {
                 // setCurrentIndex does not send activated, which Qt keeps for a choice made by
                 // the user. The signal is sent by hand so that the form takes the class as
                 // chosen.
                 classes->setCurrentIndex(0);
                 emit classes->activated(0);
             }
             if (auto *add = app->findChild<QPushButton *>(QStringLiteral("addChildSubmit")))
                 add->click();
         }},
        {"link_family", admin, adminPassword, "/home",
         [allergyChild](ProviderContainer &container, ZumbelStaffApp *app) {
             // Taken once and kept, so that the id and the name given to the sheet belong to the
             // same child.
             const Child child = allergyChild(container);
             LinkToFamilySheet::open(&container, app->host(), child.id(), child.fullName());
         }},
        // A new family's name typed in: "Create & Link".
        {"link_family_new", admin, adminPassword, "/home",
         [allergyChild](ProviderContainer &container, ZumbelStaffApp *app) {
             const Child child = allergyChild(container);
             LinkToFamilySheet::open(&container, app->host(), child.id(), child.fullName());
             settle(600);
             if (auto *toNew = app->findChild<QPushButton *>(QStringLiteral("linkFamilyToNew")))
                 toNew->click();
             // The name holds an ampersand on purpose of the picture: Qt's button texts read a
             // single one as the mark of a shortcut key, so it shows whether the whole name comes
             // through.
             if (auto *name = app->findChild<QLineEdit *>(QStringLiteral("linkFamilyName")))
                 name->setText(QStringLiteral("Smith & Jones"));
         }},
        {"manage_children", admin, adminPassword, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) { container.read(routerProvider)->go("/admin/children"); }},
        {"manage_classes", admin, adminPassword, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) { container.read(routerProvider)->go("/admin/classes"); }},
        {"class_form", admin, adminPassword, "/home",
         [firstClass](ProviderContainer &container, ZumbelStaffApp *app) {
             // The form needs the id of the user's school. The first class is passed along, so the
             // sheet opens on an existing class and not on an empty one.
             const auto user = await(container.future(currentUserProvider));
             ClassFormSheet::open(&container, app->host(), user->schoolId().value_or(QString()), firstClass(container),
                                  {});
         }},
    };
    for (const Shot &shot : classesAndChildren)
        if (shot.name.startsWith(only))
            for (bool dark : {false, true})
                for (const char *language : {"en", "af"})
                    shoot(url, key, out, shot, 1000, dark, false, QString::fromLatin1(language));
    // The class list with 5 and 12 classes, at the narrow and the wide window;
    // the last, with the demo's own two, takes the added classes away again.
    const auto classList = [](int shotClasses) {
        // Sets the number of classes on the backend first and then opens the page, so the page
        // loads the list as it is to be shown.
        return [shotClasses](ProviderContainer &container, ZumbelStaffApp *) {
            keepShotClasses(container, shotClasses);
            container.read(routerProvider)->go("/classes");
        };
    };
    // The demo's two classes come on top: 3, 10 and 0 added ones give 5, 12 and 2. The order
    // matters, since the last entry removes what the others added. A run limited to
    // "classes_count05" leaves its three classes in the school.
    const Shot classCounts[] = {
        {"classes_count05", admin, adminPassword, "/home", classList(3)},
        {"classes_count12", admin, adminPassword, "/home", classList(10)},
        {"classes_count02", admin, adminPassword, "/home", classList(0)},
    };
    // The list is laid out differently by width, so each count is taken at two widths: eight
    // pictures for each entry.
    for (const Shot &shot : classCounts)
        if (shot.name.startsWith(only))
            for (int width : {800, 1280})
                for (bool dark : {false, true})
                    for (const char *language : {"en", "af"})
                        shoot(url, key, out, shot, width, dark, false, QString::fromLatin1(language));
    // Comes after the class counts, when the added classes are gone again, though the array was
    // filled before them. Where a group's loop stands decides what it shows, not where its array
    // is.
    for (const Shot &shot : screens)
        if (shot.name.startsWith(only))
            for (bool dark : {false, true})
                for (const char *language : {"en", "af"})
                    shoot(url, key, out, shot, 1000, dark, false, QString::fromLatin1(language));
    const Shot messageShots[] = {
        {"messages_list", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) { container.read(routerProvider)->go("/messages"); }},
        {"messages_new", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [click](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->go("/messages");
             settle(800);
             click(app, "newMessageButton");
         }},
        {"messages_sheet", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [click](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->go("/messages");
             settle(800);
             click(app, "newMessageButton");
             // The child box is part of the sheet that the press has opened, so it is searched for
             // after a wait.
             settle(1500);
             auto *box = app->findChild<QWidget *>(QStringLiteral("newThreadChildBox"));
             if (box) {
                 // A release of the left button is sent straight to the box. For a release the
                 // button is named as the one that caused it, while the set of buttons still held
                 // is empty.
                 QMouseEvent press(QEvent::MouseButtonRelease, QPointF(10, 10), box->mapToGlobal(QPointF(10, 10)),
                                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                 QApplication::sendEvent(box, &press);
             }
         }},
        {"messages_thread", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) {
             container.read(routerProvider)->go("/messages");
             const auto threads = await(container.future(messageThreadsProvider));
             // A conversation with a parent: the first thread about a child.
             for (const MessageThread &thread : threads) {
                 // Threads without a child's name are passed over. If no thread has one, the shot
                 // stays on the list.
                 if (!thread.childDisplayName())
                     continue;
                 // The subject and whether the thread is closed go along as extra values, so the
                 // page has them from the start and need not wait for the thread to load.
                 const QVariantMap extra{{"subject", thread.subject()}, {"isClosed", thread.isClosed()}};
                 container.read(routerProvider)->push("/messages/thread/" + thread.id(), QVariant(extra));
                 return;
             }
         }},
    };
    for (const Shot &shot : messageShots)
        if (shot.name.startsWith(only))
            for (bool dark : {false, true})
                for (const char *language : {"en", "af"})
                    shoot(url, key, out, shot, 1000, dark, false, QString::fromLatin1(language));
    // The groups made by functions are built when their loop is reached, so days reckoned inside
    // them are those of that moment. Within a group the shots run in the order of the list, each
    // in four versions.
    for (const Shot &shot : billingShots())
        if (shot.name.startsWith(only))
            for (bool dark : {false, true})
                for (const char *language : {"en", "af"})
                    shoot(url, key, out, shot, 1000, dark, false, QString::fromLatin1(language));
    for (const Shot &shot : invoiceShots())
        if (shot.name.startsWith(only))
            for (bool dark : {false, true})
                for (const char *language : {"en", "af"})
                    shoot(url, key, out, shot, 1000, dark, false, QString::fromLatin1(language));
    // Taken before the daily log shots, which add children of their own. The first two entries
    // come before the one that enrols a child, so they show the attendance without it; the later
    // group pictures include the new children.
    for (const Shot &shot : dashboardShots())
        if (shot.name.startsWith(only))
            for (int width : {800, 1280})
                for (bool dark : {false, true})
                    for (const char *language : {"en", "af"})
                        shoot(url, key, out, shot, width, dark, false, QString::fromLatin1(language));
    // The uploads made by the last photo shots stay in the school's gallery. The plain gallery
    // shots stand earlier in the list and so are taken before them.
    for (const Shot &shot : photoShots())
        if (shot.name.startsWith(only))
            for (bool dark : {false, true})
                for (const char *language : {"en", "af"})
                    shoot(url, key, out, shot, 1000, dark, false, QString::fromLatin1(language));
    // The offline shots send their report once connected or keep it in a database that goes with
    // the shot, so "incidents_offline" leaves nothing on the backend.
    for (const Shot &shot : incidentShots())
        if (shot.name.startsWith(only))
            for (bool dark : {false, true})
                for (const char *language : {"en", "af"})
                    shoot(url, key, out, shot, 1000, dark, false, QString::fromLatin1(language));
    for (const Shot &shot : adminShots())
        if (shot.name.startsWith(only))
            for (bool dark : {false, true})
                for (const char *language : {"en", "af"})
                    shoot(url, key, out, shot, 1000, dark, false, QString::fromLatin1(language));
    for (const Shot &shot : dailyLogShots())
        if (shot.name.startsWith(only))
            for (bool dark : {false, true})
                for (const char *language : {"en", "af"})
                    shoot(url, key, out, shot, 1000, dark, false, QString::fromLatin1(language));
    // The calendar on the day of the demo's market day, its event form, and the planner.
    const auto calendarOn = [](ProviderContainer &container, ZumbelStaffApp *app) {
        container.read(routerProvider)->go("/calendar");
        settle(900);
        // Chooses the day six days from now, which the page can do once it is loaded. Without the
        // calendar on the screen nothing is chosen.
        if (auto *calendar = app->findChild<CalendarScreen *>())
            calendar->chooseDay(QDate::currentDate().addDays(6));
    };
    const Shot calendarScreens[] = {
        {"calendar_admin", "admin@demo.zumbel.local", "Demo-Admin-1", "/home", calendarOn},
        {"calendar_headmaster", "headmaster@demo.zumbel.local", "Demo-Headmaster-1", "/home", calendarOn},
        {"calendar_teacher", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) { container.read(routerProvider)->go("/calendar"); }},
        {"calendar_event_form", "admin@demo.zumbel.local", "Demo-Admin-1", "/home",
         [calendarOn, click](ProviderContainer &container, ZumbelStaffApp *app) {
             calendarOn(container, app);
             // The chosen day has to be in place before the button is pressed, because the form is
             // opened from it.
             settle(600);
             click(app, "calendarAddEvent");
         }},
        {"planner", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) {
             container.read(routerProvider)->push("/weekly-content/d2000000-0000-4000-8000-000000000001");
         }},
        {"planner_child_picker", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->push("/weekly-content/d2000000-0000-4000-8000-000000000001");
             // The card belongs to the planner of the class and is clicked once that has loaded;
             // nothing is chosen in the picker, so the planner stays as it was.
             settle(900);
             if (auto *card = app->findChild<QWidget *>(QStringLiteral("childOfTheWeekCard")))
                 QTest::mouseClick(card, Qt::LeftButton);
         }},
    };
    for (const Shot &shot : calendarScreens)
        for (bool dark : {false, true})
            for (const char *language : {"en", "af"})
                if (shot.name.startsWith(only))
                    shoot(url, key, out, shot, 1000, dark, false, QString::fromLatin1(language));
    // Taken before the invoice runs below, so the balances on the family pages do not yet include
    // the lines that those create.
    for (const Shot &shot : familyShots())
        if (shot.name.startsWith(only))
            for (bool dark : {false, true})
                for (const char *language : {"en", "af"})
                    shoot(url, key, out, shot, 1000, dark, false, QString::fromLatin1(language));
    // Last in line: these runs write invoice lines for many months and two more fee templates,
    // which would show in the billing, invoice and family pictures taken after them.
    for (const Shot &shot : invoiceRunShots())
        if (shot.name.startsWith(only))
            for (bool dark : {false, true})
                for (const char *language : {"en", "af"})
                    shoot(url, key, out, shot, 1000, dark, false, QString::fromLatin1(language));
    return 0;
}
