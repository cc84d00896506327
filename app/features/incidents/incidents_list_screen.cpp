/*
 * Shows a school's incidents by day, with a search field, severity chips and a button for a new
 * report. The constructor builds the fixed widgets once; render then gives them their texts,
 * watches the user and the list, and picks the page to show. Provider changes, typing, a chip or a
 * new palette lead back to render, and buildList remakes the tiles when something they show has
 * changed. Search, severity and the older days work on rows already loaded, while refresh and
 * newIncident invalidate the list provider to get new ones.
 */
#include "app/features/incidents/incidents_list_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/incidents/incident_app_bar.h"
#include "app/features/incidents/incident_day_groups.h"
#include "app/features/incidents/incident_providers.h"
#include "app/features/incidents/incident_tile.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/search_field.h"
#include "platform/ui/text_label.h"
#include "platform/ui/widget_action.h"
#include "shared/shimmer_list.h"
#include "shared/zumbel_empty_state.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;
using platform::ui::KitColors;
using platform::ui::KitIcons;

namespace {

// Key of the chip that stands for no filter. It stays within the chips: severity_ holds nullopt in
// its place.
const QString kAll = QStringLiteral("all");

QLabel *centredError(QWidget *parent, const QString &name)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// key is the severity handed to filterIncidents, apart from kAll; textKey is looked up in the
// localised texts at each render.
struct FilterChip {
    QString key;
    QString textKey;
    QColor color;
};

// The order here is the order of the options. The constructor and render both walk this list, so a
// chip added here gets its option, colours and label without further changes.
const QList<FilterChip> &filterChips()
{
    static const QList<FilterChip> chips{
        {kAll, "incidentFilterAll", QColor(0x9D, 0xC4, 0x9C)},
        {"serious", "severitySerious", QColor(0xE7, 0x9A, 0x9A)},
        {"moderate", "severityModerate", QColor(0xF5, 0xC4, 0x30)},
        {"minor", "severityMinor", QColor(0xA5, 0xD4, 0xDC)},
    };
    return chips;
}

} // namespace

