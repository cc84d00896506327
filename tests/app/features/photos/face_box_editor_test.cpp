// The face box editor: drags that make boxes, who is active next, the
// button's states, the labels, and the three answers.
#include "app/features/photos/bounding_box_editor.h"
#include "app/features/photos/face_box_canvas.h"
#include "app/features/photos/face_child_chip.h"
#include "tests/app/features/photos/photo_screen_fixture.h"
#include "tests/platform/image/photo_samples.h"
#include "tests/support/shortcut_marks.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// The order matters: the tests expect the active child to start at "a" and each finished box to
// hand on to the first unboxed child in this list.
const QList<PhotoTaggedChild> kChildren{{"a", "Ann"}, {"b", "Ben"}, {"c", "Cleo"}};
// Boxes are stored as fractions of this size, so x = 10 becomes 10 / 400 = 0.025.
const QSizeF kArea(400, 300);

// One whole drag with a single update. The state learns the area's size only in panEnd, so that is
// where pixels turn into fractions and the limits apply.
void drawBox(FaceBoxEditorState &state, QPointF from, QPointF to)
{
    state.panStart(from);
    state.panUpdate(to);
    state.panEnd(kArea);
}

TEST(FaceBoxEditorState, DragsOfAtLeast20By20MakeBoxesNormalisedAndClamped)
{
    FaceBoxEditorState state(kChildren);
    drawBox(state, {10, 10}, {29, 50}); // 19 × 40
    // Both sides must reach 20: the height of 40 does not make up for the width of 19.
    EXPECT_TRUE(state.boxes().isEmpty());
    EXPECT_FALSE(state.dragRect()) << "the drag points are cleared";
    drawBox(state, {30, 30}, {10, 10}); // 20 × 20, dragged up and left
    ASSERT_EQ(state.boxes().size(), 1);
    // The corners are sorted, so a start at (30, 30) and an end at (10, 10) still give left <
    // right and top < bottom.
    EXPECT_EQ(*state.boxes().value("a"), (FaceBox{10 / 400.0, 10 / 300.0, 30 / 400.0, 30 / 300.0}));
    drawBox(state, {300, 200}, {460, -40}); // beyond the area
    // x = 460 is cut to 400, giving 1.0, and y = -40 to 0. The box went to "b" because "a" already
    // had one.
    EXPECT_EQ(*state.boxes().value("b"), (FaceBox{0.75, 0.0, 1.0, 200 / 300.0}));
    // Without a drag start, an update and an end do nothing.
    state.panUpdate({50, 50});
    state.panEnd(kArea);
    EXPECT_EQ(state.boxes().size(), 2);
}

TEST(FaceBoxEditorState, ActiveChildMovesToTheFirstWithoutABox)
{
    FaceBoxEditorState state(kChildren);
    EXPECT_EQ(state.activeChild(), "a");
    drawBox(state, {0, 0}, {40, 40});
    EXPECT_EQ(state.activeChild(), "b");
    state.removeBox("a");
    EXPECT_EQ(state.activeChild(), "b") << "removing a box keeps the active child";
    drawBox(state, {50, 0}, {90, 40});
    // The search starts again from the head of the list after each box, so the freed "a" comes
    // before "c".
    EXPECT_EQ(state.activeChild(), "a") << "the first without a box, not C";
    drawBox(state, {0, 50}, {40, 90});
    EXPECT_EQ(state.activeChild(), "c");
    drawBox(state, {100, 100}, {140, 140});
    EXPECT_TRUE(state.allBoxed());
    EXPECT_EQ(state.activeChild(), "c") << "stays when everyone has a box";
    drawBox(state, {200, 200}, {260, 260});
    // A drag for a child who already has a box replaces it: 200 / 400 = 0.5 and 260 / 400 = 0.65.
    EXPECT_EQ(*state.boxes().value("c"), (FaceBox{0.5, 200 / 300.0, 0.65, 260 / 300.0}));
    state.setActive("b");
    drawBox(state, {300, 0}, {340, 40});
    EXPECT_EQ(state.boxes().value("b")->left, 0.75);
    // Order: b redrawn keeps its place, a removed and redrawn went to the end.
    QStringList order;
    for (const auto &[id, box] : state.boxes().entries())
        order << id;
    EXPECT_EQ(order, (QStringList{"b", "a", "c"}));
    EXPECT_EQ(state.colorFor("b"), QColor(0xA5, 0xD4, 0xDC));
    // The palette repeats, so a ninth child shares the first one's colour.
    EXPECT_EQ(taggedChildColor(8), taggedChildColor(0));
}

