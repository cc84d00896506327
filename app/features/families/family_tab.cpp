/*
 * Builds a child's family view in a scrolling column: a tree of parents and children, or an offer
 * to link or create a family, chosen by whether child_ has a family id. render() empties the
 * column and rebuilds it from the watched providers, so the widgets in it live only until the next
 * render. Linking runs through a sheet that calls the static linkTo(), creating through
 * createNewFamily(); both go to the billing repository. child_ is a copy taken at construction
 * that neither path updates, so the choice of view holds for the tab's lifetime.
 */
#include "app/features/families/family_tab.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/sheet_scaffold.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/children/children_providers.h"
#include "app/features/families/families_providers.h"
#include "app/features/families/family_access.h"
#include "app/features/families/family_detail_parts.h"
#include "app/features/families/family_texts.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel::families {

using platform::state::ProviderContainer;
using platform::ui::KitIcons;

namespace {

// The same colour as the rgba(157,196,156, ...) values in the style sheets below: 0x9D is 157,
// 0xC4 is 196 and 0x9C is 156. Change them together.
const QColor kGreen(0x9D, 0xC4, 0x9C);
const QColor kDeepGreen(0x6B, 0x9E, 0x6A);

QLabel *text(const QString &value, const QString &style, QWidget *parent, Qt::Alignment align = Qt::AlignCenter)
{
    auto *label = new platform::ui::TextLabel(value, parent);
    label->setStyleSheet(style);
    label->setAlignment(align);
    label->setWordWrap(true);
    return label;
}

QFrame *card(const QString &name, const QString &style, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    // The id selector keeps the border and background on the frame itself; without it the rules
    // would also reach the labels inside. The name serves as object name and as selector, so the
    // two must stay equal.
    frame->setStyleSheet(QStringLiteral("#%1 { %2 }").arg(name, style));
    return frame;
}

// The object name carries the parent's id, so each card can be found on its own. A user id decides
// two things here: whether an avatar path is built and whether the linked badge shows.
QWidget *parentNode(const ParentRecord &parent, const ZumbelAdaptiveColors &colors, const AppLocalizations &texts,
                    QWidget *owner)
{
    auto *node = card(QStringLiteral("familyTabParent_") + parent.id(),
                      QStringLiteral("background: %1; border: 1px solid %2; border-radius: 14px;")
                          .arg(colors.surface.name(), colors.border.name()),
                      owner);
    node->setMinimumWidth(130);
    auto *column = new QVBoxLayout(node);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    // A parent with user id 42 gets avatars/user/42.jpg. One without a user id gets no path, and
    // the avatar then has only the initial to go by, or ? for an empty name.
    const std::optional<QString> avatar = parent.userId()
        ? std::optional(QStringLiteral("avatars/user/") + *parent.userId() + QStringLiteral(".jpg"))
        : std::nullopt;
    column->addWidget(new ZumbelAvatar(avatar, initialOf(parent.fullName(), QStringLiteral("?")), 24, false,
                                       std::nullopt, std::nullopt, {}, node),
                      0, Qt::AlignHCenter);
    column->addWidget(
        text(parent.fullName(), QStringLiteral("font-weight: 700; color: %1;").arg(colors.textPrimary.name()), node));
    column->addWidget(text(capitalize(parent.relationship()),
                           QStringLiteral("font-size: 12px; color: %1;").arg(colors.textSecondary.name()), node));
    if (parent.userId()) {
        auto *badge = text(texts.text(QStringLiteral("appLinked")),
                           QStringLiteral("background: rgba(157,196,156,0.25); color: %1; border-radius: 8px; "
                                          "padding: 2px 8px; font-size: 11px; font-weight: 700;")
                               .arg(kDeepGreen.name()),
                           node);
        badge->setObjectName(QStringLiteral("familyTabAppLinked"));
        column->addWidget(badge, 0, Qt::AlignHCenter);
    }
    return node;
}

// The marked card differs by a tinted background, a thicker green border, a heavier name and one
// more line of text. It also carries the flag as a property, which can be read back from the
// widget.
QWidget *childNode(const Child &child, bool marked, const ZumbelAdaptiveColors &colors, const AppLocalizations &texts,
                   QWidget *owner)
{
    auto *node = card(QStringLiteral("familyTabChild_") + child.id(),
                      marked ? QStringLiteral("background: rgba(157,196,156,0.08); border: 2px solid %1; "
                                              "border-radius: 14px;")
                                   .arg(kGreen.name())
                             : QStringLiteral("background: %1; border: 1px solid %2; border-radius: 14px;")
                                   .arg(colors.surface.name(), colors.border.name()),
                      owner);
    node->setProperty("marked", marked);
    node->setMinimumWidth(110);
    auto *column = new QVBoxLayout(node);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(3);
    column->addWidget(
        new ZumbelAvatar(child.photoUrl(), child.initials(), 22, false, std::nullopt, std::nullopt, {}, node), 0,
        Qt::AlignHCenter);
    column->addWidget(text(child.firstName(),
                           marked ? QStringLiteral("font-weight: 900; color: %1;").arg(kDeepGreen.name())
                                  : QStringLiteral("font-weight: 700; color: %1;").arg(colors.textPrimary.name()),
                           node));
    column->addWidget(
        text(child.ageDisplay(texts), QStringLiteral("font-size: 12px; color: %1;").arg(colors.textHint.name()), node));
    if (marked)
        column->addWidget(text(texts.text(QStringLiteral("thisChild")),
                               QStringLiteral("font-size: 11px; font-weight: 700; color: %1;").arg(kDeepGreen.name()),
                               node));
    return node;
}

// A width of 0 leaves the width unset, so the layout stretches the bar: 2 by 30 gives the upright
// connector, 0 by 2 the rule across the siblings.
QWidget *line(int width, int height, const QColor &color, QWidget *owner)
{
    auto *bar = new QFrame(owner);
    if (width > 0)
        bar->setFixedWidth(width);
    bar->setFixedHeight(height);
    bar->setStyleSheet(QStringLiteral("background: %1;").arg(color.name()));
    return bar;
}

// Removes every item, with the widgets of nested rows.
void clearLayout(QLayout *layout)
{
    // takeAt(0) hands over ownership of the item and gives null once the layout is empty, which
    // ends the loop.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A nested row's widgets belong to the parent widget, not to the row, so deleting the row
        // alone would leave them on screen. The recursion removes them first.
        if (QLayout *nested = item->layout())
            clearLayout(nested);
        // Null for spacers and nested layouts, where delete does nothing. The widget dies at once,
        // so this must not run from inside a signal of a widget in the layout.
        delete item->widget();
        delete item;
    }
}

