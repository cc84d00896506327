/*
 * Shows one invoice line with its amounts and payments, and lets a superAdmin or admin record a
 * payment or cancel the line. Given a line, the constructor calls build once for the lasting
 * widgets and then render, which is also the watcher's callback and refills them when a watched
 * provider changes. current() picks between the stored line and the one the screen was opened
 * with, and renderPayments replaces the payment widgets on each pass. Without a line there is just
 * a title bar and a spinner, and render and both actions return early. Both actions are coroutines
 * that hold a WidgetAction, because the screen may be gone when an await returns.
 */
#include "app/features/billing/invoice_detail_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/data/models/line_amounts.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_hub_parts.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/invoice_detail_parts.h"
#include "app/features/billing/invoice_labels.h"
#include "app/features/billing/record_payment_sheet.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "platform/ui/widget_action.h"
#include "platform/ui/window_host.h"
#include "shared/rand_format.h"

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace zumbel {

using namespace platform::state;

namespace {

// Fixes the month names to English whatever the app's language: the due date reads like "1 March
// 2025" and the period like "March 2025".
QLocale englishDates()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// Without a user the role is nullopt, which equals neither constant, so the answer is false.
// render uses it just to show or hide the two buttons.
bool mayManage(const std::optional<AppUser> &user)
{
    const std::optional<ZumbelRole> role = user ? user->role() : std::nullopt;
    return role == ZumbelRole::superAdmin || role == ZumbelRole::admin;
}

// takeAt hands over the layout item but deleting that item does not delete its widget, so both are
// deleted. For a spacer widget() is null and the delete does nothing; widgets inside a nested
// layout would not be reached. Deletion is immediate, so do not call this from a signal of a
// widget in the layout.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

InvoiceDetailScreen::InvoiceDetailScreen(ProviderContainer &container, QString id,
                                         std::optional<FeeAssignmentWithDetails> line, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new ProviderWatcher(container, this, [this] { render(); })), id_(std::move(id)), line_(std::move(line))
{
    setObjectName(QStringLiteral("invoiceDetailScreen"));
    if (!line_) {
        // Nothing to show and nothing read: a link with only the id. Its back
        // arrow is the way out.
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        bar_ = new PageTitleBar(QStringLiteral("invoiceDetail"), this);
        connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
        column->addWidget(bar_);
        auto *spinner = new platform::ui::Spinner(this);
        spinner->setObjectName(QStringLiteral("invoiceDetailLoading"));
        column->addWidget(spinner, 1, Qt::AlignCenter);
        // Leaves before build, so the rows and buttons do not exist in this state. Code that
        // touches them has to test line_ first, as render does.
        return;
    }
    // The order matters: render writes into the widgets that build creates.
    build();
    render();
}

// Runs once, and only with line_ set, since it dereferences it. It creates widgets, names and
// connections but no texts; those come from render, so a change of language needs no rebuild.
void InvoiceDetailScreen::build()
{
    // The line comes with the route: there is nothing to wait for.
    PageScaffold page(this,
                      {.name = QStringLiteral("invoiceDetail"), .shimmerRows = 0, .spacing = 8, .pullToRefresh = true});
    bar_ = page.titleBar();
    connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    page.states()->showContent();
    page.scrollArea()->setObjectName(QStringLiteral("invoiceDetailScroll"));
    QWidget *content = page.content();
    QVBoxLayout *column = page.column();

    header_ = new InvoiceAmountHeader(content);
    column->addWidget(header_);

    childHeading_ = new BillingHeading(content);
    column->addWidget(childHeading_);
    auto *info = new InvoiceCard(content);
    childRow_ = new InvoiceRow(QStringLiteral("invoiceChildRow"), QStringLiteral("child_care"), info);
    classRow_ = new InvoiceRow(QStringLiteral("invoiceClassRow"), QStringLiteral("class"), info);
    familyRow_ = new InvoiceRow(QStringLiteral("invoiceFamilyRow"), QStringLiteral("family_restroom"), info);
    feeRow_ = new InvoiceRow(QStringLiteral("invoiceFeeRow"), QStringLiteral("receipt"), info);
    dueRow_ = new InvoiceRow(QStringLiteral("invoiceDueRow"), QStringLiteral("event"), info);
    periodRow_ = new InvoiceRow(QStringLiteral("invoicePeriodRow"), QStringLiteral("date_range"), info);
    for (InvoiceRow *row : {childRow_, classRow_, familyRow_, feeRow_, dueRow_, periodRow_})
        info->column()->addWidget(row);
    // Class, family and period are optional: a missing one hides its row instead of leaving a
    // label with nothing beside it.
    classRow_->setVisible(line_->className().has_value());
    familyRow_->setVisible(line_->familyName().has_value());
    periodRow_->setVisible(line_->billingPeriodStart().has_value());
    column->addWidget(info);

    breakdownHeading_ = new BillingHeading(content);
    column->addWidget(breakdownHeading_);
    auto *amounts = new InvoiceCard(content);
    // The empty icon name gives the amount rows no icon, so their labels start at the card's
    // margin.
    baseRow_ = new InvoiceRow(QStringLiteral("invoiceBaseRow"), QString(), amounts);
    discountRow_ = new InvoiceRow(QStringLiteral("invoiceDiscountRow"), QString(), amounts);
    // Without a discount, base and total stand alone and no "- 0" line appears between them.
    discountRow_->setVisible(line_->discountPct() > 0);
    auto *divider = new QFrame(amounts);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    totalRow_ = new InvoiceRow(QStringLiteral("invoiceTotalRow"), QString(), amounts);
    amounts->column()->addWidget(baseRow_);
    amounts->column()->addWidget(discountRow_);
    amounts->column()->addWidget(divider);
    amounts->column()->addWidget(totalRow_);
    column->addWidget(amounts);

    paymentsHeading_ = new BillingHeading(content);
    column->addWidget(paymentsHeading_);
    // A lasting container for widgets that come and go: renderPayments empties and refills its
    // layout, so the payments keep their place above the buttons.
    payments_ = new QWidget(content);
    payments_->setObjectName(QStringLiteral("invoicePayments"));
    auto *paymentsColumn = new QVBoxLayout(payments_);
    paymentsColumn->setContentsMargins(0, 0, 0, 0);
    paymentsColumn->setSpacing(4);
    column->addWidget(payments_);

    column->addSpacing(12);
    record_ = new QPushButton(content);
    record_->setObjectName(QStringLiteral("invoiceRecordPayment"));
    record_->setMinimumHeight(52);
    record_->setCursor(Qt::PointingHandCursor);
    column->addWidget(record_);
    cancel_ = new QPushButton(content);
    cancel_->setObjectName(QStringLiteral("invoiceCancel"));
    cancel_->setMinimumHeight(44);
    cancel_->setCursor(Qt::PointingHandCursor);
    column->addWidget(cancel_);
    column->addStretch();

    // Nothing is awaited, so the handler is done as soon as both providers are invalidated. The
    // new data reaches the screen through the watcher, which calls render. Both are dropped
    // together because the balance is worked out from the line and its payments.
    page.pull()->setOnRefresh([this]() -> QCoro::Task<void> {
        container_->invalidate(paymentsForAssignmentProvider(line_->id()));
        container_->invalidate(feeAssignmentProvider(line_->id()));
        co_return;
    });

    // The returned tasks are dropped on purpose: a QCoro task runs on without its handle. Each
    // coroutine must therefore catch its own failures, as no caller is there to receive them.
    connect(record_, &QPushButton::clicked, this, [this] { showRecordPaymentSheet(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelAssignment(); });
}

FeeAssignmentWithDetails InvoiceDetailScreen::current()
{
    // The line as stored now once it is read: after a payment or a
    // cancellation it shows its new status. Until then, or when it cannot be
    // read, the record the screen was opened with.
    const auto state = watcher_->watch(feeAssignmentProvider(line_->id()));
    // Two tests, because the provider can have answered and yet hold no line. The first asks
    // whether there is an answer, the second whether it contains a line.
    if (state.hasValue() && state.value())
        return *state.value();
    return *line_;
}

// Can run any number of times, so it sets state on existing widgets and creates none itself; only
// renderPayments does. Each watch call here also subscribes the screen, so a change of language,
// line, payments or user leads back to this method.
void InvoiceDetailScreen::render()
{
    if (!line_)
        return;
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const auto colors = themeColors(this);
    const FeeAssignmentWithDetails line = current();
    const bool overdue = line.shownStatus() == FeeAssignmentStatus::overdue;
    bar_->setTitle(line.childFullName());
    header_->setLine(line, *texts);

    const QString valueStyle =
        QStringLiteral("color: %1; font-size: 14px; font-weight: 600;").arg(colors.textPrimary.name());
    childHeading_->setHeading(t("invoiceChild"));
    childRow_->set(t("invoiceChild"), line.childFirstName() + QLatin1Char(' ') + line.childLastName(),
                   colors.textSecondary, valueStyle);
    classRow_->set(t("invoiceClass"), line.className().value_or(QString()), colors.textSecondary, valueStyle);
    familyRow_->set(t("invoiceFamily"), line.familyName().value_or(QString()), colors.textSecondary, valueStyle);
    feeRow_->set(t("invoiceFee"), line.feeName(), colors.textSecondary, valueStyle);
    dueRow_->set(t("invoiceDueDate"), englishDates().toString(line.dueDate(), QStringLiteral("d MMMM yyyy")),
                 colors.textSecondary, valueStyle);
    // The period is dereferenced below, so it must be tested first, unlike class and family, where
    // value_or supplies an empty text.
    if (line.billingPeriodStart())
        periodRow_->set(t("invoicePeriod"),
                        englishDates().toString(*line.billingPeriodStart(), QStringLiteral("MMMM yyyy")),
                        colors.textSecondary, valueStyle);

    breakdownHeading_->setHeading(t("invoiceBreakdown"));
    baseRow_->set(t("invoiceBaseAmount"), formatRand(line.baseAmount()), colors.textSecondary, valueStyle);
    // The brand green is too light to read on the card: the nearest green that does.
    const QColor discountInk = platform::ui::inkOn(kInvoiceGreen, platform::ui::KitColors::of(discountRow_).card);
    const QString green = QStringLiteral("color: %1; font-size: 14px; font-weight: 600;").arg(discountInk.name());
    // Rounded parts, so that base less discount is the total to the cent.
    const LineAmounts amounts = LineAmounts::of(line.baseAmount(), line.discountPct());
    // Only the label rounds the percentage: 12.5 is shown as 13, since llround rounds halves away
    // from zero, while the amounts above were worked out from 12.5 itself.
    discountRow_->set(texts->format(QStringLiteral("invoiceSiblingDiscount"),
                                    {{QStringLiteral("pct"), QString::number(std::llround(line.discountPct()))}}),
                      QStringLiteral("- ") + formatRand(amounts.discount()), discountInk, green);
    // Follows shownStatus() like the header, so the total and the large amount at the top have the
    // same colour.
    const QColor totalColor = overdue ? kInvoiceRed : kInvoiceGreen;
    totalRow_->set(t("invoiceTotalDue"), formatRand(amounts.total()), colors.textPrimary,
                   QStringLiteral("color: %1; font-size: 18px; font-weight: 800;").arg(totalColor.name()));

    paymentsHeading_->setHeading(t("invoicePaymentHistory"));
    renderPayments(*texts);

    // The user is watched, not just read, so signing out or a change of role updates the buttons
    // while the screen is open.
    const bool manage = mayManage(heldUser(watcher_->watch(authNotifierProvider)));
    const FeeAssignmentStatus status = line.status();
    // The buttons go by status(), while the colours and the badge go by shownStatus(). For a user
    // who may manage, a pending line offers both buttons, a partial or overdue one only recording,
    // and a paid or cancelled one neither.
    record_->setVisible(manage && status != FeeAssignmentStatus::paid && status != FeeAssignmentStatus::cancelled);
    // paying_ is the flag showRecordPaymentSheet hands to its action, so the button is greyed
    // while the payments are read again before the sheet opens.
    record_->setEnabled(!paying_.isBusy());
    cancel_->setVisible(manage && status == FeeAssignmentStatus::pending);
    platform::ui::setButtonText(record_, t("invoiceRecordPayment"));
    record_->setIcon(platform::ui::KitIcons::icon(QStringLiteral("payments"), 20, QColor(Qt::white)));
    restyle(record_,
            QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 14px; "
                           "font-size: 15px; font-weight: 700; } QPushButton:disabled { background: %2; }")
                .arg(kInvoiceGreen.name(), platform::ui::withOpacity(kInvoiceGreen, 0.5).name(QColor::HexArgb)));
    platform::ui::setButtonText(cancel_, t("invoiceCancel"));
    restyle(cancel_,
            QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 12px; "
                           "background: transparent; font-weight: 600; }")
                .arg(kInvoiceRed.name()));
}

// Clears the container and builds one of four views: error, spinner, the "no payments" panel, or a
// card of tiles with the balance strip below. Clearing comes first, so a pass that returns early
// never leaves old tiles beside the new view.
void InvoiceDetailScreen::renderPayments(const AppLocalizations &texts)
{
    // The cast holds because build gives payments_ a QVBoxLayout; changing the layout type there
    // means changing it here.
    auto *column = static_cast<QVBoxLayout *>(payments_->layout());
    clearLayout(column);
    const auto colors = themeColors(this);
    const auto state = watcher_->watch(paymentsForAssignmentProvider(line_->id()));
    const double finalAmount = current().finalAmount();
    // The value is asked for before the error, so a state that holds both keeps showing its list.
    // The error text or the spinner appears only while there is no list at all.
    if (!state.hasValue()) {
        if (state.hasError()) {
            auto *error = new platform::ui::TextLabel(errorMessage(texts, state.error()), payments_);
            error->setObjectName(QStringLiteral("invoicePaymentsError"));
            error->setWordWrap(true);
            restyle(error, QStringLiteral("color: %1;").arg(kInvoiceRed.name()));
            column->addWidget(error);
        } else {
            auto *spinner = new platform::ui::Spinner(payments_);
            spinner->setObjectName(QStringLiteral("invoicePaymentsLoading"));
            column->addWidget(spinner, 0, Qt::AlignHCenter);
        }
        return;
    }
    const QList<Payment> payments = state.value();
    // No payments means no balance strip either; the total in the breakdown card already says what
    // is due.
    if (payments.isEmpty()) {
        auto *panel = new QWidget(payments_);
        panel->setObjectName(QStringLiteral("invoiceNoPaymentsPanel"));
        panel->setAttribute(Qt::WA_StyledBackground);
        restyle(panel,
                QStringLiteral("#invoiceNoPaymentsPanel { background: %1; border-radius: 12px; }")
                    .arg(colors.surface.name()));
        auto *panelColumn = new QVBoxLayout(panel);
        panelColumn->setContentsMargins(16, 16, 16, 16);
        auto *icon = new platform::ui::TextLabel(panel);
        icon->setPixmap(
            platform::ui::KitIcons::pixmap(QStringLiteral("payments"), 28, colors.textHint, devicePixelRatioF()));
        panelColumn->addWidget(icon, 0, Qt::AlignHCenter);
        auto *empty = new platform::ui::TextLabel(texts.text(QStringLiteral("invoiceNoPayments")), panel);
        empty->setObjectName(QStringLiteral("invoiceNoPayments"));
        restyle(empty, QStringLiteral("color: %1; font-size: 14px;").arg(colors.textSecondary.name()));
        panelColumn->addWidget(empty, 0, Qt::AlignHCenter);
        column->addWidget(panel);
        return;
    }
    auto *card = new InvoiceCard(payments_);
    for (const Payment &payment : payments)
        card->column()->addWidget(new PaymentTile(payment, texts, card));
    column->addWidget(card);
    // The strip goes under the card, not into it. It takes the status as well as the amounts, and
    // payments are summed in cents so that the comparison with zero in BalanceStrip is exact.
    column->addWidget(new BalanceStrip(
        FeeAssignmentWithDetails::owedCents(current().status(), finalAmount, Payment::totalCents(payments)), texts,
        payments_));
}

// Reads the payments again, works out what is owed from them, and only then opens the sheet with
// that amount. The window host is needed to show the sheet, so without one nothing is started.
QCoro::Task<void> InvoiceDetailScreen::showRecordPaymentSheet()
{
    if (!line_ || !platform::ui::WindowHost::of(this))
        co_return;
    platform::ui::WidgetAction action(this, *container_, paying_);
    // An action that did not start ends the call here, before anything is invalidated or read.
    if (!action.started())
        co_return;
    // Line, id and texts are copied into locals before the await, because afterwards the screen
    // and its members may no longer exist.
    const FeeAssignmentWithDetails line = current();
    const QString lineId = line.id();
    const auto texts = container_->read(appLocalizationsProvider);
    // What remains by the payments as stored now: one whose answer was lost,
    // or one made elsewhere, is not offered again.
    container_->invalidate(paymentsForAssignmentProvider(lineId));
    // The exception is kept and not shown in the catch block, because success and failure both
    // need the same check first: whether the screen and its window are still there.
    std::exception_ptr failure;
    QList<Payment> payments;
    try {
        auto reading = container_->future(paymentsForAssignmentProvider(lineId));
        payments = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // From here on the screen is reached through this pointer and not through this, which may have
    // been destroyed during the await. A null screen or host ends the call without a message, as
    // there is nowhere left to show one.
    InvoiceDetailScreen *screen = action.widget();
    platform::ui::WindowHost *host = screen ? platform::ui::WindowHost::of(screen) : nullptr;
    if (!host)
        co_return;
    if (failure) {
        showErrorBar(screen, *texts, failure);
        co_return;
    }
    // The sheet is modal: nothing presses behind it.
    action.finish();
    // The amount combines the line copied before the await with the payments just fetched. Nothing
    // in this call goes through the members of the screen.
    auto opening = RecordPaymentSheet::open(
        action.container(), host, line,
        FeeAssignmentWithDetails::owedCents(line.status(), line.finalAmount(), Payment::totalCents(payments)));
    co_await std::move(opening);
}

// Goes through three gates: payments already loaded, the user's confirmation, and the repository,
// which can still refuse. The host comes first because both the message and the dialog are shown
// on it.
QCoro::Task<void> InvoiceDetailScreen::cancelAssignment()
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host || !line_)
        co_return;
    // Made without a busy flag, unlike the payment action; here it serves to find out after an
    // await whether the container and the screen can still be used.
    platform::ui::WidgetAction action(this, *container_);
    const QString lineId = line_->id();
    const auto texts = container_->read(appLocalizationsProvider);
    // Money received stays on its invoice: a line with payments is not cancelled.
    const auto payments = container_->read(paymentsForAssignmentProvider(lineId));
    // Only a list that is already loaded can stop the cancellation here. While it is loading or
    // has failed, the question is still asked, and a refusal by the repository ends up in the
    // catch below.
    if (payments.hasValue() && !payments.value().isEmpty()) {
        host->showMessage(platform::ui::MessageBarRequest(texts->text(QStringLiteral("invoiceCancelHasPayments"))));
        co_return;
    }
    // The shared pointer lives in the coroutine, so the repository stays alive through both awaits
    // even if the screen closes.
    std::shared_ptr<BillingRepository> repository = container_->read(billingRepositoryProvider);
    platform::ui::ConfirmRequest request;
    request.title = texts->text(QStringLiteral("invoiceCancel"));
    request.message = texts->text(QStringLiteral("invoiceCancelMessage"));
    request.confirmLabel = texts->text(QStringLiteral("invoiceCancel"));
    request.cancelLabel = texts->text(QStringLiteral("invoiceKeep"));
    request.confirmStyle = platform::ui::ActionStyle::Destructive;
    request.confirmColor = kInvoiceRed;
    auto asking = platform::ui::ConfirmDialog::ask(host, request);
    // Tests the container and not the screen: a confirmed cancellation does not depend on the
    // screen still being open. Anything but a confirmation leaves the line as it is.
    if (!co_await std::move(asking) || !action.container())
        co_return;
    try {
        // Success needs no code here, because render shows the new status once
        // feeAssignmentProvider delivers it.
        auto cancelling = repository->updateAssignmentStatus(lineId, FeeAssignmentStatus::cancelled);
        co_await std::move(cancelling);
    } catch (...) {
        // A refusal (payments recorded meanwhile, a line out of reach) is
        // said; the repository's report reads the line again to show what it is now.
        action.forWidget([&texts, failure = std::current_exception()](InvoiceDetailScreen &screen) {
            showErrorBar(&screen, *texts, failure);
        });
    }
}

} // namespace zumbel

#include "moc_invoice_detail_screen.cpp"