TEST(FaceBoxEditorState, WithoutChildrenNothingIsDrawn)
{
    FaceBoxEditorState state({});
    EXPECT_FALSE(state.activeChild());
    // Large enough for a box, so what stops it is that there is no active child to give it to.
    drawBox(state, {0, 0}, {100, 100});
    EXPECT_TRUE(state.boxes().isEmpty());
    // True for an empty list as well, so callers cannot read it as "there are boxes".
    EXPECT_TRUE(state.allBoxed());
    EXPECT_EQ(state.firstUnboxed(), PhotoTaggedChild{});
}

// Runs the editor inside the application as a pushed screen and keeps what it answers.
struct EditorFixture : PhotoScreenFixture {
    // Two levels: the outer one is empty while the editor is open, the inner one is empty when it
    // closed without an answer. A skip fills both, with an empty FaceBoxes inside.
    std::optional<std::optional<QVariant>> answer;
    BoundingBoxEditor *editor = nullptr;

    void open(QByteArray bytes, QList<PhotoTaggedChild> children = kChildren)
    {
        const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
        signInAs(school.staff);
        // The coroutine outlives this statement but the lambda object does not, so everything it
        // needs comes in as parameters, which live in the coroutine's frame, and not as captures.
        [](EditorFixture *self, QByteArray photo, QList<PhotoTaggedChild> tagged) -> QCoro::Task<void> {
            auto *container = &self->scope.container();
            auto pushing = self->router->pushScreenForResult(
                [container, photo, tagged] { return new BoundingBoxEditor(*container, photo, tagged); });
            self->answer = co_await std::move(pushing);
        }(this, std::move(bytes), std::move(children));
        ASSERT_TRUE(waitUntil([&] { return (editor = find<BoundingBoxEditor>("boundingBoxEditor")) != nullptr; }));
    }
    // Decoding ends some time after the editor appears, so tests wait here before they draw or
    // check the hint.
    bool decoded()
    {
        return waitUntil([&] { return editor->isDecoded(); });
    }
    QString hint() const { return get<QLabel>("faceEditorHint")->text(); }
    QPushButton *button() const { return get<QPushButton>("faceEditorProcess"); }
    // A drag on the editing area in its own coordinates.
    void dragInArea(QPointF from, QPointF to)
    {
        // The area need not start at the canvas's corner, so its origin is added before rounding
        // to whole pixels. Both ends shift alike: with an origin of 7.4, a drag from 10 to 30 runs
        // from 17 to 37 and is still 20 long.
        auto *canvas = editor->canvas();
        const QPointF origin = canvas->area().topLeft();
        drag(canvas, (origin + from).toPoint(), (origin + to).toPoint());
    }
};

