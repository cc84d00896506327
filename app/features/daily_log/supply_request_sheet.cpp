/*
 * Shows a child's open supply requests above a form for sending new ones, and talks to the
 * repository through coroutines. The constructor builds the widgets and then starts loadPending;
 * renderPending redraws the list from pending_, loading_ and marking_ whenever one of the
 * coroutines has changed them. submit turns the selected chips into requests and remembers their
 * ids and words in requestIds_, sent_ and replaced_, so that a press after a failure can be
 * matched with what went out before. Each coroutine holds a QPointer to the sheet and checks it
 * after its co_await before using a member again.
 */
#include "app/features/daily_log/supply_request_sheet.h"

#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/sheet_scaffold.h"
#include "app/features/daily_log/daily_log_palette.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "app/l10n/app_localizations.h"
#include "platform/core/errors.h"
#include "platform/core/uuid.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/elided_text_label.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_entry.h"
#include "platform/ui/multi_select_chips.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_adaptive_colors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

namespace zumbel {

using namespace platform::state;

namespace {

// The order here is the order of the chips. An item added to SupplyItem needs an entry here, or it
// gets no chip, and a case in both itemIcon and supplyItemLabel, or it shows without an icon and a
// name.
const QList<SupplyItem> &allItems()
{
    static const QList<SupplyItem> items{SupplyItem::nappies,  SupplyItem::spareClothes, SupplyItem::sunscreen,
                                         SupplyItem::wetWipes, SupplyItem::bottles,      SupplyItem::food,
                                         SupplyItem::other};
    return items;
}

QString itemIcon(SupplyItem item)
{
    switch (item) {
    case SupplyItem::nappies:
        return QStringLiteral("baby_changing_station");
    case SupplyItem::spareClothes:
        return QStringLiteral("checkroom");
    case SupplyItem::sunscreen:
        return QStringLiteral("wb_sunny");
    case SupplyItem::wetWipes:
        return QStringLiteral("water_drop");
    case SupplyItem::bottles:
        return QStringLiteral("local_drink");
    case SupplyItem::food:
        return QStringLiteral("lunch_dining");
    case SupplyItem::other:
        return QStringLiteral("inventory_2");
    }
    // Reached by a value that none of the cases names. With no default label, a compiler that has
    // switch warnings on can point out an enumerator without a case.
    return {};
}

// Text of nothing but spaces counts as absent. Because of the trimming, adding a space at the end
// of a note between two presses does not make submit see it as changed.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

// Callers that still have the sheet pass it as from and leave host null, to have the host looked
// up here. submit finds the host itself before it closes the sheet, and then passes that instead.
// Without a host the message is dropped.
void showMessage(QWidget *from, platform::ui::WindowHost *host, const QString &text)
{
    if (!host)
        host = platform::ui::WindowHost::of(from);
    if (host)
        host->showMessage(platform::ui::MessageBarRequest(text));
}

QLineEdit *field(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumHeight(40);
    return edit;
}

} // namespace

// Whole-number division drops the remainder, and the largest unit that reaches one is used. 90000
// s gives 1 day; it is also 25 hours, which is why days are tested first. 7300 s gives 0 days and
// 2 hours, so hours are shown, and 59 s gives 0 minutes.
QString supplyRequestAge(const QDateTime &createdAt, const QDateTime &now, const AppLocalizations &texts)
{
    const qint64 seconds = createdAt.secsTo(now);
    const qint64 days = seconds / 86400;
    const qint64 hours = seconds / 3600;
    if (days >= 1)
        return texts.format(QStringLiteral("supplyDaysAgo"), {{QStringLiteral("d"), QString::number(days)}});
    if (hours >= 1)
        return texts.format(QStringLiteral("supplyHoursAgo"), {{QStringLiteral("h"), QString::number(hours)}});
    return texts.format(QStringLiteral("supplyMinutesAgo"), {{QStringLiteral("m"), QString::number(seconds / 60)}});
}

QString supplyRequestWhen(const QDateTime &createdAt, const QDateTime &now, const AppLocalizations &texts)
{
    // The day is that of the local time zone: a request created at 23:30 UTC on the 4th is dated
    // the 5th where clocks are an hour ahead. The age beside it does not depend on the zone, as
    // secsTo compares instants.
    const QString day =
        QLocale(QLocale::English, QLocale::UnitedStates).toString(createdAt.toLocalTime(), QStringLiteral("d MMM"));
    return day + QStringLiteral(" · ") + supplyRequestAge(createdAt, now, texts);
}

QString supplyItemLabel(const AppLocalizations &texts, SupplyItem item)
{
    switch (item) {
    case SupplyItem::nappies:
        return texts.text(QStringLiteral("supplyNappies"));
    case SupplyItem::spareClothes:
        return texts.text(QStringLiteral("supplySpareClothes"));
    case SupplyItem::sunscreen:
        return texts.text(QStringLiteral("supplySunscreen"));
    case SupplyItem::wetWipes:
        return texts.text(QStringLiteral("supplyWetWipes"));
    case SupplyItem::bottles:
        return texts.text(QStringLiteral("supplyBottles"));
    case SupplyItem::food:
        return texts.text(QStringLiteral("supplyFood"));
    case SupplyItem::other:
        return texts.text(QStringLiteral("supplyOther"));
    }
    return {};
}

// A custom name held by any item except other is ignored, and other without one falls back to its
// general label.
QString supplyDisplayName(const AppLocalizations &texts, const SupplyRequest &request)
{
    if (request.item() == SupplyItem::other && request.customItem())
        return *request.customItem();
    return supplyItemLabel(texts, request.item());
}

// Keeps a pointer to container, which therefore has to outlive the sheet. The order inside
// matters: the signal handlers, refreshSend and loadPending use the member widgets, so those are
// all created first.
SupplyRequestSheet::SupplyRequestSheet(ProviderContainer &container, QString childId, QString schoolId, QWidget *parent)
    : QWidget(parent), container_(&container), childId_(std::move(childId)), schoolId_(std::move(schoolId))
{
    setObjectName(QStringLiteral("supplyRequestSheet"));
    const auto texts = AppLocalizations::of(this);
    const auto c = ZumbelAdaptiveColors::of(this);
    const auto t = [&](const char *key) { return texts->text(QString::fromLatin1(key)); };
    SheetScaffold scaffold(
        this,
        {.scrolls = false,
         .titleStyle = QStringLiteral("font-size: 18px; font-weight: 800; color: %1;").arg(c.textPrimary.name()),
         .margins = QMargins(20, 4, 20, 24),
         .spacing = 10});
    QVBoxLayout *column = scaffold.column();
    scaffold.title()->setText(t("supplyRequestTitle"));
    auto *subtitle = new platform::ui::TextLabel(t("supplyRequestSubtitle"), this);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(c.textSecondary.name()));
    column->addWidget(subtitle);

