/*
 * Lists the school's classes as tiles and starts adding, editing and deleting them. render()
 * decides what shows: it goes from the user to the school's classes and stops at the first step
 * that failed, is loading or has nothing to show. Along the way it stores the school id, which the
 * form sheet needs. The actions do not touch the tiles themselves; these change when the watched
 * list of classes changes and render() runs again.
 */
#include "app/features/classes/manage_classes_screen.h"

#include "app/core/backend/backend_providers.h"
#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/floating_action_button.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/data/repositories/query_rows.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/classes/class_form_sheet.h"
#include "app/features/classes/class_tile.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/widget_action.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_empty_state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;

// The widgets must all exist before the render() at the end, which writes to them without checks.
// The watcher calls the same method later on.
ManageClassesScreen::ManageClassesScreen(ProviderContainer &container, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("manageClassesScreen"));
    PageScaffold page(
        this, {.name = QStringLiteral("manageClasses"), .shimmerHeight = 88, .margins = QMargins(16, 8, 16, 88)});
    bar_ = page.titleBar();
    stack_ = page.states();
    QWidget *content = page.content();
    QVBoxLayout *column = page.column();
    empty_ = new ZumbelEmptyState(
        QStringLiteral("class"), QString(), QString(), QString(), [this] { showClassSheet(std::nullopt); }, content);
    empty_->setObjectName(QStringLiteral("manageClassesEmpty"));
    column->addWidget(empty_);
    tiles_ = new KeyedColumn(8, content);
    column->addWidget(tiles_);
    column->addStretch();

    // A child of the screen and not of the content, so it is no part of the column of tiles and
    // has to be hidden on its own.
    add_ = new FloatingActionButton(QStringLiteral("add"), this);
    add_->setObjectName(QStringLiteral("manageClassesAdd"));

    connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    connect(add_, &QPushButton::clicked, this, [this] { showClassSheet(std::nullopt); });
    render();
}

// Hands classColor a green (157, 196, 156) as the colour for a class that names none.
QColor ManageClassesScreen::tileColor(const std::optional<QString> &color)
{
    return classColor(color, QColor(0x9D, 0xC4, 0x9C));
}

QString ManageClassesScreen::deleteMessage(int childCount, const AppLocalizations &texts)
{
    // With 0 children the plain sentence is used. With 3, the text gets "3" as the count and the
    // plural form for 3 as the word.
    if (childCount < 1)
        return texts.text(QStringLiteral("classWillBeDeleted"));
    return texts.format(QStringLiteral("classHasChildrenEnrolled"),
                        {{QStringLiteral("count"), QString::number(childCount)},
                         {QStringLiteral("children"), texts.plural(QStringLiteral("childCount"), childCount)}});
}

QCoro::Task<void> ManageClassesScreen::showClassSheet(std::optional<SchoolClass> schoolClass)
{
    auto *host = platform::ui::WindowHost::of(this);
    // The school id is empty until render() has seen a user with a school, and the sheet is not
    // opened without one.
    if (!host || schoolId_.isEmpty())
        co_return;
    auto opening = ClassFormSheet::open(container_, host, schoolId_, std::move(schoolClass), {});
    co_await std::move(opening);
}

QCoro::Task<void> ManageClassesScreen::confirmDelete(SchoolClass schoolClass)
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    // Set up before the wait: the screen can be gone when the dialog is answered, and afterwards
    // it is reached only through this.
    platform::ui::WidgetAction action(this, *container_);
    const auto texts = container_->read(appLocalizationsProvider);
    platform::ui::ConfirmRequest request;
    request.title = texts->format(QStringLiteral("deleteClassTitle"), {{QStringLiteral("name"), schoolClass.name()}});
    request.message = deleteMessage(schoolClass.childCount(), *texts);
    request.confirmLabel = texts->text(QStringLiteral("delete"));
    request.cancelLabel = texts->text(QStringLiteral("cancel"));
    request.confirmStyle = platform::ui::ActionStyle::Destructive;
    auto asking = platform::ui::ConfirmDialog::ask(host, request);
    const bool confirmed = co_await std::move(asking);
    // Stops on a no, and also when the screen went away while the dialog was open.
    if (!confirmed || !action.widget())
        co_return;
    try {
        auto deactivating = action.container()->read(classesRepositoryProvider)->deactivateClass(schoolClass.id());
        co_await std::move(deactivating);
    } catch (...) {
        // A failure is only reported; the tile was not taken away here, so nothing has to be put
        // back.
        action.forWidget([&texts, failure = std::current_exception()](ManageClassesScreen &screen) {
            showErrorBar(&screen, *texts, failure);
        });
    }
}

void ManageClassesScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    bar_->setTitle(t("manageClasses"));
    add_->setLabel(t("addClass"));
    // Hidden first, so that each early return below leaves no add button; it comes back once the
    // list is there.
    add_->hide();

    const auto showError = [&](std::exception_ptr error) { stack_->showError(errorMessage(*texts, error)); };
    const auto userState = watcher_->watch(currentUserProvider);
    if (userState.hasError())
        return showError(userState.error());
    if (!userState.hasValue())
        return stack_->showLoading();
    const std::optional<AppUser> &user = userState.value();
    if (!user || !user->hasRole())
        return stack_->showBlank();
    // Without a school this is empty, which keeps the form sheet shut.
    schoolId_ = user->schoolId().value_or(QString());
    const auto classes = watcher_->watch(schoolClassesProvider);
    // Null means there is no list to show yet, and the stack has already dealt with the page.
    const auto *loadedClasses = stack_->showState(classes, *texts);
    if (!loadedClasses)
        return;
    // While a reload runs the previous list stays.
    const QList<SchoolClass> list = *loadedClasses;
    add_->show();
    empty_->setTexts(t("noClassesYet"), t("createFirstClass"), t("addClass"));
    empty_->setVisible(list.isEmpty());
    QStringList keys;
    for (const SchoolClass &schoolClass : list)
        keys << schoolClass.id();
    tiles_->setRows(
        keys,
        [](const QString &id, QWidget *parent) -> QWidget * {
            auto *tile = new ClassTile(parent);
            tile->setObjectName(QStringLiteral("classTile_") + id);
            return tile;
        },
        [&](QWidget *row, const QString &, int index) {
            auto *tile = static_cast<ClassTile *>(row);
            const SchoolClass schoolClass = list[index];
            tile->setClass(schoolClass, tileColor(schoolClass.color()), *texts);
            // The class a tile acts on is the one it shows now.
            disconnect(tile, nullptr, this, nullptr);
            // Each slot holds its own copy of the class, since the local list is gone after this
            // call. Without the disconnect above, a tile rendered three times would ask for three
            // sheets on one click.
            connect(tile, &ClassTile::editRequested, this, [this, schoolClass] { showClassSheet(schoolClass); });
            connect(tile, &ClassTile::deleteRequested, this, [this, schoolClass] { confirmDelete(schoolClass); });
        });
    stack_->showContent();
}

} // namespace zumbel

#include "moc_manage_classes_screen.cpp"
