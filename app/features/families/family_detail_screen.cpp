/*
 * Shows one family as a scrolling column and rebuilds that column whenever a provider it watches
 * changes. The constructor makes the lasting pieces once: title bar, edit button, column and codes
 * card. After that, render() reads the provider states, empties the column and fills it again
 * through DetailParts. Clicks open sheets, push routes or start a confirmed removal, and they read
 * the container at that moment instead of relying on values from an earlier render. The family_
 * member links the two sides: render() stores the family it found, and the edit button uses that
 * copy.
 */
#include "app/features/families/family_detail_screen.h"

#include "app/core/backend/backend_providers.h"
#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/data/repositories/query_rows.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/line_figure.h"
#include "app/features/children/children_providers.h"
#include "app/features/families/families_providers.h"
#include "app/features/families/family_access.h"
#include "app/features/families/family_codes_card.h"
#include "app/features/families/family_detail_parts.h"
#include "app/features/families/family_sheet.h"
#include "app/features/families/family_summary.h"
#include "app/features/families/family_texts.h"
#include "app/features/families/link_child_sheet.h"
#include "app/features/families/parent_sheet.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/backend/backend_client.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/spinner.h"
#include "platform/ui/widget_action.h"
#include "platform/ui/window_host.h"
#include "shared/rand_format.h"

#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel::families {

using platform::state::ProviderContainer;
using platform::ui::KitIcons;

// The container is kept as a plain pointer and used by later clicks, so it must outlive the
// screen. The watcher calls render() on each change of a watched provider.
FamilyDetailScreen::FamilyDetailScreen(ProviderContainer &container, QString familyId, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      familyId_(std::move(familyId))
{
    setObjectName(QStringLiteral("familyDetailScreen"));
    // The page draws its own loading and error rows inside the column.
    PageScaffold page(this,
                      {.name = QStringLiteral("familyDetail"),
                       .shimmerRows = 0,
                       .margins = QMargins(16, 8, 16, 32),
                       .spacing = 10,
                       .pullToRefresh = true});
    bar_ = page.titleBar();
    edit_ = new QToolButton(bar_);
    edit_->setObjectName(QStringLiteral("familyDetailEdit"));
    edit_->setAutoRaise(true);
    bar_->addTrailing(edit_);
    page.states()->showContent();
    page.scrollArea()->setObjectName(QStringLiteral("familyDetailScroll"));
    content_ = page.content();
    column_ = page.column();
    // Made once with the content widget as its parent, so it survives while it is out of the
    // column during a rebuild.
    codes_ = new FamilyCodesCard(container, content_);
    pull_ = page.pull();
    // The coroutine ends as soon as the providers are invalidated; it does not wait for new data.
    // The sections then update through the watcher.
    pull_->setOnRefresh([this]() -> QCoro::Task<void> {
        refresh(*container_, familyId_);
        co_return;
    });
    connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    // Connected once, so the handler looks at family_ when clicked and does nothing while no
    // family is loaded.
    connect(edit_, &QToolButton::clicked, this, [this] {
        if (family_)
            if (auto *host = platform::ui::WindowHost::of(this))
                FamilySheet::open(container_, host, *family_);
    });
    // Has to come last: render() uses the bar, the edit button, the column and the codes card,
    // which must all exist by then.
    render();
}

// familiesProvider holds one list from which render() picks this family by id; the other three are
// keyed by the family id, so only this family's entries are invalidated.
void FamilyDetailScreen::refresh(ProviderContainer &container, const QString &familyId)
{
    container.invalidate(familiesProvider);
    container.invalidate(familyParentsProvider(familyId));
    container.invalidate(familyChildrenProvider(familyId));
    container.invalidate(familyAssignmentsProvider(familyId));
}

QCoro::Task<void> FamilyDetailScreen::removeParent(QPointer<ProviderContainer> container, QString parentId)
{
    auto removing = container->read(billingRepositoryProvider)->deleteParentRecord(parentId);
    co_await std::move(removing);
}

QCoro::Task<void> FamilyDetailScreen::unlinkChild(QPointer<ProviderContainer> container, QString childId)
{
    auto unlinking = container->read(billingRepositoryProvider)->unlinkChild(childId);
    co_await std::move(unlinking);
}

// An empty optional opens the sheet for a new parent, a record opens it for that parent. Without a
// window host nothing opens.
void FamilyDetailScreen::openParentSheet(std::optional<ParentRecord> parent)
{
    if (auto *host = platform::ui::WindowHost::of(this))
        ParentSheet::open(container_, host, familyId_, std::move(parent));
}

// Asks with a red "Remove"; on yes runs the removal and shows its failure.
QCoro::Task<void> FamilyDetailScreen::confirmRemoval(QString title, QString message,
                                                     std::function<QCoro::Task<void>()> removal)
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    // Created before the first co_await, while the screen surely exists. Past that point the
    // coroutine reaches the screen only through this object; title, message and removal are
    // by-value parameters and live in the coroutine's own frame.
    platform::ui::WidgetAction action(this, *container_);
    const auto texts = container_->read(appLocalizationsProvider);
    platform::ui::ConfirmRequest request;
    request.title = std::move(title);
    request.message = std::move(message);
    request.confirmLabel = texts->text(QStringLiteral("remove"));
    request.cancelLabel = texts->text(QStringLiteral("cancel"));
    request.confirmStyle = platform::ui::ActionStyle::Destructive;
    auto asking = platform::ui::ConfirmDialog::ask(host, request);
    // Any answer but yes ends here, before removal() has been called, so nothing has been sent.
    if (!co_await std::move(asking))
        co_return;
    // Both callers drop the returned task, so no one else would see an exception; every failure is
    // caught here and shown as an error bar.
    try {
        auto removing = removal();
        co_await std::move(removing);
    } catch (...) {
        action.forWidget([&texts, failure = std::current_exception()](FamilyDetailScreen &screen) {
            showErrorBar(&screen, *texts, failure);
        });
    }
}

