// Texts with "&" on every kind of widget that reads it as a shortcut mark,
// set through the kit: each shows as written and Alt with the letter after
// the "&" does nothing, in an active window where Qt would act on it.
#include "platform/ui/busy_button.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_dialog.h"
#include "platform/ui/navigation_tile.h"
#include "platform/ui/window_host.h"
#include "tests/support/shortcut_marks.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace zumbel::platform::ui;
using zumbel::test::marksShortcut;
using zumbel::test::shownText;

namespace {

// One widget showing a text: what it shows, and whether Qt acted on a key
// since it was made (a click, a tab or check state changed, focus moved).
struct Shown {
    // Called when the test asks, not when the widget is made, so it gives what stands after the
    // window is up. The functions capture bare widget pointers and may be called only while the
    // window that owns the widgets lives.
    std::function<QString()> text;
    // The default suits a kind that is checked by its text alone, as the menu entry at the end of
    // kKinds is.
    std::function<bool()> acted = [] { return false; };
};

// What Qt reads of a widget: the name its accessibility gives it.
QString accessibleName(QObject *object)
{
    // An object without an interface gives an empty name. None of the texts tried is empty, so
    // that shows up as a mismatch and not as a pass.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString();
}

// A shortcut presses a button at once and releases it a moment later.
Shown clicks(QAbstractButton *button)
{
    // Shared because both the connected lambda and the returned function outlive this call and
    // must see the same flag. Listening for clicked instead would miss a shortcut, since the test
    // looks before the release has come.
    auto clicked = std::make_shared<bool>(false);
    QObject::connect(button, &QAbstractButton::pressed, [clicked] { *clicked = true; });
    return {[button] { return accessibleName(button); }, [clicked] { return *clicked; }};
}

// A button of Qt's, its text set through the kit.
template<typename Button>
Shown setOn(QWidget &window, const QString &text)
{
    // Made without a text, so the kit's setter is the one source of the label.
    auto *button = new Button(&window);
    setButtonText(button, text);
    return clicks(button);
}

// One row of the table: show makes the widget in the given window, puts the text on it through the
// kit and returns how to read it. What it makes must be a direct child of the window, because the
// test lays out only those.
struct Kind {
    const char *name;
    std::function<Shown(QWidget &window, const QString &text)> show;
};

const QList<Kind> kKinds{
    {"push button", setOn<QPushButton>},
    {"tool button", setOn<QToolButton>},
    {"check box", setOn<QCheckBox>},
    {"radio button", setOn<QRadioButton>},
    {"busy button, after a busy spell",
     [](QWidget &window, const QString &text) {
         // The text is read after the button has been busy and free again, so it has to come
         // through both changes unharmed and not just through the constructor.
         auto *button = new BusyButton(text, ActionStyle::Filled, &window);
         button->setBusy(true);
         button->setBusy(false);
         return clicks(button);
     }},
    {"chip, relabelled",
     [](QWidget &window, const QString &text) {
         // The chip starts as "first" and gets the tried text from setLabels, so this covers
         // relabelling, while the next entry covers a chip built with its text. The id "a" stays
         // the same, which is how the chip is found afterwards.
         auto *chips = new ChoiceChips(ChoiceChips::ReTap::Keeps, ChipGroup::Arrangement::Wrap, &window);
         chips->setOptions({ChipOption(QStringLiteral("a"), QStringLiteral("first"))});
         chips->setLabels({{QStringLiteral("a"), text}});
         return clicks(chips->chip(QStringLiteral("a")));
     }},
    {"chip", [](QWidget &window, const QString &text) { return clicks(new ChipButton(text, &window)); }},
    {"navigation tile",
     [](QWidget &window, const QString &text) {
         auto *tile = new NavigationTile(text, &window);
         Shown shown = clicks(tile);
         // Two readings have to agree, the tile's own title and its accessible name. If they
         // differ the result is empty and the comparison with the text fails.
         return Shown{[tile, shown] { return tile->title() == shown.text() ? tile->title() : QString(); }, shown.acted};
     }},
    {"dialog button box button",
     [](QWidget &window, const QString &text) {
         auto *box = new QDialogButtonBox(&window);
         return clicks(addDialogButton(box, text, QDialogButtonBox::AcceptRole));
     }},
    {"tab",
     [](QWidget &window, const QString &text) {
         // The tab under test is the second one, added blank and named by the kit. The first stays
         // current, so a shortcut taken from the text would move the current index from 0 to 1.
         auto *tabs = new QTabBar(&window);
         tabs->addTab(QStringLiteral("First"));
         tabs->addTab(QString());
         setTabText(tabs, 1, text);
         return Shown{[tabs] { return shownText(tabs->tabText(1)); }, [tabs] { return tabs->currentIndex() != 0; }};
     }},
    {"checkable group box",
     [](QWidget &window, const QString &text) {
         auto *box = new QGroupBox(&window);
         box->setCheckable(true);
         // A group box made checkable starts out checked; it is unchecked here so that a shortcut
         // toggling it shows as isChecked().
         box->setChecked(false);
         setGroupBoxTitle(box, text);
         return Shown{[box] { return accessibleName(box); }, [box] { return box->isChecked(); }};
     }},
    {"label with a buddy",
     [](QWidget &window, const QString &text) {
         auto *elsewhere = new QLineEdit(&window);
         auto *buddy = new QLineEdit(&window);
         auto *label = new QLabel(&window);
         label->setBuddy(buddy);
         setBuddyLabelText(label, text);
         // Focus goes to the other field, so if the buddy has it later, the label's shortcut moved
         // it there.
         elsewhere->setFocus();
         return Shown{[label] { return accessibleName(label); }, [buddy] { return buddy->hasFocus(); }};
     }},
    {"action and menu title",
     [](QWidget &window, const QString &text) {
         auto *menu = new QMenu(&window);
         setMenuTitle(menu, text);
         QAction *added = addMenuAction(menu, text);
         auto *set = new QAction(menu);
         setActionText(set, text);
         // The menu's title, the action added through the kit and the action set through the kit
         // must all show the same text; one that differs makes the result empty.
         return Shown{[=] {
             const QString title = shownText(menu->title());
             return shownText(added->text()) == title && shownText(set->text()) == title ? title : QString();
         }};
     }},
};

// Qt takes the letter after a lone "&" (a blank too); "&&" is one "&" to Qt already.
const QStringList kTexts{QStringLiteral("Create & Link"), QStringLiteral("R&D"), QStringLiteral("Tom && Jerry"),
                         QStringLiteral("Salt & pepper &")};

// Each pair of kind and text gets a window of its own, so focus, checks and the current tab never
// carry over from one pair to the next.
TEST(MnemonicTexts, EveryKindOfWidgetShowsTheAmpersandAndTakesNoShortcut)
{
    for (const Kind &kind : kKinds) {
        for (const QString &text : kTexts) {
            SCOPED_TRACE(std::string(kind.name) + ", " + text.toStdString());
            // Declared before shown, so it is destroyed after it, and the pointers held in shown
            // stay good for the whole round.
            QWidget window;
            new QVBoxLayout(&window);
            const Shown shown = kind.show(window, text);
            // The entries in kKinds place nothing themselves. Laid out before the window is shown,
            // the widgets appear with it, which they must do for Qt to consider their shortcuts.
            for (QWidget *child : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                window.layout()->addWidget(child);
            window.show();
            window.activateWindow();
            // Qt matches shortcuts in the active window only. Without this wait the keys could go
            // nowhere and the last check would pass without having tested anything.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            EXPECT_EQ(shown.text().toStdString(), text.toStdString());
            // Asks Qt which key it would take from the raw text: "R&D" gives Alt+D and "Create &
            // Link" gives Alt+Space. "Tom && Jerry" gives an empty sequence, so no key is sent for
            // it.
            const QKeySequence taken = QKeySequence::mnemonic(text);
            if (!taken.isEmpty())
                QTest::keySequence(&window, taken);
            EXPECT_FALSE(shown.acted()) << "Alt with the letter after the \"&\" reached it";
        }
    }
}

// Here the texts go in through the dialog and the message bar and not through the setters
// directly. The host is never shown, so the buttons' texts are checked and no keys are sent.
TEST(MnemonicTexts, KitDialogsAndMessageBarsShowTheirButtonsAsWritten)
{
    WindowHost host;
    host.resize(600, 400);
    auto *dialog = new ModalDialog(&host, QStringLiteral("Link"));
    QPushButton *action = dialog->addAction(QStringLiteral("Create & Link"), ActionStyle::Filled, nullptr);
    KitTexts texts;
    texts.ok = QStringLiteral("Save & close");
    host.setTexts(texts);
    // The button is given a function that picks its text, not the text itself, so it can be
    // labelled anew when the host's texts change. It is made under "Save & close" and must read
    // "Stoor & sluit" after the second setTexts, which makes the relabelling path handle the "&"
    // too.
    QPushButton *kit = dialog->addKitAction([](const KitTexts &t) { return t.ok; }, ActionStyle::Text, nullptr);
    texts.ok = QStringLiteral("Stoor & sluit");
    host.setTexts(texts);
    MessageBarRequest request(QStringLiteral("Saved"));
    request.actionLabel = QStringLiteral("Undo & keep");
    request.onAction = [] {};
    MessageBar *bar = host.showMessage(request);
    auto *barAction = bar->findChild<QPushButton *>(QStringLiteral("messageBarAction"));
    // Stops the test here if the bar has no such button, as the lines below read its text through
    // the pointer.
    ASSERT_NE(barAction, nullptr);
    EXPECT_EQ(shownText(action->text()), "Create & Link");
    EXPECT_EQ(shownText(kit->text()), "Stoor & sluit");
    EXPECT_EQ(shownText(barAction->text()), "Undo & keep");
    // Looks at the raw texts, apart from the shown forms compared above.
    for (const QPushButton *button : {action, kit, barAction})
        EXPECT_FALSE(marksShortcut(button->text())) << button->text().toStdString();
}

} // namespace