// The watcher is made before the widgets that render uses, so the constructor calls render itself
// as its last step, once they all exist.
IncidentsListScreen::IncidentsListScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("incidentsListScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    appBar_ = new IncidentAppBar(this);
    outer->addWidget(appBar_);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_, 1);

    // render picks these pages by number, so the order in which they are added matters: 0 waiting,
    // 1 user error, 2 blank, 3 content.
    auto *waiting = new QWidget(pages_);
    auto *waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->setContentsMargins(16, 16, 16, 16);
    waitingColumn->addWidget(new ShimmerList(3, 72, 8, waiting));
    waitingColumn->addStretch();
    pages_->addWidget(waiting);
    userError_ = centredError(pages_, QStringLiteral("incidentsUserError"));
    pages_->addWidget(userError_);
    // Blank page for when there is no user, or one without a role.
    pages_->addWidget(new QWidget(pages_));

    auto *content = new QWidget(pages_);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(10);
    search_ = new platform::ui::SearchField(content);
    search_->setObjectName(QStringLiteral("incidentSearch"));
    column->addWidget(search_);
    chips_ = new platform::ui::ChoiceChips(platform::ui::ChoiceChips::ReTap::Keeps,
                                           platform::ui::ChipGroup::Arrangement::ScrollRow, content);
    chips_->setObjectName(QStringLiteral("severityFilterChips"));
    chips_->setShowCheckmark(false);
    QList<platform::ui::ChipOption> options;
    // The key doubles as the label for now; render replaces it with the localised text.
    for (const FilterChip &chip : filterChips())
        options << platform::ui::ChipOption(chip.key, chip.key);
    chips_->setOptions(options);
    // Has to follow setOptions, since the colours are set on the chips made from those options.
    for (const FilterChip &chip : filterChips())
        chips_->chip(chip.key)->setSelectedColors(platform::ui::withOpacity(chip.color, 0.2), chip.color.darker(140));
    chips_->setSelected(kAll);
    column->addWidget(chips_);

    // A second stack below the search and chips, so both stay in place while the list loads or
    // fails. Its pages are numbered too: 0 waiting, 1 error, 2 list.
    listPages_ = new QStackedWidget(content);
    auto *listWaiting = new QWidget(listPages_);
    auto *listWaitingColumn = new QVBoxLayout(listWaiting);
    listWaitingColumn->setContentsMargins(0, 0, 0, 0);
    listWaitingColumn->addWidget(new ShimmerList(3, 72, 8, listWaiting));
    listWaitingColumn->addStretch();
    listPages_->addWidget(listWaiting);
    listError_ = centredError(listPages_, QStringLiteral("incidentsListError"));
    listPages_->addWidget(listError_);
    scroll_ = new QScrollArea();
    scroll_->setObjectName(QStringLiteral("incidentsScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    listContent_ = new QWidget(scroll_);
    listColumn_ = new QVBoxLayout(listContent_);
    // The wide bottom margin lets the last tile scroll up from under the floating button.
    listColumn_->setContentsMargins(0, 4, 0, 88);
    listColumn_->setSpacing(8);
    scroll_->setWidget(listContent_);
    pull_ = new platform::ui::PullToRefresh(scroll_, listPages_);
    pull_->setOnRefresh([this] { return refresh(); });
    listPages_->addWidget(pull_);
    column->addWidget(listPages_, 1);
    pages_->addWidget(content);

    // In no layout, so render and resizeEvent place it by hand. It is created after pages_ and
    // therefore lies above it.
    newButton_ = new QPushButton(this);
    newButton_->setObjectName(QStringLiteral("newIncidentButton"));
    newButton_->setProperty("variant", QStringLiteral("fab"));
    newButton_->setCursor(Qt::PointingHandCursor);
    newButton_->setIconSize(QSize(20, 20));
    // The theme's button rule sets a small min-height; a floating button is taller.
    newButton_->setStyleSheet(
        QStringLiteral("QPushButton { padding: 12px 20px; min-height: 24px; border-radius: 16px; }"));

    connect(appBar_, &IncidentAppBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    // Lower case makes "Anna" and "anna" the same query, so changing only the case does not
    // rebuild the list.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        query_ = text.toLower();
        render();
    });
    // Connected after the first setSelected, so setting up the chips does not run render early. No
    // selection counts as kAll.
    connect(chips_, &platform::ui::ChipGroup::selectionChanged, this, [this] {
        const QString key = chips_->selected().value_or(kAll);
        severity_ = key == kAll ? std::nullopt : std::optional(key);
        render();
    });
    connect(newButton_, &QPushButton::clicked, this, [this] { newIncident(); });
    render();
}

// Reads the user without watching, for single actions outside render. It is stricter than render:
// while the user reloads it gives nullopt even if an older value is at hand, whereas render goes
// on showing that value.
std::optional<QString> IncidentsListScreen::schoolId() const
{
    const auto user = container_->read(currentUserProvider);
    if (user.isLoading() || user.hasError() || !user.hasValue() || !user.value() || !user.value()->hasRole())
        return std::nullopt;
    return user.value()->schoolId();
}

