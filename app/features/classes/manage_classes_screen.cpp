#include "app/features/classes/manage_classes_screen.h"

#include "app/core/router/app_router.h"
#include "app/core/widgets/floating_action_button.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/classes/class_form_sheet.h"
#include "app/features/classes/class_tile.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/window_host.h"
#include "shared/shimmer_list.h"
#include "shared/zumbel_empty_state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;

namespace {

enum Page { Loading, Failed, Blank, List };

} // namespace

ManageClassesScreen::ManageClassesScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("manageClassesScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QHBoxLayout();
    bar->setContentsMargins(8, 8, 12, 8);
    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("manageClassesBack"));
    back_->setAutoRaise(true);
    title_ = new QLabel(this);
    zumbel::restyle(title_, QStringLiteral("font-size: 20px; font-weight: 800;"));
    bar->addWidget(back_);
    bar->addWidget(title_, 1);
    outer->addLayout(bar);

    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_, 1);
    auto *loading = new QWidget(stack_);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setContentsMargins(16, 16, 16, 16);
    loadingColumn->addWidget(new ShimmerList(5, 88, 8, loading));
    loadingColumn->addStretch();
    stack_->addWidget(loading);
    error_ = new QLabel(stack_);
    error_->setObjectName(QStringLiteral("manageClassesError"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    stack_->addWidget(error_);
    stack_->addWidget(new QWidget(stack_));

    auto *scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 88);
    empty_ = new ZumbelEmptyState(
        QStringLiteral("class"), QString(), QString(), QString(), [this] { showClassSheet(std::nullopt); }, content);
    empty_->setObjectName(QStringLiteral("manageClassesEmpty"));
    column->addWidget(empty_);
    tiles_ = new KeyedColumn(8, content);
    column->addWidget(tiles_);
    column->addStretch();
    scroll->setWidget(content);
    stack_->addWidget(scroll);

    add_ = new FloatingActionButton(QStringLiteral("add"), this);
    add_->setObjectName(QStringLiteral("manageClassesAdd"));

    connect(back_, &QToolButton::clicked, this, [this] { container_->read(routerProvider)->pop(); });
    connect(add_, &QPushButton::clicked, this, [this] { showClassSheet(std::nullopt); });
    render();
}

QColor ManageClassesScreen::tileColor(const std::optional<QString> &color)
{
    return classColor(color, QColor(0x9D, 0xC4, 0x9C));
}

QString ManageClassesScreen::deleteMessage(int childCount, const AppLocalizations &texts)
{
    if (childCount < 1)
        return texts.text(QStringLiteral("classWillBeDeleted"));
    return texts.format(QStringLiteral("classHasChildrenEnrolled"),
                        {{QStringLiteral("count"), QString::number(childCount)},
                         {QStringLiteral("children"), texts.plural(QStringLiteral("childCount"), childCount)}});
}

QCoro::Task<void> ManageClassesScreen::showClassSheet(std::optional<SchoolClass> schoolClass)
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host || schoolId_.isEmpty())
        co_return;
    ProviderContainer *container = container_;
    auto opening = ClassFormSheet::open(container, host, schoolId_, std::move(schoolClass),
                                        [container] { container->invalidate(schoolClassesProvider); });
    co_await std::move(opening);
}

QCoro::Task<void> ManageClassesScreen::confirmDelete(SchoolClass schoolClass)
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    QPointer<ManageClassesScreen> self(this);
    ProviderContainer *container = container_;
    const auto texts = container->read(appLocalizationsProvider);
    platform::ui::ConfirmRequest request;
    request.title = texts->format(QStringLiteral("deleteClassTitle"), {{QStringLiteral("name"), schoolClass.name()}});
    request.message = deleteMessage(schoolClass.childCount(), *texts);
    request.confirmLabel = texts->text(QStringLiteral("delete"));
    request.cancelLabel = texts->text(QStringLiteral("cancel"));
    request.confirmStyle = platform::ui::ActionStyle::Destructive;
    auto asking = platform::ui::ConfirmDialog::ask(host, request);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    try {
        // Only the row's flag: the children keep the class id they have.
        auto updating = container->read(backendClientProvider)
                            ->from(QStringLiteral("classes"))
                            .update(QJsonObject{{QStringLiteral("is_active"), false}})
                            .eq(QStringLiteral("id"), schoolClass.id())
                            .execute();
        co_await std::move(updating);
        container->invalidate(schoolClassesProvider);
    } catch (...) {
        if (self)
            host->showMessage(platform::ui::MessageBarRequest(
                texts->format(QStringLiteral("errorWith"),
                              {{QStringLiteral("error"), platform::core::errorText(std::current_exception())}})));
    }
}

void ManageClassesScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const auto colors = themeColors(this);
    back_->setIcon(platform::ui::KitIcons::icon(QStringLiteral("arrow_back"), 24, colors.textPrimary));
    title_->setText(t("manageClasses"));
    add_->setLabel(t("addClass"));
    add_->hide();

    const auto showError = [&](std::exception_ptr error) {
        error_->setText(
            texts->format(QStringLiteral("errorWith"), {{QStringLiteral("error"), platform::core::errorText(error)}}));
        stack_->setCurrentIndex(Failed);
    };
    const auto userState = watcher_->watch(currentUserProvider);
    if (userState.hasError())
        return showError(userState.error());
    if (!userState.hasValue())
        return stack_->setCurrentIndex(Loading);
    const std::optional<AppUser> &user = userState.value();
    if (!user || !user->hasRole())
        return stack_->setCurrentIndex(Blank);
    schoolId_ = user->schoolId().value_or(QString());
    const auto classes = watcher_->watch(schoolClassesProvider);
    if (classes.hasError() && !classes.hasValue())
        return showError(classes.error());
    if (!classes.hasValue())
        return stack_->setCurrentIndex(Loading);
    // While a reload runs the previous list stays.
    const QList<SchoolClass> list = classes.value();
    add_->show();
    empty_->setTexts(t("noClassesYet"), t("createFirstClass"), t("addClass"));
    empty_->setVisible(list.isEmpty());
    QStringList keys;
    for (const SchoolClass &schoolClass : list)
        keys << schoolClass.id();
    tiles_->setRows(
        keys,
        [this](const QString &id, QWidget *parent) -> QWidget * {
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
            connect(tile, &ClassTile::editRequested, this, [this, schoolClass] { showClassSheet(schoolClass); });
            connect(tile, &ClassTile::deleteRequested, this, [this, schoolClass] { confirmDelete(schoolClass); });
        });
    stack_->setCurrentIndex(List);
}

void ManageClassesScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        render();
}

void ManageClassesScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    render();
}

} // namespace zumbel
