/*
 * Shows one child's profile as a header above two tab pages and keeps it in step with the
 * providers it watches. The constructor builds and connects the fixed widgets once and then calls
 * render, which the watcher runs again on changes; render chooses between error, loading and
 * content, and fills in texts, icons and the child. The last loaded child stays in child_, from
 * which the edit sheet and the navigation slots work. The Family page's content comes from a
 * builder registered through setFamilyTabBuilder.
 */
#include "app/features/children/child_profile_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/children/child_details_tab.h"
#include "app/features/children/child_form_parts.h"
#include "app/features/children/children_providers.h"
#include "app/features/children/edit_child_sheet.h"
#include "app/features/shell/write_reloads.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/spinner.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_avatar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;
using platform::ui::KitIcons;
using platform::ui::withOpacity;

namespace {

// A function-local static is created on first use, so a builder can be registered during start-up
// whatever order the translation units are initialized in.
ChildProfileScreen::FamilyTabBuilder &familyTabBuilder()
{
    static ChildProfileScreen::FamilyTabBuilder builder;
    return builder;
}

platform::ui::StatusPill *headerChip(const QString &name, const QString &text, const QString &icon,
                                     std::optional<QColor> accent, const ZumbelAdaptiveColors &colors, QWidget *parent)
{
    auto *pill = new platform::ui::StatusPill(text, accent.value_or(colors.textPrimary), parent);
    pill->setObjectName(name);
    pill->setIconName(icon);
    return pill;
}

} // namespace

// One builder serves all profile screens. It is looked up at each render: while none is set the
// Family page stays empty, and a replacement does not touch a page already built until that page's
// key changes.
void ChildProfileScreen::setFamilyTabBuilder(FamilyTabBuilder builder)
{
    familyTabBuilder() = std::move(builder);
}