    loadingSpinner_ = new platform::ui::Spinner(this, 20, 2);
    loadingSpinner_->setObjectName(QStringLiteral("supplyLoading"));
    column->addWidget(loadingSpinner_, 0, Qt::AlignHCenter);

    pendingBox_ = new QWidget(this);
    pendingBox_->setObjectName(QStringLiteral("supplyPending"));
    auto *pendingColumn = new QVBoxLayout(pendingBox_);
    pendingColumn->setContentsMargins(0, 0, 0, 0);
    auto *outstanding = new platform::ui::TextLabel(t("supplyOutstanding"), pendingBox_);
    outstanding->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(c.textPrimary.name()));
    pendingColumn->addWidget(outstanding);
    auto *rows = new QWidget(pendingBox_);
    pendingRows_ = new QVBoxLayout(rows);
    pendingRows_->setContentsMargins(0, 0, 0, 0);
    pendingColumn->addWidget(rows);
    auto *divider = new QFrame(pendingBox_);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(c.border.name()));
    pendingColumn->addWidget(divider);
    auto *requestNew = new platform::ui::TextLabel(t("supplyRequestNew"), pendingBox_);
    requestNew->setStyleSheet(outstanding->styleSheet());
    pendingColumn->addWidget(requestNew);
    // Hidden until renderPending finds rows to show, so the heading and the divider never stand
    // over an empty list.
    pendingBox_->hide();
    column->addWidget(pendingBox_);

    items_ = new platform::ui::MultiSelectChips(platform::ui::ChipGroup::Arrangement::Wrap, this);
    items_->setObjectName(QStringLiteral("supplyItems"));
    items_->setShowCheckmark(false);
    items_->setSelectedColors(daily_log_palette::green(), QColor(Qt::white));
    QList<platform::ui::ChipOption> options;
    // The chip values are wire strings, and selected() hands them back: submit decodes them with
    // supplyItemFromString and uses them as the keys of requestIds_.
    for (SupplyItem item : allItems())
        options << platform::ui::ChipOption(wireString(item), supplyItemLabel(*texts, item), itemIcon(item));
    items_->setOptions(options);
    column->addWidget(items_);

    customBox_ = new QWidget(this);
    auto *customColumn = new QVBoxLayout(customBox_);
    customColumn->setContentsMargins(0, 0, 0, 0);
    customColumn->addWidget(new platform::ui::TextLabel(t("supplyWhatItem"), customBox_));
    customItem_ = field(QStringLiteral("supplyCustomItem"), customBox_);
    customItem_->setPlaceholderText(t("supplyWhatItemHint"));
    customColumn->addWidget(customItem_);
    customBox_->hide();
    column->addWidget(customBox_);

    column->addWidget(new platform::ui::TextLabel(t("supplyNotes"), this));
    notes_ = field(QStringLiteral("supplyNotes"), this);
    notes_->setPlaceholderText(t("supplyNotesHint"));
    column->addWidget(notes_);

    send_ = new platform::ui::BusyButton(QString(), platform::ui::ActionStyle::Filled, this);
    send_->setObjectName(QStringLiteral("supplySend"));
    send_->setFixedHeight(48);
    column->addWidget(send_);

    connect(items_, &platform::ui::ChipGroup::selectionChanged, this, [this] {
        // Hiding the field keeps its text for when other is chosen again.
        customBox_->setVisible(items_->selected().contains(wireString(SupplyItem::other)));
        refreshSend();
    });
    connect(send_, &QPushButton::clicked, this, [this] { submit(); });
    refreshSend();
    // Comes last because a QCoro coroutine runs at once up to its first suspension, and this one
    // goes on to use the widgets made above. The returned task is not kept; the coroutine carries
    // on without it.
    loadPending();
}

