/*
 * Lets the user pick a billing month and fee templates, then creates the invoices and reports what
 * was billed. The state is in period_, selected_, result_ and generating_; render() turns it into
 * widgets, and setBillingPeriod() and toggleTemplate() change it and call render(). pickPeriod()
 * and generate() are coroutines that wait for dialogs and the repository, so the screen may be
 * gone when they resume, and both check that before touching it. renderTemplates() rebuilds the
 * tiles only when their content or the language changes and otherwise just syncs the check marks
 * with selected_.
 */
#include "app/features/billing/generate_invoices_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/billing/billing_period.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/generate_invoices_parts.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"
#include "shared/shimmer_list.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace zumbel {

using namespace platform::state;

namespace {

// Month names are English in both languages.
const QLocale kDateLocale(QLocale::English, QLocale::UnitedStates);

QLabel *sectionLabel(const QString &name, QWidget *parent)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setObjectName(name);
    label->setContentsMargins(4, 8, 0, 2);
    return label;
}

// A nested layout has no widget of its own, but parentWidget() on it finds the widget of the outer
// layout, which renderTemplates() uses as the tiles' parent.
QVBoxLayout *tileColumn(QVBoxLayout *column)
{
    auto *tiles = new QVBoxLayout;
    tiles->setSpacing(8);
    column->addLayout(tiles);
    return tiles;
}

// Whether the template bills its class's children in place of an active
// all-classes tuition template (generation leaves them out of that one).
bool replacesAllClasses(const FeeTemplate &feeTemplate, const QList<FeeTemplate> &active)
{
    // A class's tuition template without an active all-classes one gives false, because there is
    // nothing to replace.
    return feeTemplate.replacesAllClassesTuition() &&
        std::any_of(active.cbegin(), active.cend(), [](const FeeTemplate &t) { return t.isAllClassesTuition(); });
}

// "Sunflowers tuition: 1 new invoice · billed late, due 30 June 2027: Emma
// Botha · 7 children already billed", or for a template first billed once the
// month had lines, "Trip: 2 new invoices · billed after the month's first
// invoices, due 24 December 2026".
QString templateResultText(const BillingRepository::TemplateResult &done, const AppLocalizations &texts)
{
    // Adds a part for each count above zero, in a fixed order. Names of children billed late win
    // over the date-only text: created 2 with no late names and a valid lateDueDate ends in the
    // date-only part, created 2 with one late name in the part with names.
    QStringList parts;
    if (done.created > 0)
        parts << texts.plural(QStringLiteral("genInvTemplateCreated"), done.created);
    const QString lateDue = kDateLocale.toString(done.lateDueDate, QStringLiteral("d MMMM yyyy"));
    if (!done.billedLate.isEmpty())
        parts << texts.format(
            QStringLiteral("genInvTemplateLate"),
            {{QStringLiteral("date"), lateDue}, {QStringLiteral("names"), done.billedLate.join(QStringLiteral(", "))}});
    else if (done.created > 0 && done.lateDueDate.isValid()) // the template's first lines of the month
        parts << texts.format(QStringLiteral("genInvTemplateFirstLate"), {{QStringLiteral("date"), lateDue}});
    if (done.alreadyBilled > 0)
        parts << texts.plural(QStringLiteral("genInvTemplateBilled"), done.alreadyBilled);
    if (done.tuitionElsewhere > 0)
        parts << texts.plural(QStringLiteral("genInvTemplateTuitionElsewhere"), done.tuitionElsewhere);
    if (done.cancelled > 0)
        parts << texts.plural(QStringLiteral("genInvTemplateCancelled"), done.cancelled);
    // All counts are zero and nobody was billed late: say so rather than show a bare template
    // name.
    if (parts.isEmpty())
        parts << texts.text(QStringLiteral("genInvTemplateNobody"));
    return texts.format(
        QStringLiteral("genInvTemplateLine"),
        {{QStringLiteral("name"), done.name}, {QStringLiteral("what"), parts.join(QStringLiteral(" · "))}});
}

