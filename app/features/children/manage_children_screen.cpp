/*
 * Shows a school's children as a searchable, filterable list. The constructor builds the widgets
 * once; later changes go through render(), which the watcher's callback, the search field and the
 * class chips call. query_ and classFilter_ hold the filter state, and render() passes them with
 * the loaded children to filterChildren() and turns the result into keyed rows. The user has to be
 * loaded first, because the children are requested by the user's school. An error, a pending load
 * or a user without a role ends render() early, before the count and rows are touched.
 */
#include "app/features/children/manage_children_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/floating_action_button.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/person_row_tile.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/children/children_providers.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/search_field.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_empty_state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zumbel {

using platform::state::ProviderContainer;

namespace {

// Key of the "all classes" chip. It stays inside the chip row: classFilter_ holds nullopt instead,
// and render() maps nullopt back to this key to select the chip.
const QString kAllClasses = QStringLiteral("*");

} // namespace

// The watcher's callback is render(), which uses the widget pointers without checks, so the first
// direct call is the constructor's last line, when they have been set.
ManageChildrenScreen::ManageChildrenScreen(ProviderContainer &container, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("manageChildrenScreen"));
    PageScaffold page(this,
                      {.name = QStringLiteral("manageChildren"),
                       .shimmerRows = 6,
                       .bodyMargins = QMargins(16, 8, 16, 0),
                       .bodySpacing = 10,
                       .margins = QMargins(0, 0, 0, 88)});
    bar_ = page.titleBar();
    stack_ = page.states();
    // Search, class filter and count over the list.
    QWidget *list = page.body();
    QVBoxLayout *column = page.bodyColumn();
    search_ = new platform::ui::SearchField(list);
    search_->setObjectName(QStringLiteral("manageChildrenSearch"));
    // Indexes 0, 1 and 2 put search, chips and count, in that order, ahead of anything the body
    // column already holds.
    column->insertWidget(0, search_);
    chips_ = new platform::ui::ChoiceChips(platform::ui::ChoiceChips::ReTap::Keeps,
                                           platform::ui::ChipGroup::Arrangement::ScrollRow, list);
    chips_->setObjectName(QStringLiteral("manageChildrenChips"));
    chips_->setShowCheckmark(false);
    column->insertWidget(1, chips_);
    count_ = new platform::ui::TextLabel(list);
    count_->setObjectName(QStringLiteral("manageChildrenCount"));
    column->insertWidget(2, count_);
    QWidget *content = page.content();
    QVBoxLayout *contentColumn = page.column();
    empty_ = new ZumbelEmptyState(QStringLiteral("child_care"), QString(), QString(), std::nullopt, {}, content);
    empty_->setObjectName(QStringLiteral("manageChildrenEmpty"));
    contentColumn->addWidget(empty_);
    rows_ = new KeyedColumn(8, content);
    contentColumn->addWidget(rows_);
    contentColumn->addStretch();

    add_ = new FloatingActionButton(QStringLiteral("person_add"), this);
    add_->setObjectName(QStringLiteral("manageChildrenAdd"));

    connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    // Typing filters the children already loaded; the text is not part of a provider key, so a
    // keystroke requests no other list.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        query_ = text;
        render();
    });
    connect(chips_, &platform::ui::ChipGroup::selectionChanged, this, [this] {
        const std::optional<QString> key = chips_->selected();
        // No selection and the "all classes" chip both mean no filter.
        classFilter_ = !key || *key == kAllClasses ? std::nullopt : key;
        render();
    });
    connect(add_, &QPushButton::clicked, this, [this] { container_->read(routerProvider)->push("/add-child"); });
    render();
}

// An empty query keeps every name. Otherwise the lower-cased query may match anywhere in a name:
// "AN" keeps both "Anna" and "Jonathan". The query is not trimmed, so a typed space has to match
// too.
QList<Child> ManageChildrenScreen::filterChildren(const QList<Child> &children, const QString &query,
                                                  const std::optional<QString> &classFilter)
{
    const QString needle = query.toLower();
    QList<Child> kept;
    for (const Child &child : children) {
        const bool named = query.isEmpty() || child.fullName().toLower().contains(needle) ||
            child.firstName().toLower().contains(needle) || child.lastName().toLower().contains(needle);
        // Both sides are optionals: a child without a class compares unequal to a set filter and
        // is dropped, and is kept when there is no filter.
        if (named && (!classFilter || child.classId() == classFilter))
            kept << child;
    }
    // Children with the same lower-cased first name keep their incoming order. Names compare by
    // character code, not by language rules, so "Ben" comes before "mia", but "Émile" comes after
    // "Zoe".
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Child &a, const Child &b) { return a.firstName().toLower() < b.firstName().toLower(); });
    return kept;
}

void ManageChildrenScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const auto colors = themeColors(this);
    bar_->setTitle(t("manageChildren"));
    add_->setLabel(t("addChild"));
    search_->setPlaceholderText(t("searchByName"));

    const auto userState = watcher_->watch(currentUserProvider);
    const auto showError = [&](std::exception_ptr error) { stack_->showError(errorMessage(*texts, error)); };
    // Errors are tested before values, so a state carrying both shows the error page.
    if (userState.hasError())
        return showError(userState.error());
    if (!userState.hasValue())
        return stack_->showLoading();
    const std::optional<AppUser> &user = userState.value();
    if (!user || !user->hasRole())
        return stack_->showBlank();
    const auto childrenState = watcher_->watch(schoolChildrenProvider(user->schoolId().value_or(QString())));
    if (childrenState.hasError())
        return showError(childrenState.error());
    if (!childrenState.hasValue())
        return stack_->showLoading();

    // The classes are optional here: while they load, or if they fail, the chips are hidden and
    // the rows lack class names, but the children still show.
    const auto classes = watcher_->watch(schoolClassesProvider);
    QHash<QString, QString> classNames;
    const bool haveClasses = classes.hasValue() && !classes.hasError() && !classes.value().isEmpty();
    if (haveClasses) {
        QList<platform::ui::ChipOption> options{{kAllClasses, t("allClasses")}};
        for (const SchoolClass &schoolClass : classes.value()) {
            classNames.insert(schoolClass.id(), schoolClass.name());
            options.append(platform::ui::ChipOption(schoolClass.id(), schoolClass.name()));
        }
        // Without the blocker, a selectionChanged emitted by the calls below would reach the chip
        // handler and start render() again from inside itself.
        const QSignalBlocker quiet(chips_);
        // Rebuilding the chips costs more than a keystroke may: only when the classes change.
        bool changed = options.size() != chips_->options().size();
        // The sizes are compared first, so index i is valid in both lists. Comparing labels as
        // well as keys catches a renamed class or a changed language.
        for (int i = 0; !changed && i < options.size(); ++i)
            changed = options[i].key != chips_->options()[i].key || options[i].label != chips_->options()[i].label;
        if (changed)
            chips_->setOptions(options);
        if (chips_->selected() != classFilter_.value_or(kAllClasses))
            chips_->setSelected(classFilter_.value_or(kAllClasses));
    }
    chips_->setVisible(haveClasses);

    const QList<Child> shown = filterChildren(childrenState.value(), query_, classFilter_);
    count_->setText(texts->plural(QStringLiteral("nChildCount"), shown.size()));
    zumbel::restyle(count_, QStringLiteral("color: %1; font-weight: 600;").arg(colors.textSecondary.name()));
    // Tells an empty result of a search or filter from a school with no children, since the two
    // cases need different advice.
    const bool filtering = !query_.isEmpty() || classFilter_.has_value();
    if (filtering)
        empty_->setTexts(t("noChildrenFound"), t("tryDifferentNameOrClass"));
    else
        empty_->setTexts(t("noChildrenEnrolled"), QString());
    empty_->setVisible(shown.isEmpty());

    QStringList keys;
    keys.reserve(shown.size());
    // Keys follow the order of shown, because the fill function below finds its child by row
    // index.
    for (const Child &child : shown)
        keys << child.id();
    const QString alert = t("allergyBadge");
    // Once per update: the system's date is read from the time zone file.
    const QDate today = QDate::currentDate();
    // The first function makes a tile for an id and the second fills it. The click handler copies
    // the id because it outlives this call, while the fill function refers to locals and is valid
    // during this call alone.
    rows_->setRows(
        keys,
        [this](const QString &id, QWidget *parent) -> QWidget * {
            auto *tile = new PersonRowTile(parent);
            tile->setObjectName(QStringLiteral("childAdmin_") + id);
            connect(tile, &PersonRowTile::clicked, this,
                    [this, id] { container_->read(routerProvider)->push(QStringLiteral("/child/") + id); });
            return tile;
        },
        [&](QWidget *row, const QString &, int index) {
            const Child &child = shown[index];
            // A class id missing from classNames gives an empty name, and the subtitle is then the
            // age alone, without the dot.
            const QString className = child.classId() ? classNames.value(*child.classId()) : QString();
            const QString age = child.ageDisplay(*texts, today);
            const QString subtitle = className.isEmpty() ? age : age + QStringLiteral(" · ") + className;
            static_cast<PersonRowTile *>(row)->setPerson(child.photoUrl(), child.initials(), child.fullName(), subtitle,
                                                         child.hasAllergyAlert() ? std::optional(alert) : std::nullopt);
        });
    stack_->showContent();
}

} // namespace zumbel

#include "moc_manage_children_screen.cpp"
