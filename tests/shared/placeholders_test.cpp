// Loading placeholders and the empty state.
#include "platform/ui/kit_colors.h"
#include "shared/shimmer_card.h"
#include "shared/shimmer_list.h"
#include "shared/zumbel_empty_state.h"
#include "shared/zumbel_style_sheet.h"
#include "shared/zumbel_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zumbel;

namespace {

TEST(ShimmerCard, GradientStopsAtTheEndsOfTheSweep)
{
    struct Row {
        double v;
        std::array<double, 3> stops;
    };
    // The stops are v - 0.3, v and v + 0.3, each held within 0 and 1. At v = 0 the first would be
    // -0.3 and becomes 0; at v = 1 the last would be 1.3 and becomes 1. At 0.5 nothing is cut.
    for (const Row &r : {Row{0, {0, 0, 0.3}}, Row{1, {0.7, 1, 1}}, Row{0.5, {0.2, 0.5, 0.8}}}) {
        const auto stops = ShimmerCard::stopsAt(r.v);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(stops[i], r.stops[i], 1e-12) << "v=" << r.v << " stop " << i;
    }
}

TEST(ShimmerCard, SweepsWhileShownAndStopsWhenHidden)
{
    // The card is never shown or hidden directly. Its sweep has to follow the visibility of its
    // parent, and start again when the page returns.
    QWidget page;
    auto *card = new ShimmerCard(72, 16, &page);
    EXPECT_FALSE(card->isSweeping());
    page.show();
    EXPECT_TRUE(card->isSweeping());
    page.hide();
    EXPECT_FALSE(card->isSweeping());
    page.show();
    EXPECT_TRUE(card->isSweeping());
    EXPECT_EQ(card->height(), 72);
    EXPECT_EQ(card->borderRadius(), 16);
}

TEST(ShimmerCard, BaseColourIsTheThemesInputFill)
{
    for (const bool dark : {false, true}) {
        QWidget window;
        ZumbelStyleSheet::apply(&window, dark ? ZumbelTheme::dark() : ZumbelTheme::light());
        auto *card = new ShimmerCard(40, 0, &window);
        card->resize(200, 40);
        window.resize(200, 40);
        window.show();
        const QImage image = card->grab().toImage();
        // Far from the band (at v = 0 it sits on the left edge), the base colour shows.
        const QColor right = image.pixelColor(image.width() - 2, 20);
        EXPECT_EQ(right, dark ? QColor(0x33, 0x33, 0x33) : QColor(0xE8, 0xE3, 0xD8)) << "dark=" << dark;
    }
}

TEST(ShimmerList, HeightIsTheBoxesAndTheGapsBetweenThem)
{
    ShimmerList three(3, 72, 10);
    // Three boxes of 72 and two gaps of 10 make 216 + 20 = 236.
    EXPECT_EQ(three.height(), 236);
    EXPECT_EQ(three.cards().size(), 3);
    for (auto *card : three.cards())
        EXPECT_EQ(card->borderRadius(), 14);
    ShimmerList none(0, 72, 10);
    // With no boxes the height must be 0. Counting one gap fewer than boxes without a special case
    // would give -10.
    EXPECT_EQ(none.height(), 0);
    EXPECT_TRUE(none.cards().isEmpty());
}

TEST(ZumbelEmptyState, ButtonOnlyWithBothLabelAndAction)
{
    int pressed = 0;
    ZumbelEmptyState both(QStringLiteral("child_care"), QStringLiteral("No children"), QStringLiteral("Add one"),
                          QStringLiteral("Add child"), [&] { ++pressed; });
    ASSERT_NE(both.actionButton(), nullptr);
    EXPECT_EQ(both.actionButton()->text(), QStringLiteral("Add child"));
    both.show();
    QTest::mouseClick(both.actionButton(), Qt::LeftButton);
    EXPECT_EQ(pressed, 1);

    ZumbelEmptyState labelOnly(QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("Add"));
    // A label without an action, and below it an action without a label, must each leave the
    // button out, since one alone gives a button that does nothing or says nothing.
    EXPECT_EQ(labelOnly.actionButton(), nullptr);
    ZumbelEmptyState actionOnly(QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("s"), std::nullopt, [] {});
    EXPECT_EQ(actionOnly.actionButton(), nullptr);
    EXPECT_EQ(labelOnly.findChildren<QPushButton *>().size(), 0);
}

TEST(ZumbelEmptyState, TextColoursFollowTheThemeAndTheCircleStaysGreen)
{
    // Indexed by the theme flag: 0 holds the light circle and 1 the dark one.
    QColor circles[2];
    for (const bool dark : {false, true}) {
        QWidget window;
        ZumbelStyleSheet::apply(&window, dark ? ZumbelTheme::dark() : ZumbelTheme::light());
        auto *state = new ZumbelEmptyState(QStringLiteral("inbox"), QStringLiteral("Nothing here"),
                                           QStringLiteral("Later"), std::nullopt, {}, &window);
        window.resize(400, 400);
        state->resize(400, 400);
        window.show();
        EXPECT_EQ(state->titleLabel()->palette().color(QPalette::WindowText),
                  dark ? QColor(0xEDEDED) : QColor(0x2D3A2E));
        EXPECT_EQ(state->subtitleLabel()->palette().color(QPalette::WindowText),
                  dark ? QColor(0xB5B5B5) : QColor(0x6B7C6D));
        // Takes the first label found, so the circle has to stay ahead of the title and subtitle
        // among the children.
        const QImage circle = state->findChild<QLabel *>()->pixmap().toImage();
        circles[dark] = circle.pixelColor(36, 6); // inside the circle, away from the symbol
    }
    EXPECT_EQ(circles[0], circles[1]);
    // An alpha of 0.08 is stored as about 20 of 255, so green 0xC4, which is 196, is kept as about
    // 15. Scaled back up, that reads as 191, which is why an exact comparison would fail.
    EXPECT_NEAR(circles[0].green(), 0xC4, 12); // stored premultiplied: a little rounding
    EXPECT_NEAR(circles[0].alphaF(), 0.08, 0.01);
}

} // namespace
