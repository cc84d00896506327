// A widget's action across an await: the widget or the container gone meanwhile.
#include "platform/ui/widget_action.h"

#include <QWidget>
#include <coroutine>
#include <gtest/gtest.h>
#include <memory>

using namespace zumbel::platform;

namespace {

// Holds a coroutine until the test opens it: the request still in flight.
struct ActionGate {
    // Copied freely by the promise: it points at the gate.
    struct Awaiter {
        ActionGate *gate;
        // Never ready, so a coroutine that waits here always suspends and its caller goes on with
        // the work half done.
        bool await_ready() const noexcept { return false; }
        // Keeps the handle in the gate. There is room for one: a second coroutine waiting at the
        // same gate would overwrite the first, so the tests use a gate for each.
        void await_suspend(std::coroutine_handle<> handle) const noexcept { gate->waiting = handle; }
        void await_resume() const noexcept { }
    };
    Awaiter wait() { return Awaiter{this}; }
    // The handle is cleared before the coroutine runs on, so it could wait at this gate again
    // without its new handle being lost. A coroutine must be waiting, as an empty handle can't be
    // resumed.
    void open() { std::exchange(waiting, nullptr).resume(); }
    std::coroutine_handle<> waiting;
};

struct SavingSheet : QWidget {
    // Declared before saving because the flag's callback writes to it, so it is there for as long
    // as the flag is.
    int busyChanges = 0;
    ui::ActionFlag saving{[this](bool) { ++busyChanges; }};
};

struct ActionSeen {
    int data = 0;
    int widget = 0;
    bool started = false;
};

// The coroutine keeps the pointer and references, not copies. The gate and seen must outlive it,
// while the sheet and the container may go during the wait: after it they are reached only through
// action.
QCoro::Task<void> saveThroughAction(SavingSheet *sheet, state::ProviderContainer &container, ActionGate &gate,
                                    ActionSeen &seen)
{
    // Given the flag, the action takes it on construction, and started() is false if another
    // action already holds it. The flag is free again once this coroutine has ended.
    ui::WidgetAction action(sheet, container, sheet->saving);
    seen.started = action.started();
    if (!action.started())
        co_return;
    co_await gate.wait();
    action.forData([&](state::ProviderContainer &) { ++seen.data; });
    action.forWidget([&](SavingSheet &) { ++seen.widget; });
}

// Work on the widget needs the container as well: with the container gone and the sheet still
// alive, both counts are expected to be 0.
TEST(WidgetAction, DataWorkRunsWhileTheContainerLivesWidgetWorkOnlyWhileTheWidgetLives)
{
    struct Case {
        const char *name;
        bool deleteWidget;
        bool deleteContainer;
        int data;
        int widget;
    };
    const Case cases[] = {
        {"both live", false, false, 1, 1},
        {"sheet dismissed mid-save", true, false, 1, 0},
        {"container gone mid-save", false, true, 0, 0},
        {"both gone", true, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto container = std::make_unique<state::ProviderContainer>();
        auto sheet = std::make_unique<SavingSheet>();
        ActionGate gate;
        ActionSeen seen;
        // Runs up to the gate before returning, so seen.started is already set on the next line
        // and the deletions below fall in the middle of the wait.
        auto running = saveThroughAction(sheet.get(), *container, gate, seen);
        ASSERT_TRUE(seen.started);
        EXPECT_TRUE(sheet->saving.isBusy());
        if (c.deleteWidget)
            sheet.reset();
        if (c.deleteContainer)
            container.reset();
        gate.open(); // under AddressSanitizer a touch of the deleted sheet or container fails here
        EXPECT_EQ(seen.data, c.data);
        EXPECT_EQ(seen.widget, c.widget);
        if (sheet) {
            EXPECT_FALSE(sheet->saving.isBusy());
            // One change to busy and one back to free. A deleted sheet has no counts left to read,
            // hence the check around this.
            EXPECT_EQ(sheet->busyChanges, 2);
        }
    }
}

TEST(WidgetAction, ASecondPressWhileTheFirstRunsDoesNothing)
{
    state::ProviderContainer container;
    SavingSheet sheet;
    ActionGate first;
    ActionGate second;
    ActionSeen one;
    ActionSeen two;
    auto running = saveThroughAction(&sheet, container, first, one);
    auto pressedAgain = saveThroughAction(&sheet, container, second, two);
    EXPECT_TRUE(one.started);
    EXPECT_FALSE(two.started);
    // The refused action returned before reaching its gate, so no handle was stored there.
    EXPECT_FALSE(second.waiting);
    first.open();
    EXPECT_EQ(one.data, 1);
    EXPECT_FALSE(sheet.saving.isBusy());

    // Free again once the first has ended.
    ActionSeen three;
    // The second gate has had nobody waiting at it, so it can serve this run.
    auto third = saveThroughAction(&sheet, container, second, three);
    EXPECT_TRUE(three.started);
    second.open();
    EXPECT_EQ(three.data, 1);
}

TEST(WidgetAction, HoldsTheFlagOnlyForALiveWidget)
{
    state::ProviderContainer container;
    auto sheet = std::make_unique<SavingSheet>();
    // Made without a flag, the action counts as started although nothing is marked busy. The flag
    // is then taken by hold and given back by finish.
    ui::WidgetAction action(sheet.get(), container);
    EXPECT_TRUE(action.started());
    EXPECT_FALSE(sheet->saving.isBusy());
    ASSERT_TRUE(action.hold(sheet->saving));
    EXPECT_TRUE(sheet->saving.isBusy());
    // Already held, even by this same action, so a second hold is refused.
    EXPECT_FALSE(action.hold(sheet->saving));
    action.finish();
    EXPECT_FALSE(sheet->saving.isBusy());

    ui::ActionFlag other;
    sheet.reset();
    EXPECT_EQ(action.widget(), nullptr);
    // The flag offered is free and would have been taken; it is refused because the action's
    // widget is gone.
    EXPECT_FALSE(action.hold(other));
    EXPECT_FALSE(other.isBusy());
}

} // namespace