// Derives the button's text and state from the selection and sending_, so it has to be called
// after either changes. No items gives the singular text, as one item does, but leaves the button
// disabled.
void SupplyRequestSheet::refreshSend()
{
    const auto texts = AppLocalizations::of(this);
    const int n = int(items_->selected().size());
    platform::ui::setButtonText(
        send_, texts->text(n < 2 ? QStringLiteral("supplySendRequest") : QStringLiteral("supplySendRequests")));
    send_->setBusy(sending_);
    send_->setEnabled(n > 0 && !sending_);
}

QCoro::Task<void> SupplyRequestSheet::loadPending()
{
    QPointer<SupplyRequestSheet> self(this);
    QList<SupplyRequest> rows;
    try {
        auto reading = container_->read(supplyRequestsRepositoryProvider)->getOpenRequests(childId_);
        rows = co_await std::move(reading);
    } catch (...) {
        // A failed read ends like an empty one: the spinner goes away, the pending box stays
        // hidden and the form below can still be used.
        rows.clear();
    }
    // The sheet may have been closed and deleted during the wait. Up to this check the resumed
    // code uses locals alone, since reading a member would reach into freed memory.
    if (!self)
        co_return;
    pending_ = rows;
    loading_ = false;
    renderPending();
}

// Rebuilds every row instead of updating them in place. State that has to survive a redraw
// therefore belongs in pending_ or marking_, not in the row widgets.
void SupplyRequestSheet::renderPending()
{
    loadingSpinner_->setVisible(loading_);
    // takeAt hands over the layout item but does not delete the widget it holds, so both are
    // deleted here. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = pendingRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    pendingBox_->setVisible(!loading_ && !pending_.isEmpty());
    const auto texts = AppLocalizations::of(this);
    const auto c = ZumbelAdaptiveColors::of(this);
    // Read once, so that all rows measure their age from the same instant.
    const QDateTime now = QDateTime::currentDateTime();
    for (const SupplyRequest &request : pending_) {
        auto *row = new QWidget(pendingRows_->parentWidget());
        row->setObjectName(QStringLiteral("supplyPendingRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto *icon = new platform::ui::TextLabel(row);
        icon->setPixmap(
            platform::ui::KitIcons::pixmap(itemIcon(request.item()), 22, c.textSecondary, devicePixelRatioF()));
        line->addWidget(icon);
        auto *textColumn = new QVBoxLayout();
        textColumn->setSpacing(1);
        auto *name = new platform::ui::TextLabel(supplyDisplayName(*texts, request), row);
        name->setObjectName(QStringLiteral("supplyPendingName"));
        name->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(c.textPrimary.name()));
        textColumn->addWidget(name);
        if (request.notes() && !request.notes()->isEmpty()) {
            auto *notes = new platform::ui::ElidedTextLabel(row);
            notes->setObjectName(QStringLiteral("supplyPendingNotes"));
            notes->setFullText(*request.notes(), 260);
            notes->setStyleSheet(QStringLiteral("color: %1;").arg(c.textSecondary.name()));
            textColumn->addWidget(notes);
        }
        auto *when = new platform::ui::TextLabel(supplyRequestWhen(request.createdAt(), now, *texts), row);
        when->setObjectName(QStringLiteral("supplyPendingWhen"));
        when->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(c.textHint.name()));
        textColumn->addWidget(when);
        line->addLayout(textColumn, 1);
        auto *fulfilled = new platform::ui::BusyButton(texts->text(QStringLiteral("supplyFulfilled")),
                                                       platform::ui::ActionStyle::Outlined, row);
        fulfilled->setObjectName(QStringLiteral("supplyFulfilled_") + request.id());
        fulfilled->setIcon(platform::ui::KitIcons::icon(QStringLiteral("check"), 16, daily_log_palette::green()));
        // The busy state comes from marking_ because the button is new on each redraw. With
        // requests A and B both being marked, the redraw after A finishes still shows B as busy.
        fulfilled->setBusy(marking_.contains(request.id()));
        connect(fulfilled, &QPushButton::clicked, this, [this, request] { markFulfilled(request); });
        line->addWidget(fulfilled);
        pendingRows_->addWidget(row);
    }
}