ChildProfileScreen::ChildProfileScreen(ProviderContainer &container, QString childId, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      childId_(std::move(childId))
{
    setObjectName(QStringLiteral("childProfileScreen"));
    // The scaffold is only a local helper for construction; the widgets it makes live on, and
    // stack_ is kept so that render can switch between the states. It gets no title bar because
    // the header below has its own back and edit buttons.
    PageScaffold page(this,
                      {.name = QStringLiteral("childProfile"),
                       .titleBar = false,
                       .loading =
                           [](QWidget *frame) {
                               auto *loading = new QWidget(frame);
                               auto *loadingLayout = new QVBoxLayout(loading);
                               loadingLayout->addWidget(new platform::ui::Spinner(loading), 0, Qt::AlignCenter);
                               return loading;
                           },
                       .margins = QMargins(0, 0, 0, 0),
                       .spacing = 0});
    stack_ = page.states();
    QWidget *content = page.content();
    QVBoxLayout *column = page.column();

    header_ = new QWidget(content);
    header_->setObjectName(QStringLiteral("childProfileHeader"));
    header_->setAttribute(Qt::WA_StyledBackground);
    auto *headerColumn = new QVBoxLayout(header_);
    headerColumn->setContentsMargins(12, 12, 20, 20);
    headerColumn->setSpacing(10);
    auto *topRow = new QHBoxLayout();
    back_ = new QToolButton(header_);
    back_->setObjectName(QStringLiteral("childProfileBack"));
    back_->setAutoRaise(true);
    edit_ = new QToolButton(header_);
    edit_->setObjectName(QStringLiteral("childProfileEdit"));
    edit_->setAutoRaise(true);
    edit_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (QToolButton *button : {back_, edit_})
        button->setCursor(Qt::PointingHandCursor);
    topRow->addWidget(back_);
    topRow->addStretch();
    topRow->addWidget(edit_);
    headerColumn->addLayout(topRow);
    auto *identity = new QHBoxLayout();
    identity->setContentsMargins(8, 0, 0, 0);
    identity->setSpacing(16);
    // A stand-by avatar without photo, initials or editing, since neither the child nor the user's
    // role is known yet; render fills or replaces it.
    avatar_ = new ZumbelAvatar(std::nullopt, QString(), 36, false, QStringLiteral("child"), childId_, {}, header_);
    avatar_->setObjectName(QStringLiteral("childProfileAvatar"));
    identity->addWidget(avatar_, 0, Qt::AlignTop);
    auto *nameColumn = new QVBoxLayout();
    nameColumn->setSpacing(8);
    name_ = new platform::ui::TextLabel(header_);
    name_->setObjectName(QStringLiteral("childProfileName"));
    zumbel::restyle(name_, QStringLiteral("font-size: 22px; font-weight: 800;"));
    name_->setWordWrap(true);
    nameColumn->addWidget(name_);
    chips_ = new QWidget(header_);
    // The layout installs itself on chips_ through its parent argument, so no pointer is kept;
    // render reaches it through chips_->layout().
    new platform::ui::FlowLayout(chips_, 6, 6);
    nameColumn->addWidget(chips_);
    identity->addLayout(nameColumn, 1);
    headerColumn->addLayout(identity);
    page.addFullWidth(header_);

    tabs_ = new QTabBar(content);
    tabs_->setObjectName(QStringLiteral("childProfileTabs"));
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    // Texts stay empty until render sets them in the current language. The tabs must keep the
    // order of the pages added below, because the tab index directly selects the page.
    tabs_->addTab(QString());
    tabs_->addTab(QString());
    column->addWidget(tabs_);
    tabPages_ = new QStackedWidget(content);
    details_ = new ChildDetailsTab(tabPages_);
    tabPages_->addWidget(details_);
    familySlot_ = new QWidget(tabPages_);
    familySlot_->setObjectName(QStringLiteral("childFamilyTabSlot"));
    auto *familyLayout = new QVBoxLayout(familySlot_);
    familyLayout->setContentsMargins(0, 0, 0, 0);
    tabPages_->addWidget(familySlot_);
    column->addWidget(tabPages_, 1);

    connect(tabs_, &QTabBar::currentChanged, tabPages_, &QStackedWidget::setCurrentIndex);
    connect(back_, &QToolButton::clicked, this, [this] {
        // When there is no page to return to, the press does nothing.
        auto router = container_->read(routerProvider);
        if (router->canPop())
            router->pop();
    });
    connect(edit_, &QToolButton::clicked, this, &ChildProfileScreen::openEditSheet);
    connect(details_, &ChildDetailsTab::dailyLogRequested, this, [this] {
        // Checked at the moment of the click, as the slot works on the last loaded child. The
        // class goes into the path and the child into the map: class c7 and child k3 give
        // "/daily-log/c7" with childId k3.
        if (child_ && child_->classId())
            container_->read(routerProvider)
                ->push(QStringLiteral("/daily-log/") + *child_->classId(),
                       QVariantMap{{QStringLiteral("childId"), child_->id()}});
    });
    connect(details_, &ChildDetailsTab::incidentsRequested, this, [this] {
        // The child's full name travels along as the route's extra value.
        if (child_)
            container_->read(routerProvider)
                ->push(QStringLiteral("/child/") + child_->id() + QStringLiteral("/incidents"), child_->fullName());
    });
    // Comes last because render touches the widgets created above; its watch calls are also what
    // first tie the screen to its providers.
    render();
}

// Does nothing before a child has loaded or while the screen has no window host. The sheet starts
// from the child of the last successful render, not from a new read.
void ChildProfileScreen::openEditSheet()
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!child_ || !host)
        return;
    EditChildSheet::open(container_, host, *child_, {});
}