// The families the tab's link sheet offers, as familiesProvider holds them now.
class FamilyPickSheet : public QWidget {
public:
    // Builds the whole sheet once from the list it is given: the texts are read, not watched, and
    // a later change of the families doesn't reach it. child and families are used only during
    // construction; what the rows need later is copied into their click handlers.
    FamilyPickSheet(ProviderContainer *container, const Child &child, const std::optional<QList<Family>> &families,
                    QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("familyPickSheet"));
        const auto texts = container->read(appLocalizationsProvider);
        const auto colors = themeColors(this);
        SheetScaffold scaffold(this, {.scrolls = false, .spacing = 8});
        QVBoxLayout *column = scaffold.column();
        scaffold.title()->setText(texts->format(QStringLiteral("linkNameToFamily"), {{"name", child.firstName()}}));
        scaffold.title()->setWordWrap(true);
        column->addWidget(text(texts->text(QStringLiteral("selectSiblingFamily")),
                               QStringLiteral("color: %1;").arg(colors.textSecondary.name()), this, Qt::AlignLeft));
        // No value and an empty list end the same way, with a message and no rows. The return also
        // guards the dereference in the loop below.
        if (!families || families->isEmpty()) {
            auto *none = text(texts->text(QStringLiteral("noFamiliesYet")),
                              QStringLiteral("color: %1; padding: 16px;").arg(colors.textHint.name()), this);
            none->setObjectName(QStringLiteral("familyPickNone"));
            column->addWidget(none);
            return;
        }
        for (const Family &family : *families) {
            auto *row = new QPushButton(this);
            row->setObjectName(QStringLiteral("familyPick_") + family.id());
            row->setCursor(Qt::PointingHandCursor);
            row->setProperty("variant", QStringLiteral("text"));
            // A button's size hint comes from its own text and icon, not from a layout put inside
            // it, so the minimum height makes room for the circle and the two lines of text.
            row->setMinimumHeight(56);
            auto *inner = new QHBoxLayout(row);
            inner->setContentsMargins(8, 4, 8, 4);
            auto *circle = text(family.displayName().left(1).toUpper(),
                                QStringLiteral("background: rgba(157,196,156,0.3); color: %1; border-radius: 18px; "
                                               "font-weight: 800;")
                                    .arg(kDeepGreen.name()),
                                row);
            circle->setFixedSize(36, 36);
            inner->addWidget(circle);
            auto *names = new QVBoxLayout();
            names->setSpacing(0);
            names->addWidget(text(family.displayName(),
                                  QStringLiteral("font-weight: 700; color: %1;").arg(colors.textPrimary.name()), row,
                                  Qt::AlignLeft));
            names->addWidget(text(texts->plural(QStringLiteral("familyChildCount"), family.childCount()),
                                  QStringLiteral("font-size: 12px; color: %1;").arg(colors.textSecondary.name()), row,
                                  Qt::AlignLeft));
            inner->addLayout(names, 1);
            // Mouse events over the labels go to the button beneath them. This has to come after
            // the last label is added, since findChildren sees only those that exist by then.
            for (auto *label : row->findChildren<QLabel *>())
                label->setAttribute(Qt::WA_TransparentForMouseEvents);
            column->addWidget(row);
            // Copied, since the click comes after the references to family and child have ended.
            const QString familyId = family.id();
            const QString childId = child.id();
            // The task that pick() returns is dropped; the coroutine goes on by itself and checks
            // that the sheet still exists when it resumes.
            QObject::connect(row, &QPushButton::clicked, this,
                             [this, container, childId, familyId] { pick(container, childId, familyId); });
        }
        column->addStretch();
    }

