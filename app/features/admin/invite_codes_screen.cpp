/*
 * Builds the page for parent invite codes and keeps it in step with the providers it reads. The
 * constructor lays out two nested page stacks and calls render(), which the watcher calls again on
 * changes. render() works down a chain of user, school and that school's children, and reaches
 * renderCodes() only for a user with a role. The inner stack has its own loading and error pages,
 * so a failing code list leaves the section above it usable. schoolId_ must be up to date before
 * renderCodes(), which picks its provider by it.
 */
#include "app/features/admin/invite_codes_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/admin/admin_layout.h"
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/parent_code_section.h"
#include "app/features/admin/parent_code_tile.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/children/children_providers.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/text_label.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;

InviteCodesScreen::InviteCodesScreen(ProviderContainer &container, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("inviteCodesScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    bar_ = new PageTitleBar(QStringLiteral("parentCodes"), this);
    outer->addWidget(bar_);
    stack_ = new StatePages(staffListPlaceholder(this), QStringLiteral("parentCodesError"), this);
    outer->addWidget(stack_, 1);

    auto *body = new QWidget(stack_);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Keeps the place above the list for the section, which render() creates once the user is
    // known.
    sectionSlot_ = new QWidget(body);
    auto *slotColumn = new QVBoxLayout(sectionSlot_);
    slotColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(sectionSlot_);
    childrenLoading_ = new QProgressBar(body);
    // A range of 0 to 0 makes Qt show a moving busy bar instead of a percentage.
    childrenLoading_->setRange(0, 0);
    childrenLoading_->setTextVisible(false);
    childrenLoading_->setFixedHeight(3);
    column->addWidget(childrenLoading_);
    auto *divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    codes_ = new StatePages(staffListPlaceholder(body), QStringLiteral("parentCodesListError"), body);
    QVBoxLayout *list = scrollingColumn(codes_, QMargins(16, 12, 16, 24));
    // The widgets below need the scrolled page as their parent, reached here through its layout.
    QWidget *content = list->parentWidget();
    list->setSpacing(8);
    empty_ = new QWidget(content);
    empty_->setObjectName(QStringLiteral("parentCodesEmpty"));
    auto *emptyColumn = new QVBoxLayout(empty_);
    emptyTitle_ = new platform::ui::TextLabel(empty_);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle_);
    emptyHint_ = new platform::ui::TextLabel(empty_);
    emptyHint_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyHint_);
    list->addWidget(empty_);
    heading_ = new platform::ui::TextLabel(content);
    heading_->setObjectName(QStringLiteral("parentCodesHeading"));
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    list->addWidget(heading_);
    tiles_ = new KeyedColumn(8, content);
    list->addWidget(tiles_);
    list->addStretch();
    column->addWidget(codes_, 1);
    stack_->setContent(body);

    connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    // Has to come last: render() and renderCodes() use the widgets created above without null
    // checks.
    render();
}

void InviteCodesScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    bar_->setTitle(texts->text(QStringLiteral("parentCodesTitle")));
    const auto user = watcher_->watch(currentUserProvider);
    // Tested before the value, so an error wins even if a value is there as well.
    if (user.hasError())
        return stack_->showError(errorMessage(*texts, user.error()));
    if (!user.hasValue())
        return stack_->showLoading();
    // No user, or one without a role, gives a blank page rather than an error.
    if (!user.value() || !user.value()->hasRole())
        return stack_->showBlank();
    const QString school = user.value()->schoolId().value_or(QString());
    // The section takes its school at construction, so another school id needs a new section, and
    // the child or code shown in the old one goes with it. The !section_ test covers a user
    // without a school: the id is then empty, equal to the initial schoolId_, and the comparison
    // alone would leave section_ null for the lines below.
    if (school != schoolId_ || !section_) {
        schoolId_ = school;
        // Deleting null is allowed, which covers the first pass; otherwise the old widget also
        // leaves the slot's layout.
        delete section_;
        section_ = new ParentCodeSection(*container_, school, sectionSlot_);
        sectionSlot_->layout()->addWidget(section_);
    }
    const auto children = watcher_->watch(schoolChildrenProvider(school));
    // While waiting only the bar shows, with a value only the section, and after an error without
    // a value neither.
    childrenLoading_->setVisible(!children.hasValue() && !children.hasError());
    section_->setVisible(children.hasValue());
    if (children.hasValue())
        section_->setChildren(children.value());
    stack_->showContent();
    renderCodes(*texts);
}

void InviteCodesScreen::renderCodes(const AppLocalizations &texts)
{
    const ZumbelAdaptiveColors colors = themeColors(this);
    emptyTitle_->setText(texts.text(QStringLiteral("staffNoActiveCodes")));
    emptyTitle_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colors.textPrimary.name()));
    emptyHint_->setText(texts.text(QStringLiteral("parentCodesEmptyHint")));
    emptyHint_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    const auto rows = watcher_->watch(inviteCodesProvider(schoolId_));
    const auto *loadedRows = codes_->showState(rows, texts);
    // Without rows the list widgets are left untouched; the texts and colours above are already
    // set by then.
    if (!loadedRows)
        return;
    const QList<QJsonObject> list = *loadedRows;
    empty_->setVisible(list.isEmpty());
    heading_->setVisible(!list.isEmpty());
    heading_->setText(
        texts.format(QStringLiteral("parentCodesActive"), {{QStringLiteral("count"), QString::number(list.size())}}));
    // keys and list run in parallel, so the index given to the second callback picks the row its
    // key came from.
    QStringList keys;
    for (const QJsonObject &row : list)
        keys << row.value(QStringLiteral("id")).toString();
    tiles_->setRows(
        keys,
        [](const QString &id, QWidget *parent) -> QWidget * {
            auto *tile = new ParentCodeTile(parent);
            tile->setObjectName(QStringLiteral("parentCodeTile_") + id);
            return tile;
        },
        [&](QWidget *row, const QString &, int index) {
            // The cast relies on the callback above creating nothing but ParentCodeTile. list and
            // texts are captured by reference, so this callback must not outlive the function.
            static_cast<ParentCodeTile *>(row)->setRow(list[index], texts);
        });
    codes_->showContent();
}

} // namespace zumbel

#include "moc_invite_codes_screen.cpp"