// Identifies what the tiles show, so a rebuild happens only when it changes.
QString tilesKey(const QList<FeeTemplate> &active)
{
    // Holds the values setTemplate() shows plus the category, which decides the list a tile goes
    // to. A field added to the tile must be added here too, or its change would not reach the
    // screen. The order of the templates counts as well.
    QStringList parts;
    for (const FeeTemplate &t : active)
        parts << t.id() << t.name() << QString::number(t.baseAmount(), 'f', 2) << t.className().value_or(QString())
              << QString::number(int(t.type())) << QString::number(int(t.category()))
              << QString::number(int(t.applySiblingDiscount())) << QString::number(int(replacesAllClasses(t, active)));
    // Without a separator, a name ending in 1 before an amount of 50.00 would read the same as the
    // name without it before 150.00.
    return parts.join(QChar(0x1F));
}

} // namespace

GenerateInvoicesScreen::GenerateInvoicesScreen(ProviderContainer &container, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new ProviderWatcher(container, this, [this] { render(); })), period_(firstOfMonth(QDate::currentDate()))
{
    setObjectName(QStringLiteral("generateInvoicesScreen"));
    PageScaffold page(this,
                      {.name = QStringLiteral("generateInvoices"), .margins = QMargins(16, 16, 16, 24), .spacing = 10});
    bar_ = page.titleBar();
    stack_ = page.states();
    QWidget *content = page.content();
    QVBoxLayout *column = page.column();

    auto *periodStep = new GenerateStepHeader(QStringLiteral("1"), content);
    periodStep->setObjectName(QStringLiteral("generateStepPeriod"));
    column->addWidget(periodStep);
    periodCard_ = new BillingPeriodCard(content);
    periodCard_->setObjectName(QStringLiteral("generatePeriodCard"));
    column->addWidget(periodCard_);
    auto *templatesStep = new GenerateStepHeader(QStringLiteral("2"), content);
    templatesStep->setObjectName(QStringLiteral("generateStepTemplates"));
    column->addSpacing(8);
    column->addWidget(templatesStep);
    // render() addresses these by position: index 0 is the period heading, index 1 the templates
    // heading. Both must be GenerateStepHeader, as it casts them back.
    steps_ = {periodStep, templatesStep};

    tuitionLabel_ = sectionLabel(QStringLiteral("generateTuitionLabel"), content);
    column->addWidget(tuitionLabel_);
    tuitionList_ = tileColumn(column);
    extraLabel_ = sectionLabel(QStringLiteral("generateExtraLabel"), content);
    column->addWidget(extraLabel_);
    extraList_ = tileColumn(column);
    emptyTemplates_ = new platform::ui::TextLabel(content);
    emptyTemplates_->setObjectName(QStringLiteral("generateNoTemplates"));
    emptyTemplates_->setWordWrap(true);
    emptyTemplates_->setAlignment(Qt::AlignCenter);
    column->addWidget(emptyTemplates_);

    column->addSpacing(8);
    // The two banners follow each other in the column, but render() shows the preview only while
    // there is no result and the result banner only when there is one.
    preview_ = new GenerateBanner(GenerateBanner::Kind::info, content);
    preview_->setObjectName(QStringLiteral("generatePreview"));
    column->addWidget(preview_);
    resultBanner_ = new GenerateBanner(GenerateBanner::Kind::success, content);
    resultBanner_->setObjectName(QStringLiteral("generateResult"));
    column->addWidget(resultBanner_);

    generateButton_ = new QPushButton(content);
    generateButton_->setObjectName(QStringLiteral("generateButton"));
    generateButton_->setFixedHeight(52);
    platform::ui::styleAction(generateButton_, platform::ui::ActionStyle::Filled);
    // The ring sits where the icon would, before the label.
    spinner_ = new platform::ui::Spinner(generateButton_, 18, 2.5);
    // The ring is a plain child of the button, outside any layout, so render() places it by hand.
    spinner_->setColor(QColor(Qt::white));
    spinner_->hide();
    column->addWidget(generateButton_);
    viewInvoices_ = new QPushButton(content);
    viewInvoices_->setObjectName(QStringLiteral("generateViewInvoices"));
    viewInvoices_->setFixedHeight(44);
    platform::ui::styleAction(viewInvoices_, platform::ui::ActionStyle::Outlined);
    column->addWidget(viewInvoices_);
    column->addStretch();

    connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    connect(periodCard_, &QAbstractButton::clicked, this, [this] { pickPeriod(); });
    connect(generateButton_, &QPushButton::clicked, this, [this] { generate(); });
    // In this screen's place: going back from the list leads where this
    // screen was opened from, not to a list with no way out.
    connect(viewInvoices_, &QPushButton::clicked, this,
            [this] { container_->read(routerProvider)->replace(QStringLiteral("/billing/invoices")); });
    render();
}