// The user and the texts are watched before the child's state is examined, so the early returns
// below still leave the screen listening to them.
void ChildProfileScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto userState = watcher_->watch(currentUserProvider);
    // A user state that is loading or in error counts as no user, so there is no role, canEdit_ is
    // false and the edit button stays hidden.
    const std::optional<AppUser> user = userState.hasValue() && !userState.hasError() ? userState.value()
                                                                                      : std::nullopt;
    const std::optional<ZumbelRole> role = user ? user->role() : std::nullopt;
    canEdit_ = role && canViewAllClasses(*role);

    const auto state = watcher_->watch(childDetailProvider(childId_));
    // Tested before the value, so a state holding both an error and an older value shows the error
    // page.
    if (state.hasError()) {
        stack_->showError(errorMessage(*texts, state.error()));
        return;
    }
    if (!state.hasValue()) {
        stack_->showLoading();
        return;
    }
    const Child &child = state.value();
    // Copied because the local state ends with this call, while the slots need the child later.
    child_ = child;
    const auto colors = themeColors(this);
    const QColor green(0x9D, 0xC4, 0x9C);
    const QColor red(0xE7, 0x9A, 0x9A);

    zumbel::restyle(header_,
                    QStringLiteral("#childProfileHeader { background: %1; border-bottom-left-radius: 28px; "
                                   "border-bottom-right-radius: 28px; }")
                        .arg(withOpacity(green, 0.22).name(QColor::HexArgb)));
    back_->setIcon(KitIcons::icon(QStringLiteral("arrow_back"), 24, colors.textPrimary));
    edit_->setVisible(canEdit_);
    platform::ui::setButtonText(edit_, texts->text(QStringLiteral("edit")));
    edit_->setIcon(KitIcons::icon(QStringLiteral("edit"), 20, colors.textPrimary));

    // The avatar's editability and callback are fixed at construction: make it
    // anew when the edit flag changes.
    if (avatarEditable_ != canEdit_) {
        const QString id = childId_;
        // The upload may end after this screen is gone; the child's record still reloads.
        auto *fresh = new ZumbelAvatar(
            child.photoUrl(), child.initials(), 36, canEdit_, QStringLiteral("child"), id,
            [container = QPointer<ProviderContainer>(container_)] {
                // The weak pointer turns null when the container is destroyed, and the reload is
                // then skipped.
                if (container)
                    reloadAfter(*container, DataWrite::childSaved);
            },
            header_);
        fresh->setObjectName(QStringLiteral("childProfileAvatar"));
        // The swap has to precede the delete, as replaceWidget finds the place by the old avatar.
        // It also searches nested layouts, so starting at the header's outer layout reaches the
        // identity row.
        avatar_->parentWidget()->layout()->replaceWidget(avatar_, fresh);
        delete avatar_;
        avatar_ = fresh;
        avatarEditable_ = canEdit_;
    }
    // Done for a new and a kept avatar alike, so a changed photo or name also reaches one that was
    // not rebuilt.
    avatar_->setAvatarUrl(child.photoUrl());
    avatar_->setInitials(child.initials());
    name_->setText(child.fullName());

    // Only direct children are collected: a recursive search would also list widgets inside a
    // chip, which die with the chip and would then be deleted a second time.
    qDeleteAll(chips_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    chips_->layout()->addWidget(headerChip(QStringLiteral("childAgeChip"), child.ageDisplay(*texts),
                                           QStringLiteral("cake"), std::nullopt, colors, chips_));
    if (child.gender()) {
        chips_->layout()->addWidget(headerChip(QStringLiteral("childGenderChip"),
                                               child_form::genderShown(*child.gender(), *texts),
                                               QStringLiteral("person_outline"), std::nullopt, colors, chips_));
    }
    if (child.hasAllergyAlert())
        chips_->layout()->addWidget(headerChip(QStringLiteral("childAllergyChip"),
                                               texts->text(QStringLiteral("allergy")), QStringLiteral("warning_amber"),
                                               red, colors, chips_));

    platform::ui::setTabText(tabs_, 0, texts->text(QStringLiteral("details")));
    platform::ui::setTabText(tabs_, 1, texts->text(QStringLiteral("family")));
    zumbel::restyle(tabs_,
                    QStringLiteral("QTabBar::tab { padding: 12px; font-size: 14px; font-weight: 700; color: %1; "
                                   "border: none; border-bottom: 3px solid transparent; background: transparent; }"
                                   "QTabBar::tab:selected { color: %2; border-bottom: 3px solid %2; }")
                        .arg(colors.textSecondary.name(), QColor(0x6B, 0x9E, 0x6A).name()));
    details_->setChild(child, *texts);

    // The tab keeps the child it was built with: build it again when what it shows of the child changes.
    const QStringList familyKey{child.familyId().value_or(QString()),
                                canEdit_ ? QStringLiteral("1") : QString(),
                                child.firstName(),
                                child.lastName(),
                                child.photoUrl().value_or(QString()),
                                child.dateOfBirth().toString(Qt::ISODate)};
    // Rebuilt only when the key differs, so a render caused by, say, a new medical note leaves the
    // Family page as it is. Anything more that page shows of the child has to join the key.
    if (familyTabBuilder() && familyTabKey_ != familyKey) {
        delete familyTab_;
        familyTab_ = familyTabBuilder()(*container_, child, canEdit_, familySlot_);
        if (familyTab_)
            familySlot_->layout()->addWidget(familyTab_);
        // Stored even if the builder returned null, so it is not asked again for the same key.
        familyTabKey_ = familyKey;
    }
    // Comes after all filling, and also brings the screen back from the loading or error page.
    stack_->showContent();
}

} // namespace zumbel

#include "moc_child_profile_screen.cpp"
