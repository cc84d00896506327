// Behaviour of the kit's components under real input events.
#include "platform/ui/async_view.h"
#include "platform/ui/auto_grow_text_edit.h"
#include "platform/ui/bottom_navigation_bar.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/counter_tile.h"
#include "platform/ui/elided_text_label.h"
#include "platform/ui/field_prefix.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/month_calendar.h"
#include "platform/ui/multi_select_chips.h"
#include "platform/ui/navigation_rail.h"
#include "platform/ui/network_image_view.h"
#include "platform/ui/search_field.h"
#include "platform/ui/window_host.h"
#include "tests/platform/image/photo_samples.h"
#include "tests/support/run_task.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

using namespace zumbel::platform::ui;
using zumbel::platform::state::AsyncValue;
using zumbel::test::runTask;
using zumbel::test::waitUntil;

namespace {

// Options shared by the single-choice and the multi-choice chip tests. Chips are looked up by the
// first string of a pair; the second is the label, which may change without touching the
// selection.
QList<ChipOption> moods()
{
    return {{QStringLiteral("happy"), QStringLiteral("Happy")},
            {QStringLiteral("tired"), QStringLiteral("Tired")},
            {QStringLiteral("upset"), QStringLiteral("Upset")}};
}

// Sends the same taps through both modes: tired, tired again, then happy. Only the second tap may
// differ in its result between the modes.
TEST(ChoiceChips, ReTapKeepsOrClearsByMode)
{
    struct Case {
        ChoiceChips::ReTap mode;
        // The selection expected after the second tap on the same chip; nullopt also means that
        // the chip must be unchecked.
        std::optional<QString> afterReTap;
        // The total of signals after both taps on tired: 1 when the re-tap changes nothing, 2 when
        // it clears.
        int signals_;
    };
    for (const Case &c : {Case{ChoiceChips::ReTap::Keeps, QStringLiteral("tired"), 1},
                          Case{ChoiceChips::ReTap::Clears, std::nullopt, 2}}) {
        ChoiceChips chips(c.mode);
        chips.setOptions(moods());
        chips.show();
        int changes = 0;
        QObject::connect(&chips, &ChipGroup::selectionChanged, [&] { ++changes; });
        QTest::mouseClick(chips.chip(QStringLiteral("tired")), Qt::LeftButton);
        EXPECT_EQ(chips.selected(), std::optional<QString>(QStringLiteral("tired")));
        QTest::mouseClick(chips.chip(QStringLiteral("tired")), Qt::LeftButton);
        EXPECT_EQ(chips.selected(), c.afterReTap);
        // has_value() turns the expected selection into the expected check mark, so one line
        // serves both modes.
        EXPECT_EQ(chips.chip(QStringLiteral("tired"))->isChecked(), c.afterReTap.has_value());
        EXPECT_EQ(changes, c.signals_);
        // Another chip moves the one selection.
        QTest::mouseClick(chips.chip(QStringLiteral("happy")), Qt::LeftButton);
        // Keeps arrives here with tired selected and Clears with nothing selected; both must end
        // on happy alone.
        EXPECT_EQ(chips.selected(), std::optional<QString>(QStringLiteral("happy")));
        EXPECT_FALSE(chips.chip(QStringLiteral("tired"))->isChecked());
    }
}

// The selection is a list in the order of tapping, not of the options. Changing a label must leave
// the check mark in place, since the chip is still found under the same id.
TEST(MultiSelectChips, KeepsTheOrderOfChoosingAndRelabelsWithoutLosingIt)
{
    MultiSelectChips chips;
    chips.setOptions(moods());
    chips.show();
    QTest::mouseClick(chips.chip(QStringLiteral("upset")), Qt::LeftButton);
    QTest::mouseClick(chips.chip(QStringLiteral("happy")), Qt::LeftButton);
    QTest::mouseClick(chips.chip(QStringLiteral("tired")), Qt::LeftButton);
    QTest::mouseClick(chips.chip(QStringLiteral("happy")), Qt::LeftButton);
    // The taps were upset, happy, tired, and happy again, which removes it. That leaves upset,
    // tired; the order of the options would have given tired, upset.
    EXPECT_EQ(chips.selected(), (QStringList{QStringLiteral("upset"), QStringLiteral("tired")}));
    chips.setLabels({{QStringLiteral("upset"), QStringLiteral("Ontsteld")}});
    EXPECT_EQ(chips.chip(QStringLiteral("upset"))->text(), QStringLiteral("Ontsteld"));
    EXPECT_TRUE(chips.chip(QStringLiteral("upset"))->isChecked());
}

// Compares the two arrangements with the same twelve chips. The wrapping one is measured through
// its layout, so it needs no window; the scrolling row is shown and its real height is read.
TEST(ChipGroup, WrapsOntoMoreLinesWhenNarrowAndScrollsInARow)
{
    MultiSelectChips wrap;
    QList<ChipOption> many;
    for (int i = 0; i < 12; ++i)
        many.append(ChipOption(QString::number(i), QStringLiteral("Option %1").arg(i)));
    wrap.setOptions(many);
    auto *flow = wrap.findChild<QWidget *>(QStringLiteral("chipContainer"))->layout();
    // One chip's preferred height serves as the height of a line, which keeps the checks
    // independent of font and style.
    const int oneLine = wrap.chips().first()->sizeHint().height();
    // At 10000 pixels all twelve chips fit side by side, and equality also rules out extra height
    // around the line.
    EXPECT_EQ(flow->heightForWidth(10000), oneLine);
    EXPECT_GT(flow->heightForWidth(200), 3 * oneLine);

    ChoiceChips row(ChoiceChips::ReTap::Keeps, ChipGroup::Arrangement::ScrollRow);
    row.setOptions(many);
    // The 60 asked for here is not what the check expects: the row has to settle on the height of
    // one chip by itself.
    row.resize(200, 60);
    row.show();
    EXPECT_EQ(row.height(), oneLine); // one row, however many chips
}

// Suspends before it throws, so the failure arrives later from the event loop and not during the
// call. The task stores the exception and rethrows it where it is awaited.
QCoro::Task<void> failAfter(std::chrono::milliseconds delay)
{
    auto wait = QCoro::sleepFor(delay);
    co_await std::move(wait);
    throw std::runtime_error("save failed");
}

// Looks at the button at two moments: while the failing operation is still waiting, and after its
// exception has passed through runBusy. The order matters, because the busy checks must run before
// the event loop lets the 30 ms timer fire.
TEST(BusyButton, DisabledWithSpinnerWhileBusyAndUsableAgainAfterAFailure)
{
    BusyButton button(QStringLiteral("Save"));
    button.show();
    bool threw = false;
    // The lambda captures nothing and takes pointers instead: parameters are copied into the
    // coroutine's frame, while captures would stay in the lambda object. The button and the flag
    // must outlive the coroutine.
    auto outer = [](BusyButton *b, bool *failed) -> QCoro::Task<void> {
        try {
            // runBusy must hand the failure on to its caller; if it swallowed it, threw would stay
            // false and the wait below would fail.
            auto busy = b->runBusy(failAfter(std::chrono::milliseconds(30)));
            co_await std::move(busy);
        } catch (const std::runtime_error &) {
            *failed = true;
        }
    };
    // A QCoro task runs at once up to its first suspension, so the button is already busy when
    // this call returns.
    auto running = outer(&button, &threw);
    EXPECT_TRUE(button.isBusy());
    EXPECT_FALSE(button.isEnabled());
    // The label is blanked while busy and must come back as Save afterwards, so the button has to
    // remember it in the meantime.
    EXPECT_TRUE(button.text().isEmpty());
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    // The button is disabled, so the click must not reach the clicked signal.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    // An assertion, because the checks that follow only mean something once the catch block has
    // run.
    ASSERT_TRUE(waitUntil([&] { return threw; }));
    EXPECT_FALSE(button.isBusy());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.text(), QStringLiteral("Save"));
}