void FamilyDetailScreen::confirmRemoveParent(const ParentRecord &parent)
{
    const auto texts = container_->read(appLocalizationsProvider);
    QString message = texts->format(QStringLiteral("removeParentQuestion"),
                                    {{QStringLiteral("name"), parent.fullName()}});
    // A parent with a user id gets a second paragraph in the question, set off by a blank line; a
    // parent without one gets the question alone.
    if (parent.userId())
        message += QStringLiteral("\n\n") + texts->text(QStringLiteral("removeParentRevokes"));
    // The lambda holds copies of the container pointer and the id, not the screen or the record,
    // because it runs only after the dialog is answered, when a rebuild may already have replaced
    // the tile that was clicked.
    confirmRemoval(texts->text(QStringLiteral("removeParentTitle")), message,
                   [container = QPointer(container_), id = parent.id()] { return removeParent(container, id); });
}

void FamilyDetailScreen::confirmUnlinkChild(const Child &child)
{
    const auto texts = container_->read(appLocalizationsProvider);
    confirmRemoval(texts->text(QStringLiteral("removeFromFamilyTitle")),
                   texts->format(QStringLiteral("unlinkChildQuestion"), {{QStringLiteral("name"), child.fullName()}}) +
                       QStringLiteral("\n\n") + texts->text(QStringLiteral("unlinkChildNotDeleted")),
                   [container = QPointer(container_), id = child.id()] { return unlinkChild(container, id); });
}

