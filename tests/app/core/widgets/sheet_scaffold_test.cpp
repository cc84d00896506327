// The sheet frame: where the title and the submit button go, the fields held
// at the top of a scrolling column, and a submit button that follows the
// sheet's busy flag.
#include "app/core/widgets/sheet_scaffold.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/widget_action.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zumbel;
using platform::ui::ActionFlag;

namespace {

// Gives the position in the sheet's coordinates, so that widgets with different parents, inside
// and outside the scroll area, can be compared. The sheet must be an ancestor of the widget, as
// mapTo() requires.
QPoint topLeftIn(const QWidget *widget, const QWidget *sheet)
{
    return widget->mapTo(sheet, QPoint(0, 0));
}

TEST(SheetScaffold, SubmitShowsTheBusyFlagAndAPressWhileBusyDoesNothing)
{
    QWidget sheet;
    SheetScaffold scaffold(&sheet);
    int presses = 0;
    ActionFlag saving;
    // The flag is handed over once, here. Later renders pass just the text, and the test renders
    // after each change of the flag before it looks at the button.
    auto *submit = scaffold.addSubmit(QStringLiteral("probeSubmit"), saving, [&] { ++presses; });
    scaffold.renderSubmit(QStringLiteral("Save"));
    sheet.resize(400, 500);
    sheet.show();
    QApplication::processEvents();
    EXPECT_EQ(submit->objectName(), QStringLiteral("probeSubmit"));
    EXPECT_EQ(submit->text(), QStringLiteral("Save"));

    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_EQ(presses, 1);

    // The checks that follow make sense only with the flag taken, so a failed acquire ends the
    // test here.
    ASSERT_TRUE(saving.acquire());
    scaffold.renderSubmit(QStringLiteral("Save"));
    EXPECT_TRUE(submit->isBusy());
    EXPECT_FALSE(submit->isEnabled());
    // A render while busy (the language changed) leaves the spinner alone.
    scaffold.renderSubmit(QStringLiteral("Stoor"));
    // The new text is held back while busy. "Stoor" appears with the render that follows the
    // release, so a caller has to render again once the action ends.
    EXPECT_TRUE(submit->text().isEmpty());
    // The button is disabled by now, so the count stays at the 1 from the first click.
    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_EQ(presses, 1);

    saving.release();
    scaffold.renderSubmit(QStringLiteral("Stoor"));
    EXPECT_FALSE(submit->isBusy());
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_EQ(submit->text(), QStringLiteral("Stoor"));
}

// One title placement and where it should put the two widgets. The flags are separate because a
// title outside the column does not imply a submit outside it: the picker keeps its submit in the
// column.
struct PlaceCase {
    const char *name;
    SheetScaffoldOptions::Title title;
    bool titleScrolls; // inside the scrolled column
    bool submitInHeader; // beside the title, above the column
};

TEST(SheetScaffold, TitleAndSubmitGoWhereTheSheetSaysAndFieldsStayOnTop)
{
    const PlaceCase cases[] = {
        {"a form: title and submit in the column", SheetScaffoldOptions::Title::InColumn, true, false},
        {"a picker: the title stays above its list", SheetScaffoldOptions::Title::Above, false, false},
        {"a header: the submit beside the title", SheetScaffoldOptions::Title::Header, false, true},
    };
    for (const PlaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget sheet;
        SheetScaffold scaffold(&sheet, {.title = c.title, .titleName = QStringLiteral("probeTitle")});
        auto *field = new QLineEdit(scaffold.form());
        scaffold.column()->addWidget(field);
        ActionFlag saving;
        auto *submit = scaffold.addSubmit(QStringLiteral("probeSubmit"), saving, [] {});
        scaffold.title()->setText(QStringLiteral("A title"));
        scaffold.renderSubmit(QStringLiteral("Save"));
        // One field needs far less than 600 pixels. The spare height is what lets the last check,
        // a submit above 200, tell fields held at the top from fields spread over the column.
        sheet.resize(400, 600);
        sheet.show();
        QApplication::processEvents();

        QScrollArea *scroll = scaffold.scrollArea();
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scaffold.title()->objectName(), QStringLiteral("probeTitle"));
        // Being a descendant of the scroll area is what makes a widget move with the column; the
        // position checks below then confirm the order on screen.
        EXPECT_EQ(scroll->isAncestorOf(scaffold.title()), c.titleScrolls);
        EXPECT_EQ(scroll->isAncestorOf(submit), !c.submitInHeader);
        const int scrollTop = topLeftIn(scroll, &sheet).y();
        if (c.titleScrolls)
            EXPECT_LT(topLeftIn(scaffold.title(), &sheet).y(), topLeftIn(field, &sheet).y());
        else
            EXPECT_LT(topLeftIn(scaffold.title(), &sheet).y(), scrollTop);
        if (c.submitInHeader) {
            // In the header the two share a row, so the submit is told from the title by x and
            // from the column by y.
            EXPECT_GT(topLeftIn(submit, &sheet).x(), topLeftIn(scaffold.title(), &sheet).x());
            EXPECT_LT(topLeftIn(submit, &sheet).y(), scrollTop);
        } else {
            EXPECT_GT(topLeftIn(submit, &sheet).y(), topLeftIn(field, &sheet).y());
        }
        // A short form keeps its fields at the top of the column.
        EXPECT_LT(topLeftIn(submit, &sheet).y(), 200);
    }
}

TEST(SheetScaffold, ALongFormScrollsAndAContentSheetLeavesScrollingToTheSheet)
{
    QWidget sheet;
    SheetScaffold scaffold(&sheet, {.title = SheetScaffoldOptions::Title::None});
    EXPECT_EQ(scaffold.title(), nullptr);
    // Forty line edits cannot fit in a height of 300, so the scroll bar must get a range: its
    // maximum stays 0 as long as the content fits.
    for (int i = 0; i < 40; ++i)
        scaffold.column()->addWidget(new QLineEdit(scaffold.form()));
    sheet.resize(400, 300);
    sheet.show();
    QApplication::processEvents();
    EXPECT_GT(scaffold.scrollArea()->verticalScrollBar()->maximum(), 0);

    // This sheet is not shown, as the checks are on pointers and parents and need no layout.
    // Without scrolling, form() is the sheet itself, so fields parented to it become its direct
    // children. The title option is left at its default, which does create a title.
    QWidget content;
    SheetScaffold fitted(&content, {.scrolls = false});
    EXPECT_EQ(fitted.scrollArea(), nullptr);
    EXPECT_EQ(fitted.form(), &content);
    EXPECT_EQ(fitted.title()->parentWidget(), &content);
}

} // namespace