void GenerateInvoicesScreen::setBillingPeriod(const QDate &date)
{
    // Any day of a month gives the same period_, which lets generate() compare periods with a
    // plain ==.
    period_ = firstOfMonth(date);
    // The result belongs to the month it was made for, so it goes; the template selection stays.
    result_.reset();
    render();
}

QCoro::Task<void> GenerateInvoicesScreen::pickPeriod()
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    const auto texts = container_->read(appLocalizationsProvider);
    const auto [first, last] = billingMonthRange(QDate::currentDate());
    platform::ui::DatePickerOptions options;
    options.monthsOnly = true;
    options.helpText = texts->text(QStringLiteral("genInvSelectMonth"));
    options.fieldLabel = texts->text(QStringLiteral("genInvMonthYear"));
    options.locale = kDateLocale;
    // The screen may be closed while the picker is open, and the coroutine would then resume with
    // a dangling this. The QPointer turns null instead.
    QPointer<GenerateInvoicesScreen> self(this);
    auto picking = platform::ui::DatePicker::pick(host, period_, first, last, options);
    const std::optional<QDate> chosen = co_await std::move(picking);
    if (self && chosen)
        self->setBillingPeriod(*chosen);
}

// Runs in stages: confirm, take the busy mark, collect the inputs, call the repository, then show
// the result or the error. A stage that fails ends the run before anything is billed.
QCoro::Task<void> GenerateInvoicesScreen::generate()
{
    auto *host = platform::ui::WindowHost::of(this);
    if (generating_.isBusy() || selected_.isEmpty() || !host)
        co_return;
    // Created before the first co_await, as it is the way back to the screen afterwards; from then
    // on the code goes through action and not through this.
    platform::ui::WidgetAction action(this, *container_);
    const auto texts = container_->read(appLocalizationsProvider);
    const QString month = kDateLocale.toString(period_, QStringLiteral("MMMM yyyy"));
    platform::ui::ConfirmRequest request;
    request.title = texts->text(QStringLiteral("genInvTitle"));
    request.message =
        texts->plural(QStringLiteral("genInvConfirm"), selected_.size()).replace(QStringLiteral("{month}"), month);
    request.confirmLabel = texts->text(QStringLiteral("genInvGenerate"));
    request.cancelLabel = texts->text(QStringLiteral("cancel"));
    auto asking = platform::ui::ConfirmDialog::ask(host, request);
    const bool confirmed = co_await std::move(asking);
    // The screen may have gone while the dialog was open, and isBusy() was tested before it
    // opened, so both are checked again. Nothing suspends between here and the repository call, so
    // live stays usable up to there.
    auto *live = action.widget();
    if (!confirmed || !live || !action.hold(live->generating_))
        co_return;
    const std::optional<QString> schoolId = billing::currentSchoolId(*action.container());
    if (!schoolId)
        co_return;
    // Collects whole templates in list order; a selected id that no longer has a template is left
    // out.
    QList<FeeTemplate> chosen;
    for (const FeeTemplate &feeTemplate : live->templates_)
        if (live->selected_.contains(feeTemplate.id()))
            chosen.append(feeTemplate);
    // A due date from default settings would be billed: stop instead.
    if (const auto settings = action.container()->read(billingSettingsProvider); settings.hasError()) {
        showErrorBar(live, *texts, settings.error());
        co_return;
    }
    // Copied because the user can pick another month while the repository works; the result is
    // kept only if period_ still equals this copy.
    const QDate period = live->period_;
    // The shared pointer keeps the repository alive across the co_await, even if its provider
    // drops it.
    std::shared_ptr<BillingRepository> repository = action.container()->read(billingRepositoryProvider);
    // The exception is stored so that success and failure both go through forWidget() below, the
    // one place that touches the screen after the wait.
    std::exception_ptr failure;
    BillingRepository::GenerationResult result;
    try {
        auto generating = repository->generateInvoices(period, live->dueDate_, *schoolId, chosen);
        result = co_await std::move(generating);
    } catch (...) {
        failure = std::current_exception();
    }
    action.forWidget([&](GenerateInvoicesScreen &screen) {
        if (failure)
            showErrorBar(&screen, *texts, failure);
        else if (screen.period_ == period) // a month picked meanwhile shows no result of another
            screen.result_ = result;
    });
}

