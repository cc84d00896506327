/*
 * Builds a searchable page of family cards and fills it from the families provider. The
 * constructor lays out the widgets once; render() then puts texts, visibility and rows into them.
 * It runs at the end of the constructor, after each change of the search text and as the watcher's
 * callback. What the list shows is the provider's value passed through filter() with query_. A
 * tapped card and a finished create sheet both push "/families/" plus the family's id on the
 * router.
 */
#include "app/features/families/families_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/floating_action_button.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/families/families_providers.h"
#include "app/features/families/family_access.h"
#include "app/features/families/family_card.h"
#include "app/features/families/family_sheet.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/search_field.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_empty_state.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel::families {

using platform::state::ProviderContainer;

FamiliesScreen::FamiliesScreen(ProviderContainer &container, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("familiesScreen"));
    // The scaffold is a local; the screen keeps the widgets it hands out, such as stack_ and
    // pull_. The shimmer height of 76 equals FamilyCard's minimum height, so change the two
    // together.
    PageScaffold page(this,
                      {.name = QStringLiteral("families"),
                       .titleBar = false,
                       .frameSpacing = 8,
                       .shimmerHeight = 76,
                       .shimmerMargins = QMargins(16, 8, 16, 8),
                       .margins = QMargins(16, 8, 16, 100),
                       .spacing = 8,
                       .pullToRefresh = true});
    title_ = new platform::ui::TextLabel(this);
    title_->setContentsMargins(20, 16, 20, 0);
    restyle(title_, QStringLiteral("font-size: 24px; font-weight: 800;"));
    page.addAbove(title_);
    search_ = new platform::ui::SearchField(this);
    search_->setObjectName(QStringLiteral("familiesSearch"));
    auto *searchRow = new QVBoxLayout();
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(search_);
    page.addAbove(searchRow);

    stack_ = page.states();
    page.scrollArea()->setObjectName(QStringLiteral("familiesScroll"));
    QWidget *content = page.content();
    QVBoxLayout *column = page.column();
    empty_ = new ZumbelEmptyState(
        QStringLiteral("people"), QString(), QString(), QString(), [this] { openCreateSheet(); }, content);
    empty_->setObjectName(QStringLiteral("familiesEmpty"));
    column->addWidget(empty_);
    cards_ = new KeyedColumn(8, content);
    column->addWidget(cards_);
    column->addStretch();
    pull_ = page.pull();
    // Invalidating comes before asking for the future, so the wait is for the new read and not for
    // the value already held. The task ends when that read does, with or without an error.
    pull_->setOnRefresh([this]() -> QCoro::Task<void> {
        container_->invalidate(familiesProvider);
        auto reading = container_->future(familiesProvider);
        try {
            co_await std::move(reading);
        } catch (...) {
            // The list shows the failure itself.
        }
    });

    add_ = new FloatingActionButton(QStringLiteral("add"), this);
    add_->setObjectName(QStringLiteral("familiesAdd"));
    connect(add_, &QPushButton::clicked, this, [this] { openCreateSheet(); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        // filter() lower-cases the names but not the query, so query_ must be stored in lower
        // case.
        query_ = text.toLower();
        render();
    });
    // Must stay last: render() uses the widget pointers, which have no value until the lines above
    // set them.
    render();
}

QList<Family> FamiliesScreen::filter(const QList<Family> &families, const QString &query)
{
    // An empty query keeps the whole list. Otherwise "ber" keeps "Berg" and "Huber", as the match
    // may start anywhere in the name.
    if (query.isEmpty())
        return families;
    QList<Family> kept;
    for (const Family &family : families)
        if (family.displayName().toLower().contains(query))
            kept << family;
    return kept;
}

void FamiliesScreen::openCreateSheet()
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        return;
    // The callback captures nothing and gets the container as an argument, so it doesn't depend on
    // this screen still existing when the sheet finishes.
    FamilySheet::open(container_, host, [](ProviderContainer &container, const Family &family) {
        container.read(routerProvider)->push(QStringLiteral("/families/") + family.id());
    });
}

void FamiliesScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    // While no user is held this is false, so the add button stays hidden until the role is known.
    const bool mayCreate = canManageFamilies(heldUser(watcher_->watch(authNotifierProvider)));
    title_->setText(t("familiesTitle"));
    search_->setPlaceholderText(t("searchFamilies"));
    add_->setLabel(t("addFamily"));
    add_->setVisible(mayCreate);

    const auto state = watcher_->watch(familiesProvider);
    // The error is tested before the value, so a failed reload replaces the list even if an older
    // value is still there.
    if (state.hasError())
        return stack_->showError(errorMessage(*texts, state.error()));
    if (!state.hasValue())
        return stack_->showLoading();
    const QList<Family> shown = filter(state.value(), query_);
    const bool searching = !query_.isEmpty();
    if (searching)
        empty_->setTexts(t("noFamiliesMatch"), QString());
    else if (mayCreate)
        empty_->setTexts(t("noFamiliesYetTitle"), t("createFamilyLine"), t("addFamily"));
    else
        empty_->setTexts(t("noFamiliesYetTitle"), QString());
    if (auto *action = empty_->actionButton())
        action->setVisible(!searching && mayCreate);
    empty_->setVisible(shown.isEmpty());

    // Keys follow the order of shown, because the update callback below uses its row index to pick
    // the family: row 2 takes shown[2].
    QStringList keys;
    keys.reserve(shown.size());
    for (const Family &family : shown)
        keys << family.id();
    cards_->setRows(
        keys,
        [this](const QString &id, QWidget *parent) -> QWidget * {
            auto *card = new FamilyCard(parent);
            card->setObjectName(QStringLiteral("familyCard_") + id);
            // The id is captured by value, so the card keeps opening the family whose key it was
            // made for, wherever its row moves.
            connect(card, &FamilyCard::clicked, this,
                    [this, id] { container_->read(routerProvider)->push(QStringLiteral("/families/") + id); });
            return card;
        },
        [&](QWidget *row, const QString &, int index) {
            static_cast<FamilyCard *>(row)->setFamily(shown[index], *texts);
        });
    stack_->showContent();
}

} // namespace zumbel::families

#include "moc_families_screen.cpp"