private:
    // Links the child and closes the sheet with true, or leaves it open for another tap when
    // linkTo() gives false. The ids come by value because a reference parameter could dangle once
    // the coroutine has suspended.
    QCoro::Task<void> pick(ProviderContainer *container, QString childId, QString familyId)
    {
        // A second tap while a link is under way, on this row or another, does nothing.
        if (busy_)
            co_return;
        busy_ = true;
        // The sheet can be closed and deleted while the request runs. self is null then, and must
        // be checked before busy_ or another member is touched.
        QPointer<FamilyPickSheet> self(this);
        auto linking = FamilyTab::linkTo(container, childId, familyId);
        const bool linked = co_await std::move(linking);
        if (!self)
            co_return;
        busy_ = false;
        if (linked)
            if (auto *entry = platform::ui::ModalEntry::enclosing(this))
                entry->closeWith(true);
    }

    bool busy_ = false;
};

} // namespace

// The watcher's callback is render(), and render() needs column_, so the first render comes after
// the widgets are built. Later renders change only what is inside column_; the scroll area and
// content_ stay.
FamilyTab::FamilyTab(ProviderContainer &container, Child child, bool canEdit, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })), child_(std::move(child)),
      canEdit_(canEdit)
{
    setObjectName(QStringLiteral("familyTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // content_ takes the viewport's width, so the wrapped texts and the flow of cards adapt to it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content_ = new QWidget(scroll);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(16, 16, 16, 32);
    column_->setSpacing(8);
    scroll->setWidget(content_);
    outer->addWidget(scroll);
    render();
}

// Runs once from the constructor and again from the watcher's callback. The widgets laid out in
// column_ are deleted and made anew, so no pointer to one of them may be kept across a call.
void FamilyTab::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    clearLayout(column_);
    if (child_.familyId())
        renderTree(*texts);
    else
        renderNoFamily(*texts);
}

// Needs a family id in child_, which render() checks before calling. Parents and children are two
// separate states and each part is drawn from its own, so a wait or an error for the parents does
// not hold back the children.
void FamilyTab::renderTree(const AppLocalizations &texts)
{
    // The click handler below takes its own copy of this, as it runs after the function has
    // returned.
    const QString familyId = *child_.familyId();
    const auto colors = themeColors(this);
    const auto parents = watcher_->watch(familyParentsProvider(familyId));
    const auto children = watcher_->watch(familyChildrenProvider(familyId));
    // Asked before hasValue(), so the error wins should a state hold both an error and a value.
    if (parents.hasError()) {
        column_->addWidget(text(errorMessage(texts, parents.error()), QString(), content_));
    } else if (!parents.hasValue()) {
        auto *spinner = new platform::ui::Spinner(content_);
        column_->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (parents.value().isEmpty()) {
        auto *empty = card(QStringLiteral("familyTabNoParents"),
                           QStringLiteral("background: %1; border-radius: 12px;").arg(colors.inputFill.name()),
                           content_);
        auto *row = new QHBoxLayout(empty);
        row->setContentsMargins(14, 12, 14, 12);
        row->addStretch();
        auto *icon = new platform::ui::TextLabel(empty);
        icon->setPixmap(KitIcons::pixmap(QStringLiteral("people"), 20, colors.textHint));
        row->addWidget(icon);
        row->addWidget(text(texts.text(QStringLiteral("noParentsGuardians")),
                            QStringLiteral("color: %1;").arg(colors.textHint.name()), empty));
        row->addStretch();
        column_->addWidget(empty);
    } else {
        auto *row = new QHBoxLayout();
        row->setSpacing(12);
        row->addStretch();
        for (const ParentRecord &parent : parents.value())
            row->addWidget(parentNode(parent, colors, texts, content_));
        row->addStretch();
        column_->addLayout(row);
        column_->addSpacing(8);
        // The connector belongs to the branch with parents: where there are none to join, no line
        // leads down to the children.
        auto *connector = line(2, 30, colors.sheetHandle, content_);
        connector->setObjectName(QStringLiteral("familyTabConnector"));
        column_->addWidget(connector, 0, Qt::AlignHCenter);
        column_->addSpacing(8);
    }

    // While the children load, or after an error, this part is left out and the button below still
    // shows.
    if (children.hasValue() && !children.hasError()) {
        const QList<Child> &list = children.value();
        // With 0 or 1 children in the list the card comes from child_ itself, so this child shows
        // even if the list is empty. From 2 on, the list gives the cards, in its own order, and
        // child_ only tells by id which one to mark.
        if (list.size() < 2) {
            column_->addWidget(childNode(child_, true, colors, texts, content_), 0, Qt::AlignHCenter);
        } else {
            auto *bar = new QWidget(content_);
            auto *barRow = new QHBoxLayout(bar);
            // The side margins end the line short of both edges: in a bar 400 wide it is 320 long.
            barRow->setContentsMargins(40, 0, 40, 0);
            auto *across = line(0, 2, colors.sheetHandle, bar);
            across->setObjectName(QStringLiteral("familyTabSiblingLine"));
            barRow->addWidget(across);
            column_->addWidget(bar);
            column_->addSpacing(8);
            auto *wrap = new QWidget(content_);
            auto *flow = new platform::ui::FlowLayout(wrap, 12, 12);
            for (const Child &sibling : list)
                flow->addWidget(childNode(sibling, sibling.id() == child_.id(), colors, texts, wrap));
            column_->addWidget(wrap);
        }
    }
    column_->addSpacing(24);
    auto *view = new QPushButton(KitIcons::icon(QStringLiteral("people"), 18, kDeepGreen), QString(), content_);
    platform::ui::setButtonText(view, texts.text(QStringLiteral("viewFullFamilyProfile")));
    view->setObjectName(QStringLiteral("familyTabViewFamily"));
    view->setProperty("variant", QStringLiteral("text"));
    view->setCursor(Qt::PointingHandCursor);
    connect(view, &QPushButton::clicked, this,
            [this, familyId] { container_->read(routerProvider)->push(QStringLiteral("/families/") + familyId); });
    column_->addWidget(view, 0, Qt::AlignHCenter);
    column_->addStretch();
}

// The stretches at the top and bottom centre the block vertically. Without canEdit_ the message
// stands alone, and the families are not watched.
void FamilyTab::renderNoFamily(const AppLocalizations &texts)
{
    const auto colors = themeColors(this);
    column_->addStretch();
    auto *tile = new platform::ui::TextLabel(content_);
    tile->setFixedSize(80, 80);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(KitIcons::pixmap(QStringLiteral("family_restroom"), 40, kDeepGreen));
    tile->setStyleSheet(QStringLiteral("background: rgba(157,196,156,0.2); border-radius: 40px;"));
    column_->addWidget(tile, 0, Qt::AlignHCenter);
    column_->addWidget(
        text(texts.text(QStringLiteral("noFamilyLinked")),
             QStringLiteral("font-size: 18px; font-weight: 800; color: %1;").arg(colors.textPrimary.name()), content_));
    column_->addWidget(text(texts.format(QStringLiteral("childNotInFamily"), {{"name", child_.firstName()}}),
                            QStringLiteral("color: %1;").arg(colors.textSecondary.name()), content_));
    if (canEdit_) {
        // Held loaded so the link sheet finds the families when it opens.
        watcher_->watch(familiesProvider);
        column_->addSpacing(12);
        auto *link = new QPushButton(KitIcons::icon(QStringLiteral("link"), 18, Qt::white), QString(), content_);
        platform::ui::setButtonText(link, texts.text(QStringLiteral("linkToFamily")));
        link->setObjectName(QStringLiteral("familyTabLink"));
        link->setMinimumHeight(48);
        auto *create = new platform::ui::BusyButton(texts.text(QStringLiteral("createNewFamily")),
                                                    platform::ui::ActionStyle::Outlined, content_);
        create->setIcon(KitIcons::icon(QStringLiteral("add"), 18, kDeepGreen));
        create->setObjectName(QStringLiteral("familyTabCreate"));
        create->setMinimumHeight(48);
        // A render during a create makes a new button, which has to take over the busy state from
        // creating_. showCreating() covers changes that come between renders.
        create->setBusy(creating_.isBusy());
        connect(link, &QPushButton::clicked, this, [this] { showLinkSheet(); });
        connect(create, &QPushButton::clicked, this, [this] { createNewFamily(); });
        column_->addWidget(link);
        column_->addWidget(create);
    }
    column_->addStretch();
}

// creating_ calls this with its new state. The button is looked up by name since each render makes
// another one, and there is none to find for a child with a family or when canEdit_ is false.
void FamilyTab::showCreating(bool busy)
{
    if (auto *create = findChild<platform::ui::BusyButton *>(QStringLiteral("familyTabCreate")))
        create->setBusy(busy);
}

// Static and given its arguments by value, so it doesn't depend on a tab or sheet that may be
// deleted while the request runs. An exception, whether from reaching the repository or from the
// request, becomes false.
QCoro::Task<bool> FamilyTab::linkTo(QPointer<ProviderContainer> container, QString childId, QString familyId)
{
    try {
        auto linking =
            platform::state::alive(container).read(billingRepositoryProvider)->assignChildToFamily(childId, familyId);
        co_await std::move(linking);
    } catch (...) {
        co_return false;
    }
    // True means that the request went through and that the container still exists after the wait.
    co_return container != nullptr;
}

QCoro::Task<void> FamilyTab::createNewFamily()
{
    // Checked before the action starts, so without a school the press ends before creating_ is
    // involved.
    const std::optional<QString> schoolId = currentSchool(*container_);
    if (!schoolId)
        co_return;
    platform::ui::WidgetAction action(this, *container_, creating_);
    // False while an earlier press still has creating_ busy; nothing has been sent at this point.
    if (!action.started())
        co_return;
    // Copies held by the coroutine itself, so the code after the wait can use them without going
    // through the tab, which may be gone by then.
    const Child child = child_;
    const auto texts = container_->read(appLocalizationsProvider);
    std::optional<Family> family;
    try {
        // A last name of Berg gives a family called Berg Family. createId_ stays the same from
        // press to press until one succeeds, so a retry stands for the same create and not for a
        // second family.
        auto creating = container_->read(billingRepositoryProvider)
                            ->createFamilyWithChild(child.id(), child.lastName() + QStringLiteral(" Family"), *schoolId,
                                                    createId_);
        family = co_await std::move(creating);
    } catch (...) {
        // The exception is captured here because it is current only inside the handler. createId_
        // is left alone on this path, which is what lets the next press repeat the create.
        action.forWidget([&texts, failure = std::current_exception()](FamilyTab &tab) {
            showCreateErrorBar(&tab, *texts, failure, texts->text(QStringLiteral("createNewFamily")));
        });
        co_return;
    }
    action.forWidget([&](FamilyTab &tab) {
        // Replaced only after success: the old id now stands for an existing family, and another
        // create needs its own.
        tab.createId_ = newCreateId();
        if (auto *host = platform::ui::WindowHost::of(&tab)) {
            host->showMessage(platform::ui::MessageBarRequest(
                texts->format(QStringLiteral("familyCreatedAndLinked"),
                              {{"family", family->displayName()}, {"name", child.firstName()}})));
        }
    });
}

void FamilyTab::showLinkSheet()
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        return;
    // Read once for the sheet, not watched. A state with an error or without a value is passed on
    // as nullopt, which the sheet treats like an empty list.
    const auto state = container_->read(familiesProvider);
    std::optional<QList<Family>> families;
    if (state.hasValue() && !state.hasError())
        families = state.value();
    // The bool matches the closeWith(true) in pick(). The result is not waited for here.
    platform::ui::ModalSheet::show<bool>(host, new FamilyPickSheet(container_, child_, families));
}

} // namespace zumbel::families

#include "moc_family_tab.cpp"