// render() refills an empty selection, so unticking the last ticked template brings the active
// tuition templates back: with only tuition template A selected, unticking A ticks it again. The
// selection stays empty only if no tuition template is active.
void GenerateInvoicesScreen::toggleTemplate(const QString &id, bool on)
{
    if (on)
        selected_.insert(id);
    else
        selected_.remove(id);
    render();
}

void GenerateInvoicesScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    bar_->setTitle(t("genInvTitle"));

    const auto settings = watcher_->watch(billingSettingsProvider);
    // Without a settings value the due day is 7. The date shown may rest on that, but generate()
    // stops when the settings provider holds an error.
    dueDate_ = billingDueDate(period_, settings.hasValue() ? settings.value().dueDay() : 7);

    const auto templates = watcher_->watch(feeTemplatesProvider);
    // Null means there is no list to show; the content then keeps its last state and templates_
    // its last list.
    const auto *loadedTemplates = stack_->showState(templates, *texts);
    if (!loadedTemplates)
        return;
    templates_ = *loadedTemplates;
    QList<FeeTemplate> active;
    for (const FeeTemplate &feeTemplate : templates_)
        if (feeTemplate.isActive())
            active.append(feeTemplate);
    // An empty selection always falls back to the active tuition templates.
    if (selected_.isEmpty())
        for (const FeeTemplate &feeTemplate : active)
            if (feeTemplate.category() == FeeCategory::tuition)
                selected_.insert(feeTemplate.id());

    const QString month = kDateLocale.toString(period_, QStringLiteral("MMMM yyyy"));
    periodCard_->setTexts(
        month,
        texts->format(QStringLiteral("genInvDueDate"),
                      {{QStringLiteral("date"), kDateLocale.toString(dueDate_, QStringLiteral("d MMMM yyyy"))}}));
    static_cast<GenerateStepHeader *>(steps_[0])->setTitle(t("genInvStepPeriod"));
    static_cast<GenerateStepHeader *>(steps_[1])->setTitle(t("genInvStepTemplates"));
    // The headings have no change handler of their own, so each pass applies the current theme to
    // them.
    for (QWidget *step : steps_)
        static_cast<GenerateStepHeader *>(step)->restyleHeader();
    // Comes after the fallback above, as the tiles take their check marks from selected_.
    renderTemplates(active);

    const auto colors = themeColors(this);
    preview_->setVisible(!result_);
    resultBanner_->setVisible(result_.has_value());
    preview_->setText(selected_.isEmpty() ? t("genInvSelectOne")
                                          : texts->plural(QStringLiteral("genInvPreview"), selected_.size())
                                                .replace(QStringLiteral("{month}"), month));
    // One line for the total, one for each template, and one naming children without tuition if
    // there are such: two templates and one such child make four lines.
    if (result_) {
        QStringList said{texts->plural(QStringLiteral("genInvDone"), result_->created)};
        for (const BillingRepository::TemplateResult &done : std::as_const(result_->templates))
            said << templateResultText(done, *texts);
        if (!result_->withoutTuition.isEmpty())
            said << texts->format(QStringLiteral("genInvWithoutTuition"),
                                  {{QStringLiteral("month"), month},
                                   {QStringLiteral("names"), result_->withoutTuition.join(QStringLiteral(", "))}});
        resultBanner_->setText(said.join(u'\n'));
    }
    preview_->restyleBanner();
    resultBanner_->restyleBanner();

    platform::ui::setButtonText(generateButton_, generating_.isBusy() ? t("genInvGenerating") : t("genInvTitle"));
    // While generating, a blank icon keeps the ring's place before the label.
    QPixmap blank(18, 18);
    blank.fill(Qt::transparent);
    generateButton_->setIconSize(QSize(18, 18));
    generateButton_->setIcon(generating_.isBusy() ? QIcon(blank)
                                                  : platform::ui::KitIcons::icon(QStringLiteral("receipt_long"), 18,
                                                                                 QColor(0x1A, 0x3A, 0x1A)));
    // The selection can still be empty here when no active template is a tuition one.
    generateButton_->setEnabled(!selected_.isEmpty() && !generating_.isBusy());
    spinner_->setVisible(generating_.isBusy());
    if (generating_.isBusy()) {
        // Centres ring, gap and label as one group, so the label must be set before it is
        // measured. With a button 400 wide and a label of 100, group is 124, which puts the ring
        // at x 138; the height of 52 gives y 17.
        const int group = 18 + 6 + generateButton_->fontMetrics().horizontalAdvance(generateButton_->text());
        spinner_->move((generateButton_->width() - group) / 2, (generateButton_->height() - 18) / 2);
    }
    platform::ui::setButtonText(viewInvoices_, t("genInvViewInvoices"));
    viewInvoices_->setVisible(result_.has_value());
    restyle(emptyTemplates_,
            QStringLiteral("background: %1; color: %2; border-radius: 12px; padding: 20px; "
                           "font-size: 13px;")
                .arg(colors.surface.name(), colors.textSecondary.name()));
    emptyTemplates_->setText(t("genInvNoTemplates"));
    stack_->showContent();
}