// Sends one request per chosen item in a single call. Before that it compares the form with what
// earlier presses sent: unchanged items go out again under their old id, while changed or
// deselected ones have their old id passed along in replaced_.
QCoro::Task<void> SupplyRequestSheet::submit()
{
    const QStringList chosen = items_->selected();
    // submit is public, so this check also holds for a call that does not come through the button.
    // sending_ is set before the first suspension, so a second call during the wait returns here.
    if (chosen.isEmpty() || sending_)
        co_return;
    sending_ = true;
    refreshSend();
    QPointer<SupplyRequestSheet> self(this);
    const std::optional<QString> custom = trimmedOrNone(customItem_->text());
    const std::optional<QString> notes = trimmedOrNone(notes_->text());
    // An item no longer chosen: what an earlier press sent for it is withdrawn.
    for (auto it = requestIds_.begin(); it != requestIds_.end();) {
        if (chosen.contains(it.key())) {
            ++it;
            continue;
        }
        // remove tells whether the id had been part of a send. Those ids alone can be known to the
        // backend, so they are the ones to put in replaced_.
        if (sent_.remove(*it))
            replaced_.append(*it);
        it = requestIds_.erase(it);
    }
    QList<SupplyRequestsRepository::NewRequest> requests;
    for (const QString &wire : chosen) {
        const SupplyItem item = supplyItemFromString(wire);
        // The custom field keeps its text while hidden, so it is attached to other alone; no other
        // item may carry a leftover name.
        const std::optional<QString> itemCustom = item == SupplyItem::other ? custom : std::nullopt;
        // Each item keeps its id until sent: a press after a lost answer stores
        // no second request. Sent with other words, it is another request.
        const auto earlier = sent_.constFind(requestIds_.value(wire));
        // Say nappies went out as A and other as B with the name "hat", and the send failed. If
        // the name is now "cap", A is kept, B moves to replaced_ and other gets a new id. The
        // notes are part of every request, so changing them replaces both A and B.
        if (earlier != sent_.cend() && (earlier->customItem != itemCustom || earlier->notes != notes)) {
            // Copied first, because earlier points into sent_ and is no longer valid once its
            // entry is removed.
            const QString old = earlier->id;
            replaced_.append(old);
            sent_.remove(old);
            requestIds_.remove(wire);
        }
        if (!requestIds_.contains(wire))
            requestIds_.insert(wire, platform::core::newUuidV4());
        requests.append({requestIds_.value(wire), item, itemCustom, notes});
        // Recorded before the send and not after it: a call that fails may still have reached the
        // backend, and the next press has to know what was in it.
        sent_.insert(requests.last().id, requests.last());
    }
    const QStringList replaced = replaced_;
    std::exception_ptr failure;
    try {
        auto sending =
            container_->read(supplyRequestsRepositoryProvider)->sendRequests(schoolId_, childId_, requests, replaced);
        co_await std::move(sending);
    } catch (...) {
        // Kept so that success and failure both pass the check of self before the sheet is used.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // After a failure the list stays, so the next press passes the same ids again together with
    // any added by then.
    if (!failure)
        replaced_.clear();
    const auto texts = AppLocalizations::of(this);
    if (failure) {
        // Perhaps stored: each request keeps its id, so sending again here stores none twice.
        // Named as the button read when pressed: by the number of items chosen.
        const QString button = texts->text(chosen.size() < 2 ? QStringLiteral("supplySendRequest")
                                                             : QStringLiteral("supplySendRequests"));
        // createOutcomeMessage may have no text for this failure; the general supplyError text
        // with the failure's own wording is then used.
        showMessage(this, nullptr,
                    createOutcomeMessage(*texts, failure, button)
                        .value_or(texts->format(QStringLiteral("supplyError"),
                                                {{QStringLiteral("error"), failureText(*texts, failure)}})));
        sending_ = false;
        refreshSend();
        co_return;
    }
    // Looked up while the sheet is still in its window, because the message is shown after the
    // sheet has been closed.
    platform::ui::WindowHost *host = platform::ui::WindowHost::of(this);
    const QString sent = texts->plural(QStringLiteral("supplyRequestsSent"), chosen.size());
    if (auto *entry = platform::ui::ModalEntry::enclosing(this))
        entry->closeWith(true);
    showMessage(nullptr, host, sent);
}

// Takes the request by value, so the coroutine has its own copy through the wait, while redraws
// replace the rows and pending_ may change.
QCoro::Task<void> SupplyRequestSheet::markFulfilled(SupplyRequest request)
{
    // Has to come before the redraw, which reads marking_ to show the new button as busy.
    marking_.insert(request.id());
    renderPending();
    QPointer<SupplyRequestSheet> self(this);
    std::exception_ptr failure;
    try {
        auto updating = container_->read(supplyRequestsRepositoryProvider)->markFulfilled(request.id());
        co_await std::move(updating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    marking_.remove(request.id());
    const auto texts = AppLocalizations::of(this);
    if (failure) {
        showMessage(
            this, nullptr,
            texts->format(QStringLiteral("supplyError"), {{QStringLiteral("error"), failureText(*texts, failure)}}));
    } else {
        // Found by id and not by a remembered position, since another request may have been
        // fulfilled and removed during the wait.
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                      [&](const SupplyRequest &held) { return held.id() == request.id(); }),
                       pending_.end());
        showMessage(this, nullptr,
                    texts->format(QStringLiteral("supplyMarkedFulfilled"),
                                  {{QStringLiteral("name"), supplyDisplayName(*texts, request)}}));
    }
    // After a failure this brings back a button that can be pressed again. After a success the row
    // is gone, and with the last row the whole pending box is hidden.
    renderPending();
}

} // namespace zumbel

#include "moc_supply_request_sheet.cpp"
