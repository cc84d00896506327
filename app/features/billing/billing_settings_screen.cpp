/*
 * Shows the stored billing settings and sibling discounts as one editable form and writes both
 * back together. The constructor builds the widgets without texts; render() watches the
 * translations and the two reads, fills the form once through loadFromSettings(), and sets texts,
 * choices and ladder rows anew on each full pass. Edits to the drop-downs and the ladder live in
 * members, which render() reads back, while the bank details live in their line edits. save()
 * works only after the form has been loaded, and its busy flag disables both save buttons through
 * showSaving().
 */
#include "app/features/billing/billing_settings_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/billing/billing_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/section_card.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zumbel {

using namespace platform::state;
using platform::ui::BusyButton;
using platform::ui::SectionCard;

namespace {

const QColor kGreen(0x9D, 0xC4, 0x9C);
// Kept in ascending order, because withCurrent() sorts only when it has to add a value.
const QList<int> kGraceChoices = {0, 1, 2, 3, 5, 7, 10, 14};
const QList<double> kDiscountChoices = {0, 5, 10, 15, 20, 25, 30, 40, 50};

QString percentText(double pct)
{
    // The 'g' format drops trailing zeros: 20.0 becomes "20" and 12.5 stays "12.5".
    return QString::number(pct, 'g', 10);
}

QString graceLabel(int days, const AppLocalizations &texts)
{
    if (days == 0)
        return texts.text(QStringLiteral("billingGraceNone"));
    return texts.format(QStringLiteral("billingGraceDays"), {{QStringLiteral("count"), QString::number(days)}});
}

QString discountLabel(double pct, const AppLocalizations &texts)
{
    if (pct == 0)
        return texts.text(QStringLiteral("billingNoDiscount"));
    return texts.format(QStringLiteral("billingPercentOff"), {{QStringLiteral("pct"), percentText(pct)}});
}

// The choices with the current value among them: a stored value outside the
// choices is one extra entry, so saving without touching it keeps it.
template<typename T>
QList<T> withCurrent(QList<T> choices, T current)
{
    // A stored grace period of 4 turns 0, 1, 2, 3, 5, 7, 10, 14 into 0, 1, 2, 3, 4, 5, 7, 10, 14,
    // while a stored 5 changes nothing.
    if (!choices.contains(current)) {
        choices.append(current);
        std::sort(choices.begin(), choices.end());
    }
    return choices;
}

// Refills a drop-down without reporting the refill as a choice.
template<typename T, typename Label>
void fill(QComboBox *box, const QList<T> &choices, T current, Label label)
{
    const QSignalBlocker blocker(box);
    box->clear();
    // The value travels as item data next to its label, so the handlers read currentData() and
    // never parse translated text.
    for (const T &choice : choices)
        box->addItem(label(choice), QVariant::fromValue(choice));
    // The current value must be among the choices, which withCurrent() sees to; otherwise the
    // index would be -1 and the box would show no selection.
    box->setCurrentIndex(int(choices.indexOf(current)));
}

std::optional<QString> trimmedOrNone(const QLineEdit *edit)
{
    // A field left blank or holding only spaces is saved as no value instead of an empty text.
    const QString text = edit->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

QLabel *textLabel(const QString &name, QWidget *parent)
{
    auto *label = new platform::ui::TextLabel(parent);
    // The object name is more than a handle for lookups: render() derives the translation key and
    // the text style from it, so renaming a label changes what it shows.
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

QString BillingSettingsScreen::rankName(int rank, const AppLocalizations &texts)
{
    // Ranks 1 to 3 have their own texts, billingRank1 to billingRank3; from 4 on the number is put
    // into the shared billingRankN text.
    if (rank >= 1 && rank <= 3)
        return texts.text(QStringLiteral("billingRank") + QString::number(rank));
    return texts.format(QStringLiteral("billingRankN"), {{QStringLiteral("rank"), QString::number(rank)}});
}

QList<BillingSettingsScreen::LadderRow> BillingSettingsScreen::withoutRow(QList<LadderRow> ladder, int index)
{
    // The first row and any index outside the ladder leave it unchanged, so a late or repeated
    // removal does no harm.
    if (index <= 0 || index >= ladder.size())
        return ladder;
    ladder.removeAt(index);
    // Ranks follow positions again while each row keeps its discount: removing index 1 from 1: 0%,
    // 2: 10%, 3: 20% leaves 1: 0%, 2: 20%.
    for (int p = 0; p < ladder.size(); ++p)
        ladder[p].rank = p + 1;
    return ladder;
}

BillingSettingsScreen::BillingSettingsScreen(ProviderContainer &container, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("billingSettingsScreen"));
    PageScaffold page(this,
                      {.name = QStringLiteral("billingSettings"),
                       .loading =
                           [](QWidget *frame) {
                               auto *loading = new QWidget(frame);
                               auto *loadingColumn = new QVBoxLayout(loading);
                               loadingColumn->addStretch();
                               loadingColumn->addWidget(new platform::ui::Spinner(loading), 0, Qt::AlignCenter);
                               loadingColumn->addStretch();
                               return loading;
                           },
                       .margins = QMargins(16, 8, 16, 24),
                       .spacing = 16});
    bar_ = page.titleBar();
    barSave_ = new BusyButton(QString(), platform::ui::ActionStyle::Text, bar_);
    barSave_->setObjectName(QStringLiteral("billingSettingsBarSave"));
    bar_->addTrailing(barSave_);
    stack_ = page.states();
    connect(stack_->retryButton(), &QPushButton::clicked, this, [this] {
        // Both reads are started over, as the error page does not record which of the two failed.
        container_->invalidate(billingSettingsProvider);
        container_->invalidate(siblingDiscountRulesProvider);
    });
    QWidget *content = page.content();
    QVBoxLayout *column = page.column();

    // Payment schedule: two rows, a title and subtitle with a drop-down at the end.
    auto *schedule = new SectionCard(QString(), content);
    schedule->setObjectName(QStringLiteral("billingScheduleCard"));
    schedule->setIconName(QStringLiteral("event"), kGreen);
    // Builds one row and hands its drop-down back through box. The prefix names all three parts:
    // billingDueDay gives the labels billingDueDayTitle and billingDueDaySubtitle and the box
    // billingDueDay. Both labels join labels_, which is how they get their texts.
    const auto settingsRow = [&](const QString &prefix, QComboBox **box) {
        auto *row = new QWidget(schedule);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto *texts = new QVBoxLayout;
        auto *title = textLabel(prefix + QStringLiteral("Title"), row);
        auto *subtitle = textLabel(prefix + QStringLiteral("Subtitle"), row);
        labels_ << title << subtitle;
        texts->addWidget(title);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        *box = new QComboBox(row);
        (*box)->setObjectName(prefix);
        (*box)->setMinimumWidth(120);
        line->addWidget(*box);
        schedule->contentLayout()->addWidget(row);
    };
    settingsRow(QStringLiteral("billingDueDay"), &dueDay_);
    auto *divider = new QFrame(schedule);
    divider->setFrameShape(QFrame::HLine);
    schedule->contentLayout()->addWidget(divider);
    settingsRow(QStringLiteral("billingGrace"), &grace_);
    column->addWidget(schedule);

    // The sibling ladder.
    auto *siblings = new SectionCard(QString(), content);
    siblings->setObjectName(QStringLiteral("billingSiblingCard"));
    siblings->setIconName(QStringLiteral("people"), kGreen);
    auto *explanation = textLabel(QStringLiteral("billingSiblingExplanation"), siblings);
    labels_ << explanation;
    siblings->contentLayout()->addWidget(explanation);
    auto *ladderHolder = new QWidget(siblings);
    ladderColumn_ = new QVBoxLayout(ladderHolder);
    ladderColumn_->setContentsMargins(0, 0, 0, 0);
    siblings->contentLayout()->addWidget(ladderHolder);
    addRank_ = new BusyButton(QString(), platform::ui::ActionStyle::Text, siblings);
    addRank_->setObjectName(QStringLiteral("billingAddRank"));
    siblings->contentLayout()->addWidget(addRank_, 0, Qt::AlignLeft);
    column->addWidget(siblings);

    // Bank details.
    auto *bank = new SectionCard(QString(), content);
    bank->setObjectName(QStringLiteral("billingBankCard"));
    bank->setIconName(QStringLiteral("account_balance"), kGreen);
    auto *note = textLabel(QStringLiteral("billingBankDetailsNote"), bank);
    labels_ << note;
    bank->contentLayout()->addWidget(note);
    QLabel *unused = nullptr;
    bankName_ = addField(bank->contentLayout(), QStringLiteral("billingBankName"), &unused);
    holder_ = addField(bank->contentLayout(), QStringLiteral("billingAccountHolder"), &unused);
    account_ = addField(bank->contentLayout(), QStringLiteral("billingAccountNumber"), &unused);
    // Account number and branch code are kept as text from here to the saved settings, so leading
    // zeros survive.
    account_->setInputMethodHints(Qt::ImhDigitsOnly);
    branch_ = addField(bank->contentLayout(), QStringLiteral("billingBranchCode"), &unused);
    branch_->setInputMethodHints(Qt::ImhDigitsOnly);
    prefix_ = addField(bank->contentLayout(), QStringLiteral("billingReferencePrefix"), &unused);
    auto *prefixHelp = textLabel(QStringLiteral("billingReferencePrefixHelp"), bank);
    labels_ << prefixHelp;
    bank->contentLayout()->addWidget(prefixHelp);
    column->addWidget(bank);

    save_ = new BusyButton(QString(), platform::ui::ActionStyle::Filled, content);
    save_->setObjectName(QStringLiteral("billingSaveSettings"));
    column->addWidget(save_);
    column->addStretch();

    connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    connect(barSave_, &QPushButton::clicked, this, [this] { save(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    // The choice is copied into a member at once because render() refills the box from that
    // member; without this the next render would bring back the old value. The activated signal
    // comes from the user's choices, not from setCurrentIndex().
    connect(dueDay_, &QComboBox::activated, this, [this](int) { dueDayValue_ = dueDay_->currentData().toInt(); });
    connect(grace_, &QComboBox::activated, this, [this](int) { graceValue_ = grace_->currentData().toInt(); });
    connect(addRank_, &QPushButton::clicked, this, [this] {
        // The button is disabled at the limit too, but this check keeps the ladder within
        // kMaxRanks whatever triggers the click.
        if (ladder_.size() >= kMaxRanks)
            return;
        // With three rows the new one becomes rank 4 at 0%. Rendering directly is fine here, since
        // this button is not one of the rows that get deleted.
        ladder_.append({int(ladder_.size()) + 1, 0});
        render();
    });
    // The first pass registers the watches; later changes come back through the watcher's
    // callback.
    render();
}

QLineEdit *BillingSettingsScreen::addField(QVBoxLayout *column, const QString &name, QLabel **label)
{
    *label = textLabel(name + QStringLiteral("Label"), column->parentWidget());
    // Label and edit take their parent from the column, so the column must already belong to a
    // widget. The label is named after the field plus "Label", a suffix that render() cuts off
    // again to find the text.
    labels_ << *label;
    auto *edit = new QLineEdit(column->parentWidget());
    edit->setObjectName(name);
    column->addWidget(*label);
    column->addWidget(edit);
    return edit;
}

void BillingSettingsScreen::loadFromSettings(const BillingSettings &settings, const QList<SiblingDiscountRule> &rules)
{
    // Later renders, after a language change or a fresh read for instance, must not overwrite what
    // the user has typed, so the stored values are taken over only once.
    if (loaded_)
        return;
    dueDayValue_ = settings.dueDay();
    graceValue_ = settings.gracePeriodDays();
    // No widget shows this value; it is carried along so that save() writes back what was stored.
    autoGenerate_ = settings.autoGenerate();
    bankName_->setText(settings.bankName().value_or(QString()));
    holder_->setText(settings.bankAccountHolder().value_or(QString()));
    account_->setText(settings.bankAccountNumber().value_or(QString()));
    branch_->setText(settings.bankBranchCode().value_or(QString()));
    prefix_->setText(settings.paymentReferencePrefix());
    ladder_.clear();
    for (const SiblingDiscountRule &rule : rules)
        ladder_.append({rule.siblingRank(), rule.discountPct()});
    // Rows are edited and removed by position, and removal renumbers them in that order, so they
    // have to stand in rank order first.
    std::stable_sort(ladder_.begin(), ladder_.end(),
                     [](const LadderRow &a, const LadderRow &b) { return a.rank < b.rank; });
    // Only proposed: nothing is stored until the user saves.
    if (ladder_.isEmpty())
        ladder_ = {{1, 0}, {2, 10}, {3, 20}};
    // Set last, as it unlocks saving and stops any further loading into the form.
    loaded_ = true;
}

void BillingSettingsScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const QString &key) { return texts->text(key); };
    bar_->setTitle(t(QStringLiteral("billingSettingsTitle")));
    platform::ui::setButtonText(barSave_, t(QStringLiteral("billingSave")));
    platform::ui::setButtonText(save_, t(QStringLiteral("billingSaveSettings")));

    // Both reads are watched before any early return below, so that whichever answers last still
    // causes another render.
    const auto settings = watcher_->watch(billingSettingsProvider);
    const auto rules = watcher_->watch(siblingDiscountRulesProvider);
    if (settings.hasValue() && rules.hasValue())
        loadFromSettings(settings.value(), rules.value());

    // Saving before the form holds both stored values would write the
    // initial ones over them (an empty ladder deletes every rule).
    barSave_->setEnabled(loaded_ && !saving_.isBusy());
    save_->setEnabled(loaded_ && !saving_.isBusy());
    barSave_->setVisible(settings.hasValue());
    platform::ui::setButtonText(stack_->retryButton(), t(QStringLiteral("retry")));
    // Either read failed before the form held the stored values: the form is
    // not shown (its defaults are not what is stored), the error and a retry are.
    if (!loaded_ && (settings.hasError() || rules.hasError())) {
        barSave_->setVisible(false);
        // If both reads failed, the error of the settings is the one shown.
        stack_->showError(errorMessage(*texts, settings.hasError() ? settings.error() : rules.error()));
        return;
    }

    const auto *loadedSettings = stack_->showState(settings, *texts);
    // There is nothing to fill in without settings. The pointer serves only as this test, because
    // loadFromSettings() has already copied the values.
    if (!loadedSettings)
        return;

    for (QLabel *label : labels_) {
        // In general the object name is the key, as with billingBankDetailsNote. Three names
        // differ from their keys and are mapped by hand, and field labels lose their five-letter
        // suffix: billingBankNameLabel looks up billingBankName.
        const QString name = label->objectName();
        QString key = name;
        if (name == QStringLiteral("billingDueDayTitle"))
            key = QStringLiteral("billingDueDay");
        else if (name == QStringLiteral("billingGraceTitle"))
            key = QStringLiteral("billingGracePeriod");
        else if (name == QStringLiteral("billingGraceSubtitle"))
            key = QStringLiteral("billingGracePeriodSubtitle");
        else if (name.endsWith(QStringLiteral("Label")))
            key = name.chopped(5);
        label->setText(t(key));
    }
    const auto colors = themeColors(this);
    for (QLabel *label : labels_) {
        // Names ending in Title or Label are set large and bold in the primary colour;
        // explanations, notes and subtitles get the smaller secondary style.
        const bool secondary = !label->objectName().endsWith(QStringLiteral("Title")) &&
            !label->objectName().endsWith(QStringLiteral("Label"));
        restyle(label,
                QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                    .arg((secondary ? colors.textSecondary : colors.textPrimary).name())
                    .arg(secondary ? 12 : 14)
                    .arg(secondary ? 400 : 600));
    }
    // The cards are found by the names given in the constructor and used without a null check, so
    // both places must change together.
    findChild<SectionCard *>(QStringLiteral("billingScheduleCard"))
        ->setTitle(t(QStringLiteral("billingPaymentSchedule")));
    findChild<SectionCard *>(QStringLiteral("billingSiblingCard"))
        ->setTitle(t(QStringLiteral("billingSiblingDiscounts")));
    findChild<SectionCard *>(QStringLiteral("billingBankCard"))->setTitle(t(QStringLiteral("billingBankDetails")));
    bankName_->setPlaceholderText(t(QStringLiteral("billingBankNameHint")));
    prefix_->setPlaceholderText(t(QStringLiteral("billingReferencePrefixHint")));

    QList<int> days;
    // Days 1 to 28 exist in every month. A stored 31 still appears, added after 28 by
    // withCurrent().
    for (int day = 1; day <= 28; ++day)
        days << day;
    fill(dueDay_, withCurrent(days, dueDayValue_), dueDayValue_, [](int d) { return QString::number(d); });
    fill(grace_, withCurrent(kGraceChoices, graceValue_), graceValue_,
         [&texts](int d) { return graceLabel(d, *texts); });
    renderLadder(*texts);
    stack_->showContent();
}

void BillingSettingsScreen::renderLadder(const AppLocalizations &texts)
{
    // takeAt() hands over the layout item but not its widget, so each is deleted on its own. The
    // widgets go immediately, which is why this must never run inside a signal sent by one of the
    // rows.
    while (QLayoutItem *item = ladderColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto colors = themeColors(this);
    for (int i = 0; i < ladder_.size(); ++i) {
        const LadderRow row = ladder_[i];
        auto *line = new QWidget(ladderColumn_->parentWidget());
        line->setObjectName(QStringLiteral("billingLadderRow_%1").arg(i));
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 2, 0, 2);
        auto *circle = new platform::ui::TextLabel(QString::number(row.rank), line);
        circle->setAlignment(Qt::AlignCenter);
        circle->setFixedSize(28, 28);
        // A radius of 14 is half of the fixed 28 pixels, which makes the square label a circle.
        restyle(circle,
                QStringLiteral("background: %1; color: %2; border-radius: 14px; font-weight: 700;")
                    .arg(platform::ui::withOpacity(kGreen, 0.25).name(QColor::HexArgb), colors.textPrimary.name()));
        layout->addWidget(circle);
        auto *name = new platform::ui::TextLabel(rankName(row.rank, texts), line);
        name->setObjectName(QStringLiteral("billingLadderName_%1").arg(i));
        restyle(name, QStringLiteral("color: %1; font-weight: 600;").arg(colors.textPrimary.name()));
        layout->addWidget(name, 1);
        auto *discount = new QComboBox(line);
        discount->setObjectName(QStringLiteral("billingLadderDiscount_%1").arg(i));
        discount->setMinimumWidth(140);
        fill(discount, withCurrent(kDiscountChoices, row.discountPct), row.discountPct,
             [&texts](double pct) { return discountLabel(pct, texts); });
        // Only the member changes, without a render, so the box that is sending the signal stays
        // alive. The index check covers the moment between a removal and the queued rebuild: with
        // three rows cut to two, the old third box is still there but its index 2 no longer
        // exists.
        connect(discount, &QComboBox::activated, this, [this, i, discount](int) {
            if (i < ladder_.size())
                ladder_[i] = {ladder_[i].rank, discount->currentData().toDouble()};
        });
        layout->addWidget(discount);
        if (i == 0) {
            // The gap equals the 32-pixel remove button of the other rows plus one layout spacing,
            // so the drop-downs line up.
            layout->addSpacing(32 + layout->spacing()); // the first rank cannot be removed
        } else {
            auto *remove = new QToolButton(line);
            remove->setObjectName(QStringLiteral("billingLadderRemove_%1").arg(i));
            remove->setIcon(
                platform::ui::KitIcons::icon(QStringLiteral("remove_circle_outline"), 20, QColor(0xE7, 0x9A, 0x9A)));
            remove->setFixedSize(32, 32);
            remove->setAutoRaise(true);
            remove->setToolTip(texts.remove());
            connect(remove, &QToolButton::clicked, this, [this, i] {
                // The ladder itself shrinks right away, so a save before the rebuild already
                // leaves the removed row out.
                ladder_ = withoutRow(ladder_, i);
                // Rebuilt after this click has returned: the button is one of the rows.
                QMetaObject::invokeMethod(
                    this, [this] { render(); }, Qt::QueuedConnection);
            });
            layout->addWidget(remove);
        }
        ladderColumn_->addWidget(line);
    }
    platform::ui::setButtonText(addRank_, QStringLiteral("+  ") + texts.text(QStringLiteral("billingAddRank")));
    // Enabled again as soon as a removal brings the ladder below the limit.
    addRank_->setEnabled(ladder_.size() < kMaxRanks);
}

void BillingSettingsScreen::showSaving(bool busy)
{
    // The members are declared as QPushButton, but the constructor creates both as BusyButton; the
    // casts rely on that and are not checked at run time.
    static_cast<BusyButton *>(barSave_)->setBusy(busy);
    static_cast<BusyButton *>(save_)->setBusy(busy);
    // Works out the enabled state of both save buttons again, which depends on saving_.
    render();
}

QCoro::Task<void> BillingSettingsScreen::save()
{
    // Before loading, the members hold only their initial values, and writing those would replace
    // what is stored.
    if (!loaded_)
        co_return;
    // Both save buttons share saving_, so they are busy together, and its callback runs
    // showSaving().
    platform::ui::WidgetAction action(this, *container_, saving_);
    if (!action.started())
        co_return;
    // What the rest needs is gathered in locals before the first await. After it the screen may be
    // gone, so the code below uses only those locals and reaches the screen through
    // action.forWidget().
    const auto texts = container_->read(appLocalizationsProvider);
    const std::optional<QString> schoolId = billing::currentSchoolId(*container_);
    if (!schoolId)
        co_return;
    // Trimmed and upper-cased, so " abc " is saved as "ABC"; a blank prefix falls back to "SCH"
    // below.
    const QString prefix = prefix_->text().trimmed().toUpper();
    BillingSettings::Fields fields;
    fields.schoolId = *schoolId;
    fields.dueDay = dueDayValue_;
    fields.gracePeriodDays = graceValue_;
    fields.autoGenerate = autoGenerate_;
    fields.bankName = trimmedOrNone(bankName_);
    fields.bankAccountHolder = trimmedOrNone(holder_);
    fields.bankAccountNumber = trimmedOrNone(account_);
    fields.bankBranchCode = trimmedOrNone(branch_);
    fields.paymentReferencePrefix = prefix.isEmpty() ? QStringLiteral("SCH") : prefix;
    // A rank at 0% is sent as well, since the test is for zero or more. The proposed ladder
    // therefore goes out as (1, 0), (2, 10), (3, 20).
    QList<BillingRepository::RankDiscount> rules;
    for (const LadderRow &row : ladder_)
        if (row.discountPct >= 0)
            rules.append(BillingRepository::RankDiscount(row.rank, row.discountPct));
    std::shared_ptr<BillingRepository> repository = container_->read(billingRepositoryProvider);
    try {
        // The order matters: the ladder is written only after the settings went through. If the
        // second write fails, the settings are already stored, and saving again sends both in
        // full.
        auto writing = repository->upsertBillingSettings(BillingSettings(fields));
        co_await std::move(writing);
        auto replacing = repository->upsertSiblingDiscountRules(rules, *schoolId);
        co_await std::move(replacing);
    } catch (...) {
        // The exception is captured while still inside the handler, where std::current_exception()
        // has one to return. The form keeps the user's entries, so the save can be repeated.
        action.forWidget([&texts, failure = std::current_exception()](BillingSettingsScreen &screen) {
            showErrorBar(&screen, *texts, failure);
        });
        co_return;
    }
    action.forWidget([&texts](BillingSettingsScreen &screen) {
        // Without a window host around the screen the confirmation is left out; the data is stored
        // either way.
        if (auto *host = platform::ui::WindowHost::of(&screen))
            host->showMessage(platform::ui::MessageBarRequest(texts->text(QStringLiteral("billingSettingsSaved"))));
    });
}

} // namespace zumbel

#include "moc_billing_settings_screen.cpp"
