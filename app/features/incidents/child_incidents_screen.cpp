/*
 * Shows one child's incident reports as a column of cards, with a floating button that opens the
 * report form. render() is the single place that picks between loading, error, empty and list, and
 * it runs again whenever the watched texts or rows change. Reporting and pulling to refresh don't
 * edit the list themselves: they invalidate the child's list provider, and the new rows arrive
 * through render(). shownKey_ and shownRows_ remember what the cards were built from, so that a
 * render without changes keeps them.
 */
#include "app/features/incidents/child_incidents_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/state_pages.h"
#include "app/features/incidents/incident_app_bar.h"
#include "app/features/incidents/incident_card.h"
#include "app/features/incidents/incident_providers.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/widget_action.h"
#include "shared/zumbel_empty_state.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;
using platform::ui::KitColors;

ChildIncidentsScreen::ChildIncidentsScreen(ProviderContainer &container, QString childId, QString childName,
                                           QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      childId_(std::move(childId)), childName_(std::move(childName))
{
    setObjectName(QStringLiteral("childIncidentsScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    appBar_ = new IncidentAppBar(this);
    outer->addWidget(appBar_);
    auto *page = new QWidget(this);
    outer->addWidget(page, 1);
    // Room below the last card for the floating button.
    PageScaffold scaffold(page,
                          {.name = QStringLiteral("childIncidents"),
                           .titleBar = false,
                           .shimmerRows = 4,
                           .shimmerHeight = 110,
                           .margins = QMargins(16, 8, 16, 96),
                           .spacing = 10,
                           .pullToRefresh = true});
    scaffold.scrollArea()->setObjectName(QStringLiteral("childIncidentsScroll"));
    scaffold.pull()->setOnRefresh([this] { return refresh(); });
    // The scaffold is a local that ends with the constructor, so the widgets render() needs later
    // are kept as members here.
    states_ = scaffold.states();
    list_ = scaffold.list();
    listContent_ = scaffold.content();
    listColumn_ = scaffold.column();
    empty_ = new ZumbelEmptyState(QStringLiteral("shield"), QString(), QString(), std::nullopt, {}, scaffold.body());
    empty_->setObjectName(QStringLiteral("childIncidentsEmptyState"));
    empty_->hide();
    // Sits in the same body as the list with a stretch of 1, so it takes the free height when
    // render() hides the list.
    scaffold.bodyColumn()->insertWidget(0, empty_, 1);

    reportButton_ = new QPushButton(this);
    reportButton_->setObjectName(QStringLiteral("reportIncidentButton"));
    reportButton_->setCursor(Qt::PointingHandCursor);
    reportButton_->setIconSize(QSize(20, 20));
    reportButton_->setIcon(platform::ui::KitIcons::icon(QStringLiteral("add"), 20, Qt::white));
    reportButton_->setStyleSheet(QStringLiteral("QPushButton { background: #E79A9A; color: white; border: none;"
                                                " border-radius: 16px; padding: 14px 20px; font-weight: 600; }"));

    connect(appBar_, &IncidentAppBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    connect(reportButton_, &QPushButton::clicked, this, [this] { reportIncident(); });
    // Must stay the last step, because render() uses the app bar, the button, the state pages and
    // the list column.
    render();
}

void ChildIncidentsScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    appBar_->setTitle(texts->format(QStringLiteral("childIncidentsTitle"), {{QStringLiteral("name"), childName_}}));
    platform::ui::setButtonText(reportButton_, texts->text(QStringLiteral("incidentReportTitle")));
    // Placed again after the text is set, since a new language can change the button's width.
    placeFloatingButton(reportButton_);

    const auto rows = watcher_->watch(childIncidentsListProvider(childId_));
    if (rows.isLoading()) {
        states_->showLoading();
        // The key built below contains "|" and so is never empty. Clearing it here makes the next
        // data rebuild the cards even when the rows are the same as before.
        shownKey_.clear();
        return;
    }
    if (rows.hasError()) {
        states_->showError(texts->format(QStringLiteral("incidentError"),
                                         {{QStringLiteral("error"), failureText(*texts, rows.error())}}));
        return;
    }
    states_->showContent();
    const bool none = rows.value().isEmpty();
    // The hidden list keeps its old cards and its key, so nothing needs to be cleared when the
    // rows are empty.
    empty_->setVisible(none);
    list_->setVisible(!none);
    if (none) {
        empty_->setTexts(texts->text(QStringLiteral("noIncidentsRecorded")),
                         texts->format(QStringLiteral("childHasNoIncidents"), {{QStringLiteral("name"), childName_}}));
        return;
    }
    // Cards fix their language and colours when they are made, so both go into the key. With a
    // locale named "en" it goes from "en|light" to "en|dark" on a theme change, and equal rows no
    // longer stop the rebuild.
    const QString key = texts->localeName() +
        (KitColors::of(this).dark ? QStringLiteral("|dark") : QStringLiteral("|light"));
    if (key == shownKey_ && rows.value() == shownRows_)
        return;
    shownKey_ = key;
    shownRows_ = rows.value();
    // takeAt() hands over the layout item but not its widget, so both are deleted. The closing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = listColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QJsonObject &row : shownRows_)
        listColumn_->addWidget(new IncidentCard(*texts, row, listContent_));
    // Keeps a few cards at the top instead of spreading them over the height. The loop above
    // removes it, so it is added on each rebuild.
    listColumn_->addStretch();
}

// The button is not in a layout, so its position has to be worked out again for every new size.
void ChildIncidentsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloatingButton(reportButton_);
}

void ChildIncidentsScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The cards take the theme's colours when they are made.
    if (event->type() == QEvent::PaletteChange)
        render();
}

// Waits for the pushed form and then reloads the list whatever the result, so leaving the form
// without a report reloads it too.
QCoro::Task<void> ChildIncidentsScreen::reportIncident()
{
    platform::ui::WidgetAction action(this, *container_);
    // Copied into the coroutine because the screen may be gone when the form returns. The
    // invalidation then needs just this copy and the container, not the screen's members.
    const QString childId = childId_;
    auto pushing = container_->read(routerProvider)->pushForResult(QStringLiteral("/incident/new?childId=") + childId);
    co_await std::move(pushing);
    action.forData(
        [&childId](ProviderContainer &container) { container.invalidate(childIncidentsListProvider(childId)); });
}

QCoro::Task<void> ChildIncidentsScreen::refresh()
{
    // The indicator closes at once; the list shows its own loading state.
    container_->invalidate(childIncidentsListProvider(childId_));
    co_return;
}

} // namespace zumbel

#include "moc_child_incidents_screen.cpp"