void GenerateInvoicesScreen::renderTemplates(const QList<FeeTemplate> &active)
{
    // read() is enough: render() already watches the language and calls this method on a change.
    const auto texts = container_->read(appLocalizationsProvider);
    // The locale name is part of the key because tile texts are translated, so a new language has
    // to rebuild them too.
    const QString key = tilesKey(active) + texts->localeName();
    if (key != tilesKey_) {
        tilesKey_ = key;
        // Rebuilt only on a new list or language, never from a tile's own click.
        qDeleteAll(tiles_);
        // A deleted widget leaves its layout by itself, so only the map needs emptying.
        tiles_.clear();
        for (const FeeTemplate &feeTemplate : active) {
            const bool tuition = feeTemplate.category() == FeeCategory::tuition;
            QVBoxLayout *list = tuition ? tuitionList_ : extraList_;
            auto *tile = new TemplateCheckTile(list->parentWidget());
            tile->setObjectName(QStringLiteral("generateTemplate_") + feeTemplate.id());
            tile->setTemplate(feeTemplate, *texts, replacesAllClasses(feeTemplate, active));
            const QString id = feeTemplate.id();
            // clicked, unlike toggled, is not sent by setChecked(). The sync loop below can
            // therefore set marks without calling toggleTemplate() and starting another render().
            connect(tile, &QAbstractButton::clicked, this, [this, id](bool on) { toggleTemplate(id, on); });
            list->addWidget(tile);
            tiles_.insert(id, tile);
        }
    }
    for (TemplateCheckTile *tile : std::as_const(tiles_)) {
        // This also corrects a tile that a click has just unticked when the fallback in render()
        // put its template back.
        tile->setChecked(selected_.contains(tile->templateId()));
        tile->restyleTile(); // the theme may have changed
    }

    qsizetype tuition = 0;
    for (const FeeTemplate &feeTemplate : active)
        tuition += feeTemplate.category() == FeeCategory::tuition ? 1 : 0;
    const qsizetype others = active.size() - tuition;
    const auto colors = themeColors(this);
    const QString labelStyle = QStringLiteral("color: %1; font-size: 12px; font-weight: 700; letter-spacing: 1px;")
                                   .arg(colors.textSecondary.name());
    tuitionLabel_->setText(
        texts->format(QStringLiteral("genInvTuitionSection"), {{QStringLiteral("count"), QString::number(tuition)}})
            .toUpper());
    extraLabel_->setText(
        texts->format(QStringLiteral("genInvExtraSection"), {{QStringLiteral("count"), QString::number(others)}})
            .toUpper());
    restyle(tuitionLabel_, labelStyle);
    restyle(extraLabel_, labelStyle);
    // A section without templates hides its label; with no active templates at all only the
    // emptyTemplates_ text is left.
    tuitionLabel_->setVisible(tuition > 0);
    extraLabel_->setVisible(others > 0);
    emptyTemplates_->setVisible(active.isEmpty());
}

} // namespace zumbel

#include "moc_generate_invoices_screen.cpp"