void FamilyDetailScreen::render()
{
    // Values are watched here, not just read, so a change of language, user or list runs render()
    // again.
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const auto colors = themeColors(this);
    const bool canEdit = canManageFamilies(heldUser(watcher_->watch(authNotifierProvider)));
    const auto familiesState = watcher_->watch(familiesProvider);
    std::optional<Family> family;
    // A list that carries an error is not used even when it also has a value; the family then
    // counts as not found, which hides the edit button and codes card and leaves the generic
    // title.
    if (familiesState.hasValue() && !familiesState.hasError())
        for (const Family &candidate : familiesState.value())
            if (candidate.id() == familyId_) {
                family = candidate;
                break;
            }
    family_ = family;
    bar_->setTitle(family ? family->displayName() : t("family"));
    edit_->setVisible(canEdit && family);
    edit_->setIcon(KitIcons::icon(QStringLiteral("edit"), 22, colors.textPrimary));

    // Rebuilt from the lists on every change; the codes card is kept.
    column_->removeWidget(codes_);
    // The codes card must be out of the layout before this loop, which deletes every widget it
    // takes. Spacing and stretch items have no widget, and deleting the null pointer does nothing.
    while (QLayoutItem *item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Keeps references to colors and texts, so it must not outlive this call.
    DetailParts parts(content_, colors, *texts);
    if (family) {
        column_->addWidget(parts.header(*family));
        codes_->setCodes(family->inviteCode(), family->debtorCode(), family->id());
        column_->addWidget(codes_);
        if (family->notes() && !family->notes()->isEmpty())
            column_->addWidget(parts.notesBanner(*family->notes()));
    }
    codes_->setVisible(family.has_value());

    const auto assignments = watcher_->watch(familyAssignmentsProvider(familyId_));
    const bool haveLines = assignments.hasValue() && !assignments.hasError();
    if (haveLines) {
        const double outstanding = outstandingTotal(assignments.value());
        // A total of 0 adds no card; 150 adds one showing formatRand(150).
        if (outstanding > 0) {
            auto *card = parts.outstandingCard(formatRand(outstanding));
            connect(card, &TapFrame::tapped, this,
                    [this] { container_->read(routerProvider)->push(QStringLiteral("/billing/invoices")); });
            column_->addWidget(card);
        }
    }

    // Stays null when the user may not edit, because the empty label makes no button; hence the
    // check before connecting.
    QPushButton *linkChild = nullptr;
    column_->addWidget(parts.sectionHeader(t("childrenSection"), canEdit ? t("linkChild") : QString(), &linkChild,
                                           QStringLiteral("familyLinkChild")));
    if (linkChild)
        connect(linkChild, &QPushButton::clicked, this, [this] {
            if (auto *host = platform::ui::WindowHost::of(this))
                LinkChildSheet::open(container_, host, familyId_);
        });
    const auto children = watcher_->watch(familyChildrenProvider(familyId_));
    // The error is tested first, so a failed reload shows its message even if an older list is
    // still held.
    if (children.hasError()) {
        column_->addWidget(parts.errorText(errorMessage(*texts, children.error())));
    } else if (!children.hasValue()) {
        column_->addWidget(parts.spinner());
    } else if (children.value().isEmpty()) {
        column_->addWidget(parts.emptyChip(QStringLiteral("child_care"), t("noChildrenLinked")));
    } else {
        for (const Child &child : children.value()) {
            QToolButton *unlink = nullptr;
            auto *tile = parts.childTile(child, canEdit ? &unlink : nullptr);
            // The handlers run long after this loop, so they capture copies and not references
            // into the list.
            const QString id = child.id();
            connect(tile, &TapFrame::tapped, this,
                    [this, id] { container_->read(routerProvider)->push(QStringLiteral("/child/") + id); });
            if (unlink)
                connect(unlink, &QToolButton::clicked, this, [this, child] { confirmUnlinkChild(child); });
            column_->addWidget(tile);
        }
    }

    QPushButton *addParent = nullptr;
    column_->addWidget(parts.sectionHeader(t("parentsSection"), canEdit ? t("addParent") : QString(), &addParent,
                                           QStringLiteral("familyAddParent")));
    if (addParent)
        connect(addParent, &QPushButton::clicked, this, [this] { openParentSheet(std::nullopt); });
    const auto parents = watcher_->watch(familyParentsProvider(familyId_));
    if (parents.hasError()) {
        column_->addWidget(parts.errorText(errorMessage(*texts, parents.error())));
    } else if (!parents.hasValue()) {
        column_->addWidget(parts.spinner());
    } else if (parents.value().isEmpty()) {
        column_->addWidget(parts.emptyChip(QStringLiteral("person"), t("noParentsAdded")));
    } else {
        for (const ParentRecord &parent : parents.value()) {
            QToolButton *edit = nullptr;
            QToolButton *remove = nullptr;
            TapFrame *tile = parts.parentTile(parent, canEdit ? &edit : nullptr, canEdit ? &remove : nullptr);
            column_->addWidget(tile);
            // Only editors get a tappable parent tile, while child tiles open for everyone. The
            // edit and remove pointers were requested under this same condition.
            if (canEdit) {
                connect(tile, &TapFrame::tapped, this, [this, parent] { openParentSheet(parent); });
                connect(edit, &QToolButton::clicked, this, [this, parent] { openParentSheet(parent); });
                connect(remove, &QToolButton::clicked, this, [this, parent] { confirmRemoveParent(parent); });
            }
        }
    }

    // Uses the children state already watched above, and adds nothing when no child yields an
    // entry.
    if (children.hasValue() && !children.hasError()) {
        const MedicalEntries entries = medicalEntries(children.value());
        if (!entries.isEmpty())
            column_->addWidget(parts.medicalSummary(entries));
    }

    column_->addSpacing(8);
    column_->addWidget(parts.sectionHeader(t("billingSection"), QString(), nullptr, QString()));
    if (!assignments.hasValue() && !assignments.hasError()) {
        column_->addWidget(parts.spinner());
    } else if (haveLines && assignments.value().isEmpty()) {
        column_->addWidget(parts.emptyChip(QStringLiteral("receipt"), t("noInvoicesForFamily")));
    } else if (haveLines) {
        // Lines chosen as tiles are drawn one by one, the rest appear as counts: with
        // moreOutstanding 3 and paid 0, one note follows the tiles and the paid note is left out.
        const BillingSplit split = splitBilling(assignments.value());
        for (const FeeAssignmentWithDetails &line : split.tiles)
            column_->addWidget(parts.billingTile(line, lineFigure(line, *texts)));
        if (split.moreOutstanding > 0)
            column_->addWidget(parts.note(texts->plural(QStringLiteral("moreOutstanding"), split.moreOutstanding),
                                          QStringLiteral("familyMoreOutstanding")));
        if (split.paid > 0)
            column_->addWidget(parts.note(texts->plural(QStringLiteral("paidInvoices"), split.paid),
                                          QStringLiteral("familyPaidCount")));
    }
    // Takes up the spare height so the sections stay together at the top.
    column_->addStretch();
}

} // namespace zumbel::families

#include "moc_family_detail_screen.cpp"
