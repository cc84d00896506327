/*
 * Shows one page of a stack, chosen from the state of the current user and, for those who may view
 * all classes, the state of the class list. The constructor builds the pages empty of text, and
 * render() fills and selects one whenever a watched provider changes. A user with only a class of
 * their own gets that class's detail screen embedded here, while the others who may see classes
 * get cards that open other routes. Each exit from render() selects a page, so the stack always
 * matches the state last read.
 */
#include "app/features/classes/class_list_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/classes/class_card.h"
#include "app/features/classes/class_detail_screen.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"
#include "shared/shimmer_card.h"
#include "shared/shimmer_list.h"
#include "shared/zumbel_empty_state.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;
using platform::ui::KitIcons;

namespace {

// These values are passed to setCurrentIndex, so their order must equal the order in which the
// constructor adds the pages to stack_. A page added in between needs its entry at the same place.
enum Page { LoadingUser, Error, NotAssigned, Embedded, LoadingClasses, List };

// Adds only the stretch above the content. The caller fills the column and must add the closing
// stretch itself; without it the content would sit at the bottom.
QWidget *centredColumn(QWidget *parent, QVBoxLayout *&column)
{
    auto *page = new QWidget(parent);
    column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(10);
    column->addStretch();
    return page;
}

// The icon is drawn once in the given colour, so a later theme change does not recolour it.
QLabel *iconLabel(const QString &name, const QColor &color, QWidget *parent)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setPixmap(KitIcons::pixmap(name, 56, color));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Sets the shape and font only; the colours depend on the theme and come from render().
QLabel *chip(const QString &objectName, QWidget *parent)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setObjectName(objectName);
    zumbel::restyle(label,
                    QStringLiteral("padding: 4px 10px; border-radius: 11px; font-size: 12px; font-weight: 600;"));
    return label;
}

} // namespace