// Runs from the top each time and returns early at the first state that settles the page. The list
// provider is watched only after a user with a role is known, because its argument is that user's
// school.
void IncidentsListScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const KitColors colors = KitColors::of(this);
    appBar_->setTitle(texts->text(QStringLiteral("incidentReports")));
    platform::ui::setButtonText(newButton_, texts->text(QStringLiteral("newIncident")));
    newButton_->setIcon(KitIcons::icon(QStringLiteral("add"), 20, colors.onBrand));
    // The button's text may just have changed its width, so its position is worked out again.
    placeFloatingButton(newButton_);
    search_->setPlaceholderText(texts->text(QStringLiteral("incidentSearchByChild")));
    QHash<QString, QString> chipLabels;
    for (const FilterChip &chip : filterChips())
        chipLabels.insert(chip.key, texts->text(chip.textKey));
    chips_->setLabels(chipLabels);

    const auto user = watcher_->watch(currentUserProvider);
    // Tested before the value, so a failed load shows its error even if an older user is still
    // held.
    if (user.hasError()) {
        userError_->setText(texts->format(QStringLiteral("incidentError"),
                                          {{QStringLiteral("error"), failureText(*texts, user.error())}}));
        pages_->setCurrentIndex(1);
        return;
    }
    // Waiting is shown for the first load only; a reload that still has a value leaves the content
    // in view.
    if (user.isLoading() && !user.hasValue()) {
        pages_->setCurrentIndex(0);
        return;
    }
    if (!user.value() || !user.value()->hasRole()) {
        pages_->setCurrentIndex(2);
        return;
    }
    pages_->setCurrentIndex(3);
    const QString school = user.value()->schoolId().value_or(QString());
    const auto rows = watcher_->watch(adminIncidentsListProvider(school));
    if (rows.hasError()) {
        listError_->setText(texts->format(QStringLiteral("incidentError"),
                                          {{QStringLiteral("error"), failureText(*texts, rows.error())}}));
        listPages_->setCurrentIndex(1);
        return;
    }
    // During a pull the old tiles stay visible under the refresh indicator. In other loads the
    // placeholder replaces them, and clearing the key makes the next buildList start afresh even
    // with equal rows.
    if (rows.isLoading() && !pull_->isRefreshing()) {
        listPages_->setCurrentIndex(0);
        shownKey_.clear();
        return;
    }
    // Reached during a pull that has no rows to show yet: the current page stays.
    if (!rows.hasValue())
        return;
    listPages_->setCurrentIndex(2);
    buildList(*texts, rows.value());
}

void IncidentsListScreen::addHeader(const QString &text)
{
    auto *header = new platform::ui::TextLabel(text.toUpper(), listContent_);
    header->setObjectName(QStringLiteral("incidentDateHeader"));
    header->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; letter-spacing: 1px;"));
    header->setContentsMargins(4, 8, 0, 0);
    listColumn_->addWidget(header);
}