TEST(FaceBoxEditor, DrawsBoxesLabelsTheButtonAndAnswersWithACopy)
{
    EditorFixture fx;
    fx.open(samples::photoJpeg(samples::photoLikeImage(400, 300)));
    ASSERT_TRUE(fx.decoded());
    EXPECT_TRUE(fx.hint().endsWith("Draw a box around Ann")) << fx.hint().toStdString();
    EXPECT_EQ(fx.button()->text(), "Draw boxes to continue");
    EXPECT_FALSE(fx.button()->isEnabled());

    fx.dragInArea({10, 10}, {29, 50}); // 19 × 40: nothing
    EXPECT_TRUE(fx.editor->state().boxes().isEmpty());
    fx.dragInArea({10, 10}, {30, 30});
    EXPECT_EQ(fx.editor->state().boxes().size(), 1);
    EXPECT_TRUE(fx.hint().endsWith("Draw a box around Ben"));
    // A copy with Ben or Cleo unboxed would show them unblurred: the button waits and names them.
    EXPECT_EQ(fx.button()->text(), "No box yet: Ben, Cleo");
    EXPECT_FALSE(fx.button()->isEnabled());
    // A click on the disabled button must leave the editor open, which the empty outer optional
    // shows.
    QTest::mouseClick(fx.button(), Qt::LeftButton);
    EXPECT_FALSE(fx.answer.has_value());
    auto *annChip = fx.get<FaceChildChip>("faceChip_a");
    EXPECT_TRUE(annChip->isBoxed());
    EXPECT_TRUE(fx.get<FaceChildChip>("faceChip_b")->isActive());

    // The close mark removes Ann's box; Ben stays active.
    QTest::mouseClick(annChip, Qt::LeftButton, {}, annChip->closeMarkRect().center());
    EXPECT_TRUE(fx.editor->state().boxes().isEmpty());
    EXPECT_EQ(fx.editor->state().activeChild(), "b");
    // Tapping Cleo's chip makes her active.
    QTest::mouseClick(fx.get<FaceChildChip>("faceChip_c"), Qt::LeftButton);
    EXPECT_EQ(fx.editor->state().activeChild(), "c");
    fx.dragInArea({100, 100}, {160, 160});
    // Cleo's box made Ann active again, as the first without one, so this drag is Ann's and Ben is
    // left for the third.
    fx.dragInArea({200, 100}, {260, 160});
    EXPECT_EQ(fx.button()->text(), "No box yet: Ben");
    EXPECT_FALSE(fx.button()->isEnabled());
    fx.dragInArea({300, 100}, {360, 160});
    EXPECT_TRUE(fx.hint().endsWith("All children boxed!") || fx.editor->state().allBoxed());
    // A single ampersand in a button's text would become a keyboard shortcut, so the label has to
    // escape it; the empty shortcut confirms that.
    EXPECT_EQ(shownText(fx.button()->text()), "Process & Upload");
    EXPECT_TRUE(fx.button()->shortcut().isEmpty());

    // Copied before the click, because answering closes the editor that holds the state.
    const FaceBoxes drawn = fx.editor->state().boxes();
    QTest::mouseClick(fx.button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return fx.answer.has_value(); }));
    ASSERT_TRUE(fx.answer->has_value());
    EXPECT_EQ((*fx.answer)->value<FaceBoxes>(), drawn);
    EXPECT_EQ((*fx.answer)->value<FaceBoxes>().size(), 3);
}

TEST(FaceBoxEditor, SkipAsksFirstAndCloseAnswersNothing)
{
    {
        EditorFixture fx;
        fx.open(samples::photoJpeg(samples::photoLikeImage(300, 300)));
        ASSERT_TRUE(fx.decoded());
        fx.click("faceEditorSkip");
        ASSERT_TRUE(fx.clickInModal("Go back"));
        ASSERT_TRUE(waitUntil([&] { return fx.top() == nullptr; }));
        EXPECT_FALSE(fx.answer.has_value()) << "declined: the editor stays";
        fx.click("faceEditorSkip");
        ASSERT_TRUE(fx.clickInModal("Skip anyway"));
        ASSERT_TRUE(waitUntil([&] { return fx.answer.has_value(); }));
        ASSERT_TRUE(fx.answer->has_value());
        // A confirmed skip is an answer with no boxes, which the caller can tell from closing,
        // where the inner optional is empty.
        EXPECT_TRUE((*fx.answer)->value<FaceBoxes>().isEmpty());
    }
    {
        // An undecodable photo keeps the spinner; closing still leads out, with no answer.
        EditorFixture fx;
        fx.open("not a picture");
        // A failed decode gives no signal to wait for here, so the test allows a fixed time and
        // then checks that nothing changed.
        QTest::qWait(200);
        EXPECT_FALSE(fx.editor->isDecoded());
        EXPECT_TRUE(fx.get("faceEditorSpinner")->isVisible());
        fx.click("faceEditorClose");
        ASSERT_TRUE(waitUntil([&] { return fx.answer.has_value(); }));
        EXPECT_FALSE(fx.answer->has_value());
    }
}

} // namespace