// Pages are added to the stack in the order of the Page enum. The final render() needs all of
// them, so it stays at the end.
ClassListScreen::ClassListScreen(ProviderContainer &container, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("classListScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);

    loadingUser_ = new QWidget(stack_);
    auto *loadingColumn = new QVBoxLayout(loadingUser_);
    loadingColumn->setContentsMargins(16, 16, 16, 16);
    loadingColumn->addWidget(new ShimmerList(4, 130, 12, loadingUser_));
    loadingColumn->addStretch();
    stack_->addWidget(loadingUser_);

    QVBoxLayout *column = nullptr;
    error_ = centredColumn(stack_, column);
    column->addWidget(iconLabel(QStringLiteral("error_outline"), QColor(0xE7, 0x9A, 0x9A), error_));
    errorTitle_ = new platform::ui::TextLabel(error_);
    errorTitle_->setObjectName(QStringLiteral("classListErrorTitle"));
    errorText_ = new platform::ui::TextLabel(error_);
    errorText_->setObjectName(QStringLiteral("classListError"));
    for (QLabel *label : {errorTitle_, errorText_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    zumbel::restyle(errorTitle_, QStringLiteral("font-size: 17px; font-weight: 700;"));
    column->addStretch();
    stack_->addWidget(error_);

    notAssigned_ = centredColumn(stack_, column);
    notAssigned_->setObjectName(QStringLiteral("classListNotAssigned"));
    column->addWidget(iconLabel(QStringLiteral("class"), QColor(0x9D, 0xC4, 0x9C), notAssigned_));
    notAssignedTitle_ = new platform::ui::TextLabel(notAssigned_);
    notAssignedTitle_->setObjectName(QStringLiteral("notAssignedTitle"));
    zumbel::restyle(notAssignedTitle_, QStringLiteral("font-size: 18px; font-weight: 800;"));
    notAssignedText_ = new platform::ui::TextLabel(notAssigned_);
    notAssignedText_->setObjectName(QStringLiteral("notAssignedText"));
    for (QLabel *label : {notAssignedTitle_, notAssignedText_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    column->addStretch();
    stack_->addWidget(notAssigned_);

    // Starts out empty: render() puts a detail screen in it once the user turns out to have a
    // class of their own.
    embeddedHolder_ = new QWidget(stack_);
    auto *embeddedLayout = new QVBoxLayout(embeddedHolder_);
    embeddedLayout->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(embeddedHolder_);

    loadingClasses_ = new QWidget(stack_);
    auto *loadingClassesColumn = new QVBoxLayout(loadingClasses_);
    loadingClassesColumn->setContentsMargins(16, 16, 16, 16);
    loadingClassesColumn->setSpacing(16);
    loadingClassesColumn->addWidget(new ShimmerCard(100, 14, loadingClasses_));
    loadingClassesColumn->addWidget(new ShimmerList(4, 130, 12, loadingClasses_));
    loadingClassesColumn->addStretch();
    stack_->addWidget(loadingClasses_);

    // The page in the stack is the scroll area, not list_, which is only its content.
    auto *scroll = new QScrollArea(stack_);
    scroll->setObjectName(QStringLiteral("classListScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll);
    auto *listColumn = new QVBoxLayout(list_);
    listColumn->setContentsMargins(20, 20, 20, 24);
    listColumn->setSpacing(16);
    auto *header = new QHBoxLayout();
    header->setSpacing(10);
    header->addWidget(iconLabel(QStringLiteral("class"), QColor(0x9D, 0xC4, 0x9C), list_));
    title_ = new platform::ui::TextLabel(list_);
    zumbel::restyle(title_, QStringLiteral("font-size: 26px; font-weight: 800;"));
    header->addWidget(title_);
    header->addStretch();
    schoolChip_ = chip(QStringLiteral("classListSchoolChip"), list_);
    countChip_ = chip(QStringLiteral("classListCountChip"), list_);
    header->addWidget(schoolChip_, 0, Qt::AlignVCenter);
    header->addWidget(countChip_, 0, Qt::AlignVCenter);
    listColumn->addLayout(header);
    empty_ = new ZumbelEmptyState(QStringLiteral("class"), QString(), QString(), std::nullopt, {}, list_);
    empty_->setObjectName(QStringLiteral("classListEmpty"));
    // The stretch factor of 1 gives the empty state the height left over, ahead of the plain
    // stretch at the end, whose factor is 0.
    listColumn->addWidget(empty_, 1);
    cards_ = new KeyedColumn(12, list_);
    listColumn->addWidget(cards_);
    listColumn->addStretch();
    scroll->setWidget(list_);
    stack_->addWidget(scroll);

    render();
}

// The role is asked first: someone who may view all classes gets the cards even when a class id is
// set as well. No user, or a user with neither, ends as NotAssigned.
ClassListScreen::Mode ClassListScreen::modeFor(const std::optional<AppUser> &user)
{
    const std::optional<ZumbelRole> role = user ? user->role() : std::nullopt;
    if (role && canViewAllClasses(*role))
        return {Mode::Kind::Cards, {}};
    if (user && user->classId())
        return {Mode::Kind::OwnClass, *user->classId()};
    return {Mode::Kind::NotAssigned, {}};
}

void ClassListScreen::openClass(const QString &classId)
{
    auto router = container_->read(routerProvider);
    // The admin area has its own class route, and the current location decides between the two.
    // For the id "abc", a location under /admin leads to /admin/classes/abc and any other to
    // /classes/abc.
    if (router->location().startsWith(QStringLiteral("/admin")))
        router->push(QStringLiteral("/admin/classes/") + classId);
    else
        router->push(QStringLiteral("/classes/") + classId, true);
}

void ClassListScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto userState = watcher_->watch(currentUserProvider);
    // Errors are tested before values, so a state that carries both shows the error page.
    if (userState.hasError()) {
        errorTitle_->setText(texts->text(QStringLiteral("somethingWentWrongTitle")));
        errorText_->setText(failureText(*texts, userState.error()));
        stack_->setCurrentIndex(Error);
        return;
    }
    if (!userState.hasValue()) {
        stack_->setCurrentIndex(LoadingUser);
        return;
    }
    // A loaded value can still mean that there is no user; modeFor() turns that into NotAssigned.
    const std::optional<AppUser> &user = userState.value();
    const Mode mode = modeFor(user);
    if (mode.kind == Mode::Kind::NotAssigned) {
        notAssignedTitle_->setText(texts->text(QStringLiteral("noClassAssigned")));
        notAssignedText_->setText(texts->text(QStringLiteral("askAdminToAssignClass")));
        stack_->setCurrentIndex(NotAssigned);
        return;
    }
    if (mode.kind == Mode::Kind::OwnClass) {
        // Renders repeat, for example on a language change. Keeping the screen while the class id
        // is the same preserves what it shows, and only another id replaces it.
        if (!embedded_ || embedded_->classId() != mode.classId) {
            // Does nothing the first time, when there is no screen yet. Deleting a widget also
            // takes it out of its layout, so the holder never has two.
            delete embedded_;
            embedded_ = new ClassDetailScreen(*container_, mode.classId, false, embeddedHolder_);
            embeddedHolder_->layout()->addWidget(embedded_);
        }
        stack_->setCurrentIndex(Embedded);
        return;
    }

    // Watched only from here on, so a user with one class or none does not make this screen ask
    // for the whole list.
    const auto classes = watcher_->watch(schoolClassesProvider);
    if (classes.hasError()) {
        errorTitle_->setText(texts->text(QStringLiteral("somethingWentWrongTitle")));
        errorText_->setText(failureText(*texts, classes.error()));
        stack_->setCurrentIndex(Error);
        return;
    }
    if (!classes.hasValue()) {
        stack_->setCurrentIndex(LoadingClasses);
        return;
    }
    const QList<SchoolClass> &list = classes.value();
    const auto colors = themeColors(this);
    title_->setText(texts->text(QStringLiteral("classesTitle")));
    // Padding, radius and font repeat those in chip(), so the two texts have to be changed
    // together.
    const QString chipStyle = QStringLiteral("padding: 4px 10px; border-radius: 11px; font-size: 12px; "
                                             "font-weight: 600; background: %1; color: %2;")
                                  .arg(colors.inputFill.name(), colors.textSecondary.name());
    zumbel::restyle(schoolChip_, chipStyle);
    zumbel::restyle(countChip_, chipStyle);
    // Reading user is valid here because modeFor() returns Cards only for a user with a role.
    // hasRole() still guards first(), which must not be called on an empty list.
    schoolChip_->setVisible(user->hasRole());
    schoolChip_->setText(user->hasRole() ? user->roles().first().name() : QString());
    countChip_->setText(texts->plural(QStringLiteral("classCount"), list.size()));
    empty_->setTexts(texts->text(QStringLiteral("noClassesYet")), texts->text(QStringLiteral("classesWillAppear")));
    empty_->setVisible(list.isEmpty());

    QStringList keys;
    QHash<QString, int> positions;
    for (int i = 0; i < list.size(); ++i) {
        keys << list[i].id();
        positions[list[i].id()] = i;
    }
    // The class id is the key of a row, and the keys follow the order of the list, so the index
    // handed to the second function picks the class that belongs to that key.
    cards_->setRows(
        keys,
        [this](const QString &id, QWidget *parent) -> QWidget * {
            // Runs to make a card, not to fill it. The connections copy the id instead of a list
            // position, so a card still opens its own class after the list has been reordered.
            auto *card = new ClassCard(parent);
            card->setObjectName(QStringLiteral("classCard_") + id);
            connect(card, &ClassCard::opened, this, [this, id] { openClass(id); });
            connect(card, &ClassCard::logTodayRequested, this,
                    [this, id] { container_->read(routerProvider)->push(QStringLiteral("/daily-log/") + id); });
            connect(card, &ClassCard::weeklyPlanRequested, this,
                    [this, id] { container_->read(routerProvider)->push(QStringLiteral("/weekly-content/") + id); });
            return card;
        },
        [&](QWidget *row, const QString &, int index) {
            // The cast holds because the function above makes nothing but ClassCard rows. Class
            // data and texts are set here, apart from creation, so that a card can take new values
            // without being rebuilt.
            static_cast<ClassCard *>(row)->setClass(list[index], index, *texts);
        });
    // Selected last, once the header, the empty state and the cards hold the current values.
    stack_->setCurrentIndex(List);
}

} // namespace zumbel

#include "moc_class_list_screen.cpp"