void IncidentsListScreen::buildList(const AppLocalizations &texts, const QList<QJsonObject> &rows)
{
    // One date serves both the key and the grouping, so they agree even around midnight, and the
    // first render on a new day regroups the rows.
    const QDate today = QDate::currentDate();
    // Rebuilt only when what it shows changes, so a repeated render keeps the
    // scroll position; the days follow the device's zone.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(query_, severity_.value_or(QString()), showOlder_ ? "1" : "0",
                                 today.toString(Qt::ISODate), texts.localeName(),
                                 KitColors::of(this).dark ? "dark" : "light")
                            .arg(QDateTime::currentDateTime().offsetFromUtc());
    // Language, theme and UTC offset are in the key because finished tiles do not follow them; the
    // offset is in seconds, 7200 for two hours east. The rows are compared by content, so one
    // changed field is enough to rebuild.
    if (key == shownKey_ && rows == shownRows_)
        return;
    shownKey_ = key;
    shownRows_ = rows;
    // takeAt hands over the layout item but not its widget, so both are deleted. Spacers and
    // stretches have no widget, and deleting null does nothing.
    while (QLayoutItem *item = listColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<QJsonObject> kept = filterIncidents(rows, severity_, query_);
    if (kept.isEmpty()) {
        // Tells a search or chip that matches nothing from a school without incidents, so "all
        // clear" is not shown while a filter is hiding rows.
        const bool narrowed = !query_.isEmpty() || severity_.has_value();
        auto *empty = narrowed
            ? new ZumbelEmptyState(QStringLiteral("search_off"), texts.text(QStringLiteral("noIncidentsMatch")),
                                   texts.text(QStringLiteral("incidentsTryAdjusting")))
            : new ZumbelEmptyState(QStringLiteral("shield"), texts.text(QStringLiteral("incidentsAllClear")),
                                   texts.text(QStringLiteral("noIncidentsReported")));
        empty->setObjectName(QStringLiteral("incidentsEmptyState"));
        listColumn_->addSpacing(48);
        listColumn_->addWidget(empty);
        listColumn_->addStretch();
        return;
    }
    const IncidentDayGroups groups = groupIncidentsByDay(kept, today);
    if (!groups.today.isEmpty()) {
        addHeader(texts.format(QStringLiteral("incidentsToday"),
                               {{QStringLiteral("count"), QString::number(groups.today.size())}}));
        for (const QJsonObject &row : groups.today)
            listColumn_->addWidget(new IncidentTile(texts, row, listContent_));
    } else {
        // Said outright when the kept incidents are all from other days, so that older ones are
        // not taken for today's.
        addHeader(texts.text(QStringLiteral("noIncidentsToday")));
    }
    // The older days start as one button with their count, which saves making their tiles until
    // they are asked for. Nothing in this code sets showOlder_ back, so they stay open through
    // later searches and reloads.
    if (!groups.older.isEmpty() && !showOlder_) {
        auto *older = new QPushButton(listContent_);
        platform::ui::setButtonText(older,
                                    texts.format(QStringLiteral("incidentsShowOlder"),
                                                 {{QStringLiteral("count"), QString::number(groups.olderCount)}}));
        older->setObjectName(QStringLiteral("showOlderButton"));
        older->setProperty("variant", QStringLiteral("text"));
        older->setIcon(KitIcons::icon(QStringLiteral("history"), 18, KitColors::of(this).textSecondary));
        older->setCursor(Qt::PointingHandCursor);
        connect(older, &QPushButton::clicked, this, [this] {
            showOlder_ = true;
            render();
        });
        listColumn_->addWidget(older, 0, Qt::AlignHCenter);
    }
    if (showOlder_) {
        for (const auto &[day, dayRows] : groups.older) {
            addHeader(olderDayHeader(texts, day, today));
            for (const QJsonObject &row : dayRows)
                listColumn_->addWidget(new IncidentTile(texts, row, listContent_));
        }
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    listColumn_->addStretch();
}

void IncidentsListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloatingButton(newButton_);
}

// The rebuild comes from the dark or light mark in buildList's key. A palette change that leaves
// the mark as it was renews the button's icon but keeps the tiles.
void IncidentsListScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The tiles take the theme's colours when they are made.
    if (event->type() == QEvent::PaletteChange)
        render();
}

// The click handler drops the returned task; a QCoro task starts at once and runs on without it.
QCoro::Task<void> IncidentsListScreen::newIncident()
{
    platform::ui::WidgetAction action(this, *container_);
    // Read before the form opens, because this screen may be gone when the await returns. After
    // it, the code uses its own locals and no members.
    const auto school = schoolId();
    auto pushing = container_->read(routerProvider)->pushForResult(QStringLiteral("/incident/new"));
    co_await std::move(pushing);
    // The form's result is not looked at: the list is invalidated even when the form was closed
    // without a report.
    if (school)
        action.forData(
            [&school](ProviderContainer &container) { container.invalidate(adminIncidentsListProvider(*school)); });
}

// PullToRefresh gets this task. Without a school it ends at once and reloads nothing.
QCoro::Task<void> IncidentsListScreen::refresh()
{
    const auto school = schoolId();
    if (!school)
        co_return;
    // Invalidated before the future is taken, so that the await covers the new load rather than
    // the rows already held.
    container_->invalidate(adminIncidentsListProvider(*school));
    try {
        auto reloading = container_->future(adminIncidentsListProvider(*school));
        co_await std::move(reloading);
    } catch (...) {
        // The list shows the failure itself.
    }
}

} // namespace zumbel

#include "moc_incidents_list_screen.cpp"
