/*
 * Lists a school's active children that have no family, narrows them by a typed name and links the
 * tapped one to familyId_. The first show event queues load(), which fills loaded_ or loadError_;
 * after that, typing only changes query_ and filters the list already held. Load results, typing
 * and text changes all end in render(), which picks one of three stacked pages from these fields.
 * A tap runs link(), which closes the sheet on success and keeps it open with an error bar on
 * failure.
 */
#include "app/features/families/link_child_sheet.h"

#include "app/core/backend/backend_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/person_row_tile.h"
#include "app/core/widgets/sheet_scaffold.h"
#include "app/core/widgets/theme_colors.h"
#include "app/data/repositories/query_rows.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/children/children_providers.h"
#include "app/features/families/families_providers.h"
#include "app/features/families/family_access.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/backend/backend_client.h"
#include "platform/core/errors.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/search_field.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zumbel::families {

using platform::state::ProviderContainer;

namespace {
// The values are indexes into body_, so their order must match the order in which the constructor
// adds the pages.
enum Page { Loading, Message, List };
}

LinkChildSheet::LinkChildSheet(ProviderContainer &container, QString familyId, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      familyId_(std::move(familyId)), schoolId_(currentSchool(container))
{
    setObjectName(QStringLiteral("linkChildSheet"));
    SheetScaffold scaffold(this,
                           {.scrollInFrame = false,
                            .title = SheetScaffoldOptions::Title::Above,
                            .frameMargins = QMargins(20, 4, 20, 0),
                            .frameSpacing = 10,
                            .margins = QMargins(0, 0, 0, 16)});
    title_ = scaffold.title();
    line_ = new platform::ui::TextLabel(this);
    line_->setWordWrap(true);
    scaffold.addAbove(line_);
    body_ = new QStackedWidget(this);
    // Without a school there is nothing to query: the pages stay hidden and showEvent() does not
    // load.
    body_->setVisible(schoolId_.has_value());
    auto *loading = new QWidget(body_);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch();
    loadingColumn->addWidget(new platform::ui::Spinner(loading), 0, Qt::AlignHCenter);
    loadingColumn->addStretch();
    body_->addWidget(loading);
    message_ = new platform::ui::TextLabel(body_);
    message_->setObjectName(QStringLiteral("linkChildMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    body_->addWidget(message_);
    auto *list = new QWidget(body_);
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    search_ = new platform::ui::SearchField(list);
    search_->setObjectName(QStringLiteral("linkChildSearch"));
    listColumn->addWidget(search_);
    // The rows live in the scaffold's form, and its scroll area goes inside the list page, so the
    // search field stays in place while the rows scroll.
    rows_ = new KeyedColumn(6, scaffold.form());
    scaffold.column()->addWidget(rows_);
    listColumn->addWidget(scaffold.scrollArea(), 1);
    body_->addWidget(list);
    scaffold.addBelow(body_, 1);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Lower-cased once here, because filter() compares it with lower-cased names.
        query_ = text.toLower();
        render();
    });
    render();
}

// Ends when the sheet closes. The bool it closes with is dropped, so a caller can wait for the
// close but can't tell a link from a dismissal.
QCoro::Task<void> LinkChildSheet::open(ProviderContainer *container, platform::ui::WindowHost *host, QString familyId)
{
    platform::ui::SheetOptions options;
    options.height = platform::ui::SheetOptions::Height::Fraction;
    options.initialFraction = 0.7;
    auto showing = platform::ui::ModalSheet::show<bool>(host, new LinkChildSheet(*container, std::move(familyId)),
                                                        options);
    co_await std::move(showing);
}

QCoro::Task<QList<Child>> LinkChildSheet::candidates(ProviderContainer *container, QString schoolId)
{
    // The filters run in the backend, so only matching rows are fetched. The family filter uses is
    // and not eq, since in SQL a comparison with null by equality is never true.
    auto reading = container->read(backendClientProvider)
                       ->from(QStringLiteral("children"))
                       .select(QStringLiteral("*, classes(name)"))
                       .eq(QStringLiteral("school_id"), schoolId)
                       .eq(QStringLiteral("is_active"), true)
                       .is(QStringLiteral("family_id"), QJsonValue(QJsonValue::Null))
                       .order(QStringLiteral("first_name"), {.ascending = false, .nullsFirst = false})
                       .execute();
    const QJsonArray rows = rowsOf(co_await std::move(reading));
    QList<Child> children;
    for (const QJsonValue &row : rows)
        children << Child::fromMap(row.toObject());
    co_return children;
}

// Matches anywhere in the full name: the query an finds both Anna and Jan. The query must already
// be in lower case; An would find neither. An empty query keeps the whole list.
QList<Child> LinkChildSheet::filter(const QList<Child> &children, const QString &query)
{
    if (query.isEmpty())
        return children;
    QList<Child> kept;
    for (const Child &child : children)
        if (child.fullName().toLower().contains(query))
            kept << child;
    return kept;
}

void LinkChildSheet::showEvent(QShowEvent *event)
{
    RenderedWidget::showEvent(event);
    // A widget can be shown more than once, so the flag is set before the timer is queued and lets
    // a single load through.
    if (schoolId_ && !loadRequested_) {
        loadRequested_ = true;
        // Runs from the event loop, once this event has been handled. With this as context, the
        // timer is dropped if the sheet is deleted first.
        QTimer::singleShot(0, this, [this] { load(); });
    }
}

QCoro::Task<void> LinkChildSheet::load()
{
    platform::ui::WidgetAction action(this, *container_);
    try {
        // schoolId_ is dereferenced without a check here; showEvent() has tested it before queuing
        // the load.
        auto reading = candidates(container_, *schoolId_);
        QList<Child> children = co_await std::move(reading);
        action.forWidget([&children](LinkChildSheet &sheet) { sheet.loaded_ = std::move(children); });
    } catch (...) {
        action.forWidget([failure = std::current_exception()](LinkChildSheet &sheet) {
            sheet.loadError_ = errorMessage(*sheet.container_->read(appLocalizationsProvider), failure);
        });
    }
    // loaded_ and loadError_ are plain fields that no watcher follows, so the page change has to
    // be asked for here, after success and failure alike.
    action.forWidget([](LinkChildSheet &sheet) { sheet.render(); });
}

QCoro::Task<void> LinkChildSheet::link(QString childId)
{
    // The rows share linking_: while one link runs, a tap on any row goes no further than the
    // check below.
    platform::ui::WidgetAction action(this, *container_, linking_);
    if (!action.started())
        co_return;
    const QString familyId = familyId_;
    // Held by the coroutine across the wait, so the error handler can take it by reference.
    const auto texts = container_->read(appLocalizationsProvider);
    try {
        auto linking = container_->read(billingRepositoryProvider)->assignChildToFamily(childId, familyId);
        co_await std::move(linking);
    } catch (...) {
        action.forWidget([&texts, failure = std::current_exception()](LinkChildSheet &sheet) {
            showErrorBar(&sheet, *texts, failure);
        });
        co_return;
    }
    action.forWidget([](LinkChildSheet &sheet) {
        if (auto *entry = platform::ui::ModalEntry::enclosing(&sheet))
            entry->closeWith(true);
    });
}

void LinkChildSheet::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const auto colors = themeColors(this);
    title_->setText(t("linkChildToFamilyTitle"));
    line_->setText(t("tapChildToLink"));
    restyle(line_, QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    search_->setPlaceholderText(t("searchByName"));
    // The order of these checks decides the page: an error first, then the wait, then an empty
    // result. Past them, loaded_ is known to hold at least one child.
    if (!loadError_.isEmpty()) {
        message_->setText(loadError_);
        body_->setCurrentIndex(Message);
        return;
    }
    if (!loaded_) {
        body_->setCurrentIndex(Loading);
        return;
    }
    if (loaded_->isEmpty()) {
        message_->setText(t("allChildrenLinked"));
        body_->setCurrentIndex(Message);
        return;
    }
    // A search without matches keeps the list page up with no rows, so the search field stays
    // within reach. The message about linked children depends on loaded_, not on what the filter
    // leaves.
    const QList<Child> shown = filter(*loaded_, query_);
    QStringList keys;
    for (const Child &child : shown)
        keys << child.id();
    const QString noClass = t("noClass");
    // The click handler keeps its own copy of the id, as it runs after this call has ended. The
    // second function reads shown by position, which fits because keys was built from shown in the
    // same order.
    rows_->setRows(
        keys,
        [this](const QString &id, QWidget *parent) -> QWidget * {
            auto *tile = new PersonRowTile(parent);
            tile->setObjectName(QStringLiteral("linkCandidate_") + id);
            connect(tile, &PersonRowTile::clicked, this, [this, id] { link(id); });
            return tile;
        },
        [&](QWidget *row, const QString &, int index) {
            const Child &child = shown[index];
            static_cast<PersonRowTile *>(row)->setPerson(child.photoUrl(), child.initials(), child.fullName(),
                                                         child.className().value_or(noClass), std::nullopt);
        });
    body_->setCurrentIndex(List);
}

} // namespace zumbel::families

#include "moc_link_child_sheet.cpp"
