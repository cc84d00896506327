/*
 * Shows one class as a coloured hero header with quick buttons, above the list of its children.
 * The constructor builds the widgets and render() refills them from two providers, both keyed by
 * classId_. The children decide whether the page shows its content at all, while the class record
 * supplies the header's name, colour, age group and capacity and may still be missing. The
 * header's colours are derived together from the class colour and the theme. Buttons and rows open
 * other pages through push().
 */
#include "app/features/classes/class_detail_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/person_row_tile.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/children/children_providers.h"
#include "app/features/classes/class_ink.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/text_label.h"
#include "shared/shimmer_card.h"
#include "shared/shimmer_list.h"
#include "shared/zumbel_empty_state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;
using platform::ui::KitIcons;

// classId_ is set here once, and both render() and the click handlers read it, so one screen stays
// with one class. showBackButton also shapes the layout below and is not read again by render().
ClassDetailScreen::ClassDetailScreen(ProviderContainer &container, QString classId, bool showBackButton,
                                     QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      classId_(std::move(classId)), showBackButton_(showBackButton)
{
    setObjectName(QStringLiteral("classDetailScreen"));
    // Loading: the hero's card, then the rows.
    PageScaffold page(this,
                      {.name = QStringLiteral("classDetail"),
                       .titleBar = false,
                       .loading =
                           [](QWidget *frame) {
                               // Mirrors the loaded page: the card runs from edge to edge like the
                               // hero, and the rows are inset by 16 like the body. The stretch at
                               // the end keeps them at the top.
                               auto *loading = new QWidget(frame);
                               auto *loadingColumn = new QVBoxLayout(loading);
                               loadingColumn->setContentsMargins(0, 0, 0, 0);
                               loadingColumn->setSpacing(16);
                               loadingColumn->addWidget(new ShimmerCard(220, 0, loading));
                               auto *rowsShimmer = new ShimmerList(5, 72, 10, loading);
                               rowsShimmer->setContentsMargins(16, 0, 16, 0);
                               loadingColumn->addWidget(rowsShimmer);
                               loadingColumn->addStretch();
                               return loading;
                           },
                       .margins = QMargins(0, 0, 0, 24),
                       .spacing = 0});
    stack_ = page.states();
    QWidget *content = page.content();
    QVBoxLayout *column = page.column();

    hero_ = new QWidget(content);
    hero_->setObjectName(QStringLiteral("classHeroHeader"));
    // Lets the widget paint the style sheet background that render() gives it.
    hero_->setAttribute(Qt::WA_StyledBackground);
    auto *heroColumn = new QVBoxLayout(hero_);
    heroColumn->setContentsMargins(16, 16, 20, 20);
    heroColumn->setSpacing(14);
    auto *top = new QHBoxLayout();
    top->setSpacing(0);
    back_ = new QToolButton(hero_);
    back_->setObjectName(QStringLiteral("classDetailBack"));
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setVisible(showBackButton_);
    top->addWidget(back_, 0, Qt::AlignTop);
    // A hidden button takes no room in the layout. Without it the initial starts 16 + 8 = 24 px
    // from the hero's left edge; with it, 18 px after the button.
    top->addSpacing(showBackButton_ ? 18 : 8);
    initial_ = new platform::ui::TextLabel(hero_);
    initial_->setObjectName(QStringLiteral("classDetailInitial"));
    initial_->setFixedSize(64, 64);
    initial_->setAlignment(Qt::AlignCenter);
    top->addWidget(initial_);
    top->addSpacing(16);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(4);
    name_ = new platform::ui::TextLabel(hero_);
    name_->setObjectName(QStringLiteral("classDetailName"));
    ageGroup_ = new platform::ui::TextLabel(hero_);
    ageGroup_->setObjectName(QStringLiteral("classDetailAgeGroup"));
    titles->addWidget(name_);
    titles->addWidget(ageGroup_);
    auto *pills = new QHBoxLayout();
    pills->setSpacing(8);
    childrenPill_ = new platform::ui::StatusPill(QString(), QColor(), hero_);
    childrenPill_->setObjectName(QStringLiteral("classDetailChildrenPill"));
    childrenPill_->setIconName(QStringLiteral("child_care"));
    capacityPill_ = new platform::ui::StatusPill(QString(), QColor(), hero_);
    capacityPill_->setObjectName(QStringLiteral("classDetailCapacityPill"));
    capacityPill_->setIconName(QStringLiteral("groups"));
    pills->addWidget(childrenPill_);
    pills->addWidget(capacityPill_);
    pills->addStretch();
    titles->addLayout(pills);
    top->addLayout(titles, 1);
    heroColumn->addLayout(top);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    logToday_ = new QPushButton(hero_);
    logToday_->setObjectName(QStringLiteral("classDetailLogToday"));
    weeklyPlan_ = new QPushButton(hero_);
    weeklyPlan_->setObjectName(QStringLiteral("classDetailWeeklyPlan"));
    for (QPushButton *button : {logToday_, weeklyPlan_}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(44);
        buttons->addWidget(button, 1);
    }
    heroColumn->addLayout(buttons);
    // The page has no side margins of its own, so the hero can reach both edges; the body layout
    // below adds its own 16 px on each side.
    page.addFullWidth(hero_);

    auto *body = new QVBoxLayout();
    body->setContentsMargins(16, 20, 16, 0);
    body->setSpacing(12);
    auto *titleRow = new QHBoxLayout();
    childrenTitle_ = new platform::ui::TextLabel(content);
    zumbel::restyle(childrenTitle_, QStringLiteral("font-size: 18px; font-weight: 800;"));
    childrenBadge_ = new platform::ui::TextLabel(content);
    childrenBadge_->setObjectName(QStringLiteral("classDetailChildrenBadge"));
    titleRow->addWidget(childrenTitle_);
    titleRow->addWidget(childrenBadge_);
    titleRow->addStretch();
    body->addLayout(titleRow);
    // The texts are filled in by render(). The action passes the class id in the location, so the
    // add page knows which class the child was started from.
    empty_ = new ZumbelEmptyState(
        QStringLiteral("child_care"), QString(), QString(), QString(),
        [this] { push(QStringLiteral("/add-child?classId=") + classId_); }, content);
    empty_->setObjectName(QStringLiteral("classDetailEmpty"));
    // The button is checked for null before it is named, as the empty state may have none.
    if (empty_->actionButton())
        empty_->actionButton()->setObjectName(QStringLiteral("classDetailAddChild"));
    body->addWidget(empty_);
    rows_ = new KeyedColumn(10, content);
    body->addWidget(rows_);
    column->addLayout(body);
    column->addStretch();

    connect(back_, &QToolButton::clicked, this, [this] {
        auto router = container_->read(routerProvider);
        // When this is the first page there is nothing to go back to, and the click does nothing.
        if (router->canPop())
            router->pop();
    });
    connect(logToday_, &QPushButton::clicked, this, [this] { push(QStringLiteral("/daily-log/") + classId_); });
    connect(weeklyPlan_, &QPushButton::clicked, this, [this] { push(QStringLiteral("/weekly-content/") + classId_); });
    // Comes last because render() uses the widgets created above without checking them.
    render();
}

// The card's place in the class list is not known here, so the fallback is one fixed colour, the
// same as the first entry of ClassCard's palette. It serves both a class that is not loaded and,
// through classColor(), one without a usable colour.
QColor ClassDetailScreen::headerColor(const std::optional<SchoolClass> &schoolClass)
{
    const QColor fallback(0x9D, 0xC4, 0x9C);
    return schoolClass ? classColor(schoolClass->color(), fallback) : fallback;
}

// Looks the router up at the moment of the click instead of keeping a pointer to it.
void ClassDetailScreen::push(const QString &location)
{
    container_->read(routerProvider)->push(location);
}

void ClassDetailScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto childrenState = watcher_->watch(classChildrenProvider(classId_));
    // A null result means there is no list to draw, so the pass ends here and the header and rows
    // keep what they had.
    const auto *loadedChildren = stack_->showState(childrenState, *texts);
    if (!loadedChildren)
        return;
    // Sorting works in place and the loaded list is const, so a copy is sorted. The provider's
    // list keeps its order.
    QList<Child> children = *loadedChildren;
    sortChildren(children);

    // Watched after the early return above, so a pass without children does not get as far as
    // asking for the class.
    const auto classState = watcher_->watch(classDetailProvider(classId_));
    // A class that is loading or has failed becomes nullopt instead of replacing the page. The
    // children still show, under a header with the fallback colour, a "?" and neither age group
    // nor capacity.
    const std::optional<SchoolClass> schoolClass = classState.hasValue() && !classState.hasError()
        ? std::optional(classState.value())
        : std::nullopt;
    const auto colors = themeColors(this);
    // One call works out the header's colours from the class colour, the theme and the dark flag,
    // so that fills and the text on them are chosen together. Take new header colours from here
    // rather than straight from the theme.
    const ClassInk::Header paint = ClassInk::header(headerColor(schoolClass), colors.background, colors.textPrimary,
                                                    colors.textSecondary, platform::ui::KitColors::of(this).dark);
    // The id selector limits the background and the rounded corners to the hero itself; a bare
    // declaration would pass them on to the labels and buttons inside it.
    zumbel::restyle(hero_,
                    QStringLiteral("#classHeroHeader { background: %1; border-bottom-left-radius: 28px; "
                                   "border-bottom-right-radius: 28px; }")
                        .arg(paint.hero.name()));
    back_->setIcon(KitIcons::icon(QStringLiteral("arrow_back"), 24, colors.textPrimary));
    const QString name = schoolClass ? schoolClass->name() : QString();
    // An empty name means either no class yet or a class without a name; both show "?".
    initial_->setText(name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper());
    zumbel::restyle(initial_,
                    QStringLiteral("background: %1; color: %2; border-radius: 18px; font-size: 28px; "
                                   "font-weight: 800;")
                        .arg(paint.initialFill.name(), paint.initialText.name()));
    // Here the two cases differ: a missing class shows the loading text, while a loaded one shows
    // its name even if that is empty.
    name_->setText(schoolClass ? name : texts->text(QStringLiteral("loading")));
    zumbel::restyle(name_, QStringLiteral("font-size: 24px; font-weight: 800; color: %1;").arg(paint.name.name()));
    ageGroup_->setVisible(schoolClass && schoolClass->ageGroup());
    ageGroup_->setText(schoolClass ? schoolClass->ageGroup().value_or(QString()) : QString());
    zumbel::restyle(ageGroup_, QStringLiteral("color: %1; font-size: 14px;").arg(paint.ageGroup.name()));
    childrenPill_->setInk(paint.pill);
    // Counts the loaded children rather than using the class record's own count, so the pill
    // agrees with the badge and the rows below. With three children loaded, both say three.
    childrenPill_->setText(
        texts->format(QStringLiteral("nChildren"), {{QStringLiteral("count"), QString::number(children.size())}}));
    const std::optional<int> capacity = schoolClass ? schoolClass->capacity() : std::nullopt;
    // Without a capacity the pill is hidden, so the 0 used for its text below is not seen.
    capacityPill_->setVisible(capacity.has_value());
    capacityPill_->setInk(paint.pill);
    capacityPill_->setText(texts->format(QStringLiteral("nCapacity"),
                                         {{QStringLiteral("capacity"), QString::number(capacity.value_or(0))}}));
    platform::ui::setButtonText(logToday_, texts->text(QStringLiteral("logToday")));
    logToday_->setIcon(KitIcons::icon(QStringLiteral("edit_note"), 20, paint.logTodayText));
    // The colours go into the style string, so it is built again on each pass to follow a new
    // class colour or theme.
    zumbel::restyle(logToday_,
                    QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                   "border-radius: 14px; font-weight: 700; }")
                        .arg(paint.logTodayFill.name(), paint.logTodayText.name()));
    platform::ui::setButtonText(weeklyPlan_, texts->text(QStringLiteral("weeklyPlan")));
    weeklyPlan_->setIcon(KitIcons::icon(QStringLiteral("event_note"), 20, paint.planText));
    zumbel::restyle(weeklyPlan_,
                    QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                   "border-radius: 14px; font-weight: 700; }")
                        .arg(paint.planFill.name(), paint.planText.name()));

    childrenTitle_->setText(texts->text(QStringLiteral("childrenTitle")));
    // With no children the badge disappears and the empty state takes over, while the pill in the
    // header still gives the count of 0.
    childrenBadge_->setVisible(!children.isEmpty());
    childrenBadge_->setText(QString::number(children.size()));
    zumbel::restyle(childrenBadge_,
                    QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 2px 8px; "
                                   "font-weight: 700;")
                        .arg(colors.inputFill.name(), colors.textSecondary.name()));
    // Set on each pass, even while hidden, so the texts are in the current language when the last
    // child goes.
    empty_->setTexts(texts->text(QStringLiteral("noChildrenYet")), texts->text(QStringLiteral("addChildrenToStart")),
                     texts->text(QStringLiteral("addChild")));
    empty_->setVisible(children.isEmpty());

    QStringList keys;
    // Keys must keep the order of the sorted children, because the fill function below uses the
    // row index to find the child.
    for (const Child &child : children)
        keys << child.id();
    const QString alert = texts->text(QStringLiteral("allergyBadge"));
    rows_->setRows(
        keys,
        [this](const QString &id, QWidget *parent) -> QWidget * {
            auto *tile = new PersonRowTile(parent);
            tile->setObjectName(QStringLiteral("classChild_") + id);
            // The handler holds the child's id, not its index, so a tile still opens the right
            // profile after the list is sorted differently.
            connect(tile, &PersonRowTile::clicked, this, [this, id] { push(QStringLiteral("/child/") + id); });
            return tile;
        },
        [&](QWidget *row, const QString &, int index) {
            // children is the local sorted copy, captured by reference, so this function must not
            // be kept beyond the call.
            const Child &child = children[index];
            // The subtitle is the age alone, as the rows share the class named in the header. The
            // alert text is passed just for children with an allergy alert.
            static_cast<PersonRowTile *>(row)->setPerson(child.photoUrl(), child.initials(), child.fullName(),
                                                         child.ageDisplay(*texts),
                                                         child.hasAllergyAlert() ? std::optional(alert) : std::nullopt);
        });
    // Shown last, once header and rows are filled, so the page does not appear with old or empty
    // parts.
    stack_->showContent();
}

} // namespace zumbel

#include "moc_class_detail_screen.cpp"
