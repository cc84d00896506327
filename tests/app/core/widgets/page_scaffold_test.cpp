// The page frame on narrow and wide windows: the column fills a narrow page
// and stops at its reading width, centred, on a wide one.
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/state_pages.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zumbel;

namespace {

// The column is expected to get the smaller of window and maxWidth: a limit of 760 gives 600 in a
// window of 600 and 760 in one of 1280. A maxWidth of 0 means no limit, not an empty column.
struct WidthCase {
    const char *name;
    int maxWidth;
    int window;
    int expectedWidth;
};

TEST(PageScaffold, ColumnStopsAtItsReadingWidthAndIsCentred)
{
    const WidthCase cases[] = {
        {"narrow window: the column fills it", 760, 600, 600}, {"at the limit", 760, 760, 760},
        {"wide window: the reading width", 760, 1280, 760},    {"a form's narrower width", 640, 1280, 640},
        {"no limit: the whole page", 0, 1280, 1280},
    };
    for (const WidthCase &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        PageScaffold scaffold(&page, {.name = QStringLiteral("probe"), .maxWidth = c.maxWidth});
        scaffold.column()->addWidget(new QLabel(QStringLiteral("A line of text"), scaffold.content()));
        scaffold.states()->showContent();
        // No scroll bar takes room: the content is short.
        scaffold.scrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        page.resize(c.window, 500);
        page.show();
        // Runs the pending show and layout events, so that the geometry read below is the laid out
        // one.
        QApplication::processEvents();
        const QRect column = scaffold.content()->geometry();
        EXPECT_EQ(column.width(), c.expectedWidth);
        const int viewport = scaffold.scrollArea()->viewport()->width();
        // QRect::right() is left + width - 1, hence the extra 1 in the right-hand gap. A 760
        // column in a 1280 viewport starts at 260 and has its right at 1019, which leaves 1280 -
        // 1019 - 1 = 260. One pixel of difference is allowed for an odd remainder.
        EXPECT_LE(std::abs(column.left() - (viewport - column.right() - 1)), 1) << "centred";
    }
}

TEST(PageScaffold, AFullWidthRowSpansThePageAboveTheColumn)
{
    QWidget page;
    // maxWidth is left out, so the 760 expected below is the default of the options.
    PageScaffold scaffold(&page, {.name = QStringLiteral("probe"), .margins = QMargins(0, 0, 0, 0)});
    auto *header = new QLabel(QStringLiteral("Header"));
    header->setFixedHeight(120);
    scaffold.addFullWidth(header);
    scaffold.column()->addWidget(new QLabel(QStringLiteral("A line of text"), scaffold.content()));
    scaffold.states()->showContent();
    scaffold.scrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page.resize(1280, 500);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(header->width(), scaffold.scrollArea()->viewport()->width());
    EXPECT_EQ(scaffold.content()->width(), 760);
    // Both values are relative to the widget's own parent, so they compare only while the header
    // and the content have parents with the same origin.
    EXPECT_GE(scaffold.content()->y(), header->geometry().bottom()) << "the column starts under the header";
}

} // namespace
