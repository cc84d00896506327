// Equal choice boxes: the choice, the re-tap that clears, the quiet setter and
// the blend that ends chosen.
#include "platform/ui/choice_boxes.h"

#include "tests/support/run_task.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zumbel::platform::ui;
using zumbel::test::waitUntil;

// Takes one selection through its whole cycle: choose b, move to c, then tap c again to clear. The
// three clicks must add up to three selectionChanged signals, and the later setSelected must not
// add a fourth.
TEST(ChoiceBoxes, ATapChoosesATapOnTheChosenClearsAndSettingIsQuiet)
{
    ChoiceBoxes boxes(150);
    boxes.setObjectName(QStringLiteral("moods"));
    // The long label of b gives the width check its force: shares sized by text would make b wider
    // than a.
    boxes.setOptions({{"a", "🙂", "Happy", Qt::green, Qt::darkGreen},
                      {"b", "😴", "A label far longer than its box", Qt::green, Qt::darkGreen},
                      {"c", "😢", "Upset", Qt::green, Qt::darkGreen}});
    boxes.resize(600, 100);
    boxes.show();
    QSignalSpy changes(&boxes, &ChoiceBoxes::selectionChanged);
    ASSERT_NE(boxes.findChild<ChoiceBox *>("moods_b"), nullptr);
    // Equal shares whatever the labels' lengths.
    EXPECT_NEAR(boxes.box("a")->width(), boxes.box("b")->width(), 1);

    QTest::mouseClick(boxes.box("b"), Qt::LeftButton);
    EXPECT_EQ(boxes.selected(), "b");
    EXPECT_TRUE(boxes.box("b")->chosen());
    // After a tap the blend may need time to reach 1.0, so it is polled; after setSelected it must
    // read 1.0 at once.
    EXPECT_TRUE(waitUntil([&] { return boxes.box("b")->blend() == 1.0; }));
    QTest::mouseClick(boxes.box("c"), Qt::LeftButton);
    EXPECT_EQ(boxes.selected(), "c");
    EXPECT_FALSE(boxes.box("b")->chosen());
    QTest::mouseClick(boxes.box("c"), Qt::LeftButton);
    EXPECT_EQ(boxes.selected(), std::nullopt);
    EXPECT_EQ(changes.count(), 3);

    // Nothing is selected here, so this is a real change that stays silent.
    boxes.setSelected(QStringLiteral("a"));
    EXPECT_EQ(changes.count(), 3);
    EXPECT_TRUE(boxes.box("a")->chosen());
    EXPECT_EQ(boxes.box("a")->blend(), 1.0);
}