// Feeds one view a series of values: loading, data, reloading, error and empty data. Since the
// view is reused, each step also shows that the page left by the step before gives way when it
// should.
TEST(AsyncView, ChoosesItsPageAndKeepsPreviousDataWhileReloading)
{
    AsyncView view;
    auto *list = new QLabel;
    view.setDataWidget(list);
    int retries = 0;
    view.setOnRetry([&] { ++retries; });
    // Binds the two callbacks that showValue needs: one decides between the Empty and the Data
    // page, the other writes the rows into the label, where the test can read what was rendered.
    auto show = [&](const AsyncValue<QStringList> &value) {
        view.showValue<QStringList>(
            value, [](const QStringList &v) { return v.isEmpty(); },
            [&](const QStringList &v) { list->setText(v.join(QLatin1Char(','))); });
    };
    const auto data = AsyncValue<QStringList>::data({QStringLiteral("Ava"), QStringLiteral("Ben")});

    // Loading without a previous value gets its own page; with previous data attached, as below,
    // the Data page must stay.
    show(AsyncValue<QStringList>::loading());
    EXPECT_EQ(view.page(), AsyncView::Page::Loading);
    show(data);
    EXPECT_EQ(view.page(), AsyncView::Page::Data);
    EXPECT_FALSE(view.isReloading());
    // A reload keeps the rows on screen, marked as reloading.
    show(AsyncValue<QStringList>::loading().withPrevious(data));
    EXPECT_EQ(view.page(), AsyncView::Page::Data);
    EXPECT_TRUE(view.isReloading());
    EXPECT_EQ(list->text(), QStringLiteral("Ava,Ben"));
    // A failure shows the error with its text and a working retry.
    show(AsyncValue<QStringList>::error(
        std::make_exception_ptr(zumbel::platform::core::ZumbelError(QStringLiteral("offline")))));
    EXPECT_EQ(view.page(), AsyncView::Page::Error);
    // This error carries no previous data, so the Error page shows, with the message exactly as it
    // was given to the exception.
    EXPECT_EQ(view.errorText(), QStringLiteral("offline"));
    // The page checks work without a visible window; the view is shown here for the click on its
    // retry button.
    view.show();
    QTest::mouseClick(view.findChild<QPushButton *>(QStringLiteral("asyncRetry")), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    // An empty list is still a successful result. The isEmpty callback is what sends it to the
    // Empty page.
    show(AsyncValue<QStringList>::data({}));
    EXPECT_EQ(view.page(), AsyncView::Page::Empty);
}

// The kit's own header replaces the stock bar: the month's name in the
// calendar's language between two chevrons that page and stop at the range.
TEST(MonthCalendar, ItsHeaderNamesTheMonthAndPagesWithinTheRange)
{
    MonthCalendar calendar;
    // The range ends on the first day of January 2030. That single day is enough to make January
    // the last page that can be reached.
    calendar.setDateRange(QDate(2024, 1, 1), QDate(2030, 1, 1));
    // A fixed language keeps the expected month names independent of the machine that runs the
    // test.
    calendar.setFixedLocale(QLocale(QLocale::Afrikaans, QLocale::SouthAfrica));
    // December is chosen so that the next click has to cross a year: 12/2026 becomes 1/2027.
    calendar.setCurrentPage(2026, 12);
    calendar.resize(420, 380);
    calendar.show();
    // This is the name Qt itself gives the stock header inside QCalendarWidget. Should it change,
    // the assertion below stops the test.
    auto *bar = calendar.findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar"));
    ASSERT_NE(bar, nullptr);
    // isVisibleTo leaves out whether the calendar itself is on screen, so false means that the bar
    // was hidden on purpose.
    EXPECT_FALSE(bar->isVisibleTo(&calendar));
    auto *title = calendar.findChild<QLabel *>(QStringLiteral("monthCalendarTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Desember 2026");

    auto *next = calendar.findChild<QToolButton *>(QStringLiteral("monthCalendarNext"));
    auto *previous = calendar.findChild<QToolButton *>(QStringLiteral("monthCalendarPrevious"));
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(calendar.monthShown(), 1);
    EXPECT_EQ(calendar.yearShown(), 2027);
    EXPECT_EQ(title->text(), "Januarie 2027");
    calendar.setCurrentPage(2024, 1);
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    calendar.setCurrentPage(2030, 1);
    EXPECT_FALSE(next->isEnabled());
    // One step back from January 2030 is December 2029, which also shows that previous was enabled
    // again after being disabled at the start of the range.
    QTest::mouseClick(previous, Qt::LeftButton);
    EXPECT_EQ(calendar.monthShown(), 12);
}

// Checks the markers twice: as stored data and as painted pixels. The cells are painted straight
// into images, so the calendar never has to be shown.
TEST(MonthCalendar, DrawsTheMarkersOfADay)
{
    MonthCalendar calendar;
    calendar.resize(420, 360);
    // Selecting the 20th keeps the selected day's look away from the 10th and the 12th, which are
    // painted below.
    calendar.setSelectedDate(QDate(2024, 5, 20));
    const QColor holiday(0xE5, 0x48, 0x4D);
    const QColor event(0x3B, 0x82, 0xF6);
    calendar.setMarkers({{QDate(2024, 5, 10), {holiday, event}}});
    EXPECT_EQ(calendar.markers(QDate(2024, 5, 10)), (QList<QColor>{holiday, event}));
    // Setting an empty list for a day must read back as no markers.
    calendar.setDayMarkers(QDate(2024, 5, 11), {});
    EXPECT_TRUE(calendar.markers(QDate(2024, 5, 11)).isEmpty());

    // Paint the marked day and an unmarked one into images and look for the dot colours.
    auto cell = [&](QDate date) {
        QImage image(60, 50, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        // paintCell is protected in QCalendarWidget; the using declaration makes it public under
        // this local type, so the test can call it.
        struct Exposed : MonthCalendar {
            using MonthCalendar::paintCell;
        };
        static_cast<Exposed &>(calendar).paintCell(&p, QRect(0, 0, 60, 50), date);
        return image;
    };
    // Looks for an exact colour. Smoothed edge pixels are mixed with the background and do not
    // match, so a dot needs at least one fully covered pixel to be found.
    auto contains = [](const QImage &image, const QColor &color) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == color)
                    return true;
        return false;
    };
    const QImage marked = cell(QDate(2024, 5, 10));
    EXPECT_TRUE(contains(marked, holiday));
    EXPECT_TRUE(contains(marked, event));
    // The 12th has no markers, so the colour found on the 10th must come from its dots and not
    // from the ordinary look of a cell.
    const QImage plain = cell(QDate(2024, 5, 12));
    EXPECT_FALSE(contains(plain, holiday));
}

// Checks two painting rules on the page of May 2024: a gap between the selected day's circle and
// its dot, and neighbour days that can be left blank.
TEST(MonthCalendar, LeavesNeighbourDaysEmptyAndKeepsDotsOffTheSelectedCircle)
{
    MonthCalendar calendar;
    calendar.resize(420, 360);
    calendar.setCurrentPage(2024, 5);
    calendar.setSelectedDate(QDate(2024, 5, 20));
    const QColor dot(0x3B, 0x82, 0xF6);
    // Both days get a dot: the 20th to measure the gap, and 30 April, a neighbour day on this
    // page, to show that a hidden day hides its dot as well.
    calendar.setMarkers({{QDate(2024, 5, 20), {dot}}, {QDate(2024, 4, 30), {dot}}});
    struct Exposed : MonthCalendar {
        using MonthCalendar::paintCell;
    };
    // A short row: the selected circle and the dot must not meet.
    auto cell = [&](QDate date, int height) {
        QImage image(60, height, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        static_cast<Exposed &>(calendar).paintCell(&p, QRect(0, 0, 60, height), date);
        return image;
    };
    // The circle is found by this colour, which is read from the calendar's own palette so that
    // the test follows the theme in use.
    const QColor brand = KitColors::of(&calendar).brand;
    const QImage selected = cell(QDate(2024, 5, 20), 30);
    // Both start at values that no pixel can give, -1 and the image height, which stand for not
    // found.
    int circleBottom = -1;
    int dotTop = selected.height();
    for (int y = 0; y < selected.height(); ++y)
        for (int x = 0; x < selected.width(); ++x) {
            // Rows are scanned from the top down, so the last match leaves the lowest row of the
            // circle; for the dot, qMin keeps the highest.
            if (selected.pixelColor(x, y) == brand)
                circleBottom = y;
            if (selected.pixelColor(x, y) == dot)
                dotTop = qMin(dotTop, y);
        }
    ASSERT_GE(circleBottom, 0);
    // Without this check a missing dot would leave dotTop at 30 and the gap check would pass with
    // nothing drawn.
    ASSERT_LT(dotTop, selected.height());
    // At least one clear row must lie between them: with a circle ending at row 20, the dot may
    // start at row 22 but not at 21.
    EXPECT_GT(dotTop, circleBottom + 1);

    // Compares with the corner pixel and not with white, so a blank cell passes whatever its
    // background colour.
    auto uniform = [](const QImage &image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != image.pixelColor(0, 0))
                    return false;
        return true;
    };
    EXPECT_FALSE(uniform(cell(QDate(2024, 4, 30), 50))) << "shown greyed by default";
    calendar.setNeighbourDaysShown(false);
    EXPECT_TRUE(uniform(cell(QDate(2024, 4, 30), 50)));
    // A day of the shown month must still be drawn, so the setting blanks neighbours only.
    EXPECT_FALSE(uniform(cell(QDate(2024, 5, 2), 50)));
}

// Clicks through the whole range and past its top, and collects the emitted values, so that a
// click without effect shows up as a missing entry.
TEST(CounterTile, StepsWithinItsRangeAndDisablesMinusAtTheBottom)
{
    CounterTile tile(QStringLiteral("Wet"));
    tile.setRange(0, 2);
    tile.show();
    QList<int> seen;
    QObject::connect(&tile, &CounterTile::valueChanged, [&](int v) { seen.append(v); });
    auto *minus = tile.findChild<QToolButton *>(QStringLiteral("counterMinus"));
    auto *plus = tile.findChild<QToolButton *>(QStringLiteral("counterPlus"));
    // The tile starts at 0, the bottom of its range, so minus is already disabled before the first
    // click.
    EXPECT_FALSE(minus->isEnabled());
    QTest::mouseClick(plus, Qt::LeftButton);
    QTest::mouseClick(plus, Qt::LeftButton);
    QTest::mouseClick(plus, Qt::LeftButton); // at the top: ignored
    QTest::mouseClick(minus, Qt::LeftButton);
    // Four clicks give three values: 1, 2, nothing at the limit of 2, then 1 again.
    EXPECT_EQ(seen, (QList<int>{1, 2, 1}));
    EXPECT_EQ(tile.findChild<QLabel *>(QStringLiteral("counterValue"))->text(), QStringLiteral("1"));
}

// Follows the clear action through empty, typed and cleared text. It is triggered directly, so the
// test does not depend on where its icon sits.
TEST(SearchField, ClearButtonShowsWithTextAndClears)
{
    SearchField field;
    field.show();
    EXPECT_FALSE(field.clearAction()->isVisible());
    QTest::keyClicks(&field, QStringLiteral("ava"));
    EXPECT_TRUE(field.clearAction()->isVisible());
    // Connected only after the typing, so the changes made by the three keystrokes are not
    // recorded.
    QStringList texts;
    QObject::connect(&field, &QLineEdit::textChanged, [&](const QString &t) { texts.append(t); });
    field.clearAction()->trigger();
    EXPECT_TRUE(field.text().isEmpty());
    // Clearing must be one change to empty text, not one signal for each character removed.
    EXPECT_EQ(texts, QStringList{QString()});
    EXPECT_FALSE(field.clearAction()->isVisible());
}

// Compares heights with each other and not with fixed numbers, because the height of a line
// depends on the font. Each height is read right after setPlainText, so the editor must resize
// without waiting for the event loop.
TEST(AutoGrowTextEdit, GrowsWithItsLinesUpToTheMost)
{
    AutoGrowTextEdit edit(nullptr, 1, 3);
    edit.resize(300, edit.height());
    edit.show();
    const int one = edit.height();
    edit.setPlainText(QStringLiteral("a\nb"));
    const int two = edit.height();
    EXPECT_GT(two, one);
    edit.setPlainText(QStringLiteral("a\nb\nc\nd\ne\nf"));
    const int most = edit.height();
    // Six lines of text stop at the limit of 3 given to the constructor; eight lines must then
    // leave the height unchanged.
    EXPECT_EQ(edit.visibleLines(), 3);
    edit.setPlainText(QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh"));
    EXPECT_EQ(edit.height(), most);
}

// Records the taps of both widgets in one list, whose exact content also rules out extra signals.
// Destinations are clicked by position, at the centre of the rectangle that the widget reports for
// an index.
TEST(Navigation, RailAndBarReportTapsAlsoOnTheSelectedDestination)
{
    const QList<NavigationDestination> destinations{{QStringLiteral("home"), {}, QStringLiteral("Home")},
                                                    {QStringLiteral("event"), {}, QStringLiteral("Calendar")},
                                                    {QStringLiteral("person"), {}, QStringLiteral("Profile")}};
    NavigationRail rail;
    rail.setDestinations(destinations);
    rail.resize(rail.width(), 500);
    rail.show();
    EXPECT_EQ(rail.width(), 72);
    rail.setExtended(true);
    // The width must change as soon as the rail is extended, since no event loop runs between the
    // two checks.
    EXPECT_EQ(rail.width(), 200);
    QList<int> taps;
    QObject::connect(&rail, &NavigationRail::destinationSelected, [&](int i) { taps.append(i); });
    // The list is already connected here, so a signal from this setter would appear as an extra 1
    // before the tap on the same destination.
    rail.setSelectedIndex(1);
    QTest::mouseClick(&rail, Qt::LeftButton, {}, rail.destinationRect(1).center());
    QTest::mouseClick(&rail, Qt::LeftButton, {}, rail.destinationRect(2).center());

    BottomNavigationBar bar;
    bar.setDestinations(destinations);
    bar.resize(600, 72);
    bar.show();
    EXPECT_EQ(bar.height(), 72);
    // Adding 10 tells the bar's taps from the rail's: index 0 on the bar is recorded as 10.
    QObject::connect(&bar, &BottomNavigationBar::destinationSelected, [&](int i) { taps.append(10 + i); });
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.destinationRect(0).center());
    EXPECT_EQ(taps, (QList<int>{1, 2, 10}));
}

// A loopback HTTP server answering every request with one fixed response, counting requests.
class OneAnswerServer : public QTcpServer {
public:
    // The status is the code with its text, such as 200 OK, because it is written directly behind
    // the HTTP version.
    OneAnswerServer(QByteArray status, QByteArray body, QByteArray contentType)
        : status_(std::move(status)), body_(std::move(body)), type_(std::move(contentType))
    {
        // Port 0 lets the system pick a free port, which url() reads back, so several servers can
        // run at once.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the loop runs until
            // nextPendingConnection returns null.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // Counted only once the blank line that ends the request headers has been
                    // seen.
                    ++requests;
                    // The max-age of one hour lets a disk cache reuse the answer without asking
                    // again, which the load-once test relies on. The length is taken from the
                    // body, so any body can be served.
                    socket->write("HTTP/1.1 " + status_ + "\r\nContent-Type: " + type_ +
                                  "\r\nCache-Control: max-age=3600\r\nContent-Length: " +
                                  QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
                    // Closes only after the bytes still waiting have been written, so the answer
                    // is not cut short.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    // The path has to start with a slash, since it is joined directly to the port number.
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }
    int requests = 0;

private:
    QByteArray status_, body_, type_;
};

// Covers the states of a view: empty, loading, loaded and broken, and back to empty. The server's
// request counter shows whether a picture came over the network.
TEST(NetworkImageView, LoadsOnceIntoTheDiskCacheAndMarksBrokenPictures)
{
    QTemporaryDir cache;
    // A fresh directory set before the first load means that no picture from an earlier run can
    // answer in place of the server.
    NetworkImageView::setCacheDirectory(cache.path());
    QImage red(8, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    OneAnswerServer server("200 OK", png, "image/png");

    NetworkImageView view;
    EXPECT_EQ(view.state(), NetworkImageView::State::Empty);
    view.setUrl(server.url(QStringLiteral("/a.png")));
    // Read before the event loop runs again, so the state must change inside setUrl itself.
    EXPECT_EQ(view.state(), NetworkImageView::State::Loading);
    ASSERT_TRUE(waitUntil([&] { return view.state() == NetworkImageView::State::Loaded; }));
    EXPECT_EQ(view.image().size(), QSize(8, 4));

    // A second view holds no picture of its own, so it has to fetch the address through the shared
    // cache.
    NetworkImageView again;
    again.setUrl(server.url(QStringLiteral("/a.png")));
    ASSERT_TRUE(waitUntil([&] { return again.state() == NetworkImageView::State::Loaded; }));
    EXPECT_EQ(server.requests, 1); // the second came from the disk cache

    // The status and the content type both claim a good picture; only the body cannot be decoded,
    // so Broken has to come from the decoding.
    OneAnswerServer broken("200 OK", "not a picture", "image/png");
    NetworkImageView bad;
    bad.setUrl(broken.url(QStringLiteral("/b.png")));
    ASSERT_TRUE(waitUntil([&] { return bad.state() == NetworkImageView::State::Broken; }));
    // An empty address must clear the broken mark and not count as another failed load.
    bad.setUrl(QUrl());
    EXPECT_EQ(bad.state(), NetworkImageView::State::Empty);
}

// A phone photo stored sideways with an orientation tag, as older uploads
// were, shows upright: 64 × 48 stored, turned a quarter, 48 × 64 shown.
// (After the test above, which sets the program's one disk cache.)
TEST(NetworkImageView, ShowsAPhotoWithAnOrientationTagUpright)
{
    QImage stored = zumbel::samples::photoLikeImage(64, 48);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            stored.setPixelColor(x, y, Qt::white); // the stored top-left corner
    // 6 is the EXIF orientation of a picture that has to be turned a quarter clockwise to stand
    // upright.
    OneAnswerServer server("200 OK", zumbel::samples::photoJpeg(stored, 6), "image/jpeg");
    NetworkImageView view;
    view.setUrl(server.url(QStringLiteral("/sideways.jpg")));
    ASSERT_TRUE(waitUntil([&] { return view.state() == NetworkImageView::State::Loaded; }));
    EXPECT_EQ(view.image().size(), QSize(48, 64));
    // Turned a quarter clockwise, the stored top-left lands at the top right.
    EXPECT_GT(qGray(view.image().pixel(44, 3)), 230);
    // Shown pixel (44, 3) comes from stored (3, 3), inside the white 8 by 8 corner, while shown
    // (3, 3) comes from stored (3, 44), outside it. A limit of 230 instead of 255 leaves room for
    // JPEG loss.
    EXPECT_LT(qGray(view.image().pixel(3, 3)), 230);
}

} // namespace

// Tests two labels: one with a width given to setFullText, and one that must cut its text anew
// each time it is resized. In both cases the full text is kept apart from the text on show.
TEST(ElidedTextLabel, CutsToItsWidthOnOneLineAndKeepsTheWholeTextInItsTooltip)
{
    // The tag and the line break are there on purpose: the tag must stay plain text in the
    // tooltip, and the break must not make a second line in the label.
    const QString text = QStringLiteral("Please bring <b>spare</b> clothes\nand a hat for the outing on Friday");
    QWidget window;
    auto *fixed = new ElidedTextLabel(&window);
    fixed->setFullText(text, 80);
    EXPECT_TRUE(fixed->text().endsWith(QChar(0x2026))) << fixed->text().toStdString();
    // Measured in the label's own font and with the ellipsis included, so the cut has to leave
    // room for it.
    EXPECT_LE(fixed->fontMetrics().horizontalAdvance(fixed->text()), 80);
    // Reads the tooltip as rich text and turns it back into plain text. Unescaped, the tag would
    // vanish here, and a lost line break would also break the equality.
    QTextDocument tip;
    tip.setHtml(fixed->toolTip());
    EXPECT_EQ(tip.toPlainText(), text);

    // Without a width it follows its own, wider and narrower again.
    auto *following = new ElidedTextLabel(&window);
    following->setFullText(text);
    window.show();
    following->resize(2000, 20);
    // At 2000 pixels nothing is cut, and the only difference from the full text is the line break
    // shown as a space.
    EXPECT_EQ(following->text(), QString(text).replace(u'\n', u' '));
    following->resize(60, 20);
    EXPECT_TRUE(following->text().endsWith(QChar(0x2026)));
    // A minimum width of zero lets a layout make the label narrower than its text; otherwise the
    // text would hold it open.
    EXPECT_EQ(following->minimumSizeHint().width(), 0);

    following->setFullText(QString());
    EXPECT_TRUE(following->toolTip().isEmpty());
}

// Checks that the prefix and the typed text share the field without overlapping: the prefix lies
// within the field's rectangle, and the left text margin grows with the prefix's width.
TEST(FieldPrefix, SitsInsideTheFieldBeforeWhatIsTyped)
{
    QWidget window;
    // Padding and rounded corners from a style sheet make the prefix find its place in a styled
    // field, not just in a plain one.
    window.setStyleSheet(QStringLiteral("QLineEdit { padding: 10px 14px; border-radius: 12px; }"));
    auto *field = new QLineEdit(&window);
    field->setGeometry(10, 10, 300, 44);
    auto *prefix = new FieldPrefix(field);
    prefix->setPrefix(QStringLiteral("R "));
    window.show();
    // Lets the events caused by showing the window run first, so that the geometry read below is
    // settled.
    QCoreApplication::processEvents();
    EXPECT_TRUE(field->rect().contains(prefix->geometry())) << "inside the field's frame";
    EXPECT_GE(field->textMargins().left(), prefix->width()) << "typed text starts after it";
    EXPECT_GT(prefix->width(), 0);
    // A click on it goes to the field.
    QTest::mouseClick(field, Qt::LeftButton, {}, prefix->geometry().center());
    EXPECT_TRUE(field->hasFocus());
    // A new prefix moves the text along.
    const int before = field->textMargins().left();
    prefix->setPrefix(QStringLiteral("ZAR "));
    EXPECT_GT(field->textMargins().left(), before);
}
