/*
 * Builds a form from an optional FeeTemplate and writes it through the billing repository: no
 * template means create, a given one means edit or delete. Clicked choices land in category_,
 * type_ and classId_, while texts and switches stay in their widgets until submit() reads them.
 * render() rewrites captions, colours and checked states from those members, and runs again on
 * watched provider changes, on choice clicks and when saving_ calls back. submit() passes
 * validate() and the tuition scope check before it writes; remove() asks for confirmation first.
 * Once a write was tried, both end in afterWrite(), which shows the failure or closes the sheet.
 */
#include "app/features/billing/fee_template_sheet.h"

#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/labeled_field.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/fee_template_rules.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/field_prefix.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/switch_row.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zumbel {

using namespace platform::state;
using platform::ui::SwitchRow;

namespace {

const QColor kGreen(0x9D, 0xC4, 0x9C);
const QColor kRed(0xE7, 0x9A, 0x9A);
// The order is matched by position with categoryIcons in the constructor and categoryTexts in
// render(), so a new entry needs one at the same index in both. The same goes for kTypes with
// typeIcons and typeTexts.
const QList<FeeCategory> kCategories = {FeeCategory::tuition, FeeCategory::extra, FeeCategory::onceOff};
const QList<FeeType> kTypes = {FeeType::recurring, FeeType::onceOff};

// A choice of the form: an icon over its label and a smaller second line;
// the chosen one is tinted green with a green border.
class OptionBox : public QPushButton {
public:
    OptionBox(const QString &name, QString iconName, QWidget *parent)
        : QPushButton(parent), iconName_(std::move(iconName))
    {
        setObjectName(name);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The button's own text stays empty because paintEvent() draws the two lines, so the
    // accessible name has to be set here. sizeHint() measures these texts, hence updateGeometry()
    // as well as update().
    void setLines(const QString &label, const QString &second)
    {
        label_ = label;
        second_ = second;
        setAccessibleName(label + u' ' + second);
        updateGeometry();
        update();
    }

    // The 6 is the sum of the gaps paintEvent() leaves, 4 under the icon and 2 between the lines;
    // change them together. Texts 60 and 80 pixels wide give a width of 80 + 20 = 100; with empty
    // texts the icon decides, 22 + 20 = 42.
    QSize sizeHint() const override
    {
        const int width = std::max({QFontMetrics(labelFont()).horizontalAdvance(label_),
                                    QFontMetrics(secondFont()).horizontalAdvance(second_), kIcon}) +
            2 * kPadding;
        return {width,
                kPadding * 2 + kIcon + 6 + QFontMetrics(labelFont()).height() + QFontMetrics(secondFont()).height()};
    }
    // Lets a narrow row squeeze the box to 42 pixels wide, in which case paintEvent() elides the
    // lines. The height keeps its full hint, since the lines cannot shrink downwards.
    QSize minimumSizeHint() const override { return {kIcon + 2 * kPadding, sizeHint().height()}; }

protected:
    // Paints the whole box without calling QPushButton, moving y down from icon to label to second
    // line. The checked state alone selects the colours and the border width, so render() must
    // keep it in step with the form's members.
    void paintEvent(QPaintEvent *) override
    {
        const bool chosen = isChecked();
        const auto ink = FeeTemplateSheet::choiceColors(themeColors(this), chosen);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double border = chosen ? 2 : 1;
        // A pen is centred on its path, so the frame moves in by half the border, 1 pixel when
        // chosen and 0.5 otherwise; without this the outer half of the stroke would be clipped at
        // the widget's edge.
        const QRectF frame = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        QPainterPath path;
        path.addRoundedRect(frame, 12, 12);
        p.fillPath(path, ink.fill);
        p.setPen(QPen(ink.border, border));
        p.drawPath(path);
        int y = kPadding;
        platform::ui::KitIcons::paint(p, QRectF((width() - kIcon) / 2.0, y, kIcon, kIcon), iconName_, ink.icon);
        y += kIcon + 4;
        // The text may use half the padding on each side: a box 100 wide leaves 90 pixels for a
        // line before it is elided.
        const QRect inner(kPadding / 2, y, width() - kPadding, height() - y);
        p.setFont(labelFont());
        p.setPen(ink.label);
        const int labelHeight = QFontMetrics(labelFont()).height();
        p.drawText(QRect(inner.left(), y, inner.width(), labelHeight), Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetrics(labelFont()).elidedText(label_, Qt::ElideRight, inner.width()));
        y += labelHeight + 2;
        p.setFont(secondFont());
        p.setPen(ink.second);
        p.drawText(QRect(inner.left(), y, inner.width(), QFontMetrics(secondFont()).height()),
                   Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetrics(secondFont()).elidedText(second_, Qt::ElideRight, inner.width()));
    }

private:
    static constexpr int kIcon = 22;
    static constexpr int kPadding = 10;
    // sizeHint() and paintEvent() both take their fonts from here and from secondFont(), so that
    // what is measured is what gets drawn.
    QFont labelFont() const
    {
        QFont f = font();
        f.setPixelSize(13);
        f.setWeight(QFont::Bold);
        return f;
    }
    QFont secondFont() const
    {
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::Medium);
        return f;
    }

    QString iconName_;
    QString label_;
    QString second_;
};

// The drop-down's arrow, drawn over the end of the box in the theme's colour.
class DropArrow : public platform::ui::TextLabel {
public:
    // The box is both parent and watched object: as a child the arrow uses the box's coordinates
    // and is deleted with it, and the event filter reports its resizes. Mouse events pass through,
    // so a click on the arrow still reaches the box.
    explicit DropArrow(QComboBox *box) : platform::ui::TextLabel(box), box_(box)
    {
        setObjectName(QStringLiteral("feeClassArrow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        box->installEventFilter(this);
    }
    // Places the arrow too, so its position is right after the first render() even if no resize
    // has come yet.
    void setColor(const QColor &color)
    {
        setPixmap(platform::ui::KitIcons::pixmap(QStringLiteral("expand_more"), kSize, color, devicePixelRatioF()));
        place();
    }

protected:
    // Only observes the resize; the event still goes on to the base filter, so the box handles it
    // as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == box_ && event->type() == QEvent::Resize)
            place();
        return platform::ui::TextLabel::eventFilter(watched, event);
    }

private:
    static constexpr int kSize = 22;
    // Keeps 12 pixels free at the right and centres vertically: a box of 300 by 48 puts the arrow
    // at x = 300 - 22 - 12 = 266 and y = 13. These 34 pixels fit in the 40 that the constructor's
    // style sheet gives the drop-down area.
    void place() { setGeometry(box_->width() - kSize - 12, (box_->height() - kSize) / 2, kSize, kSize); }

    QComboBox *box_;
};

} // namespace

// The order of the assignments matters: fill comes first because each inkOn() call takes it as the
// background, and icon comes before label because a chosen label reuses the icon's ink. The border
// is the only line colour not adjusted to the fill.
FeeTemplateSheet::ChoiceColors FeeTemplateSheet::choiceColors(const ZumbelAdaptiveColors &colors, bool chosen)
{
    ChoiceColors c;
    c.fill = chosen ? platform::ui::over(platform::ui::withOpacity(kGreen, 0.2), colors.inputFill)
                    : platform::ui::drawn(colors.inputFill);
    c.border = chosen ? kGreen : colors.border;
    c.icon = platform::ui::inkOn(chosen ? kGreen : colors.textSecondary, c.fill);
    c.label = chosen ? c.icon : platform::ui::inkOn(colors.textPrimary, c.fill);
    c.second = platform::ui::inkOn(colors.textSecondary, c.fill);
    return c;
}

// Creates every widget before the closing render(), which uses them all without null checks; a new
// widget that render() touches must be built above that call. Without a template the form starts
// as recurring tuition for all classes. The container is kept as a plain pointer, so it must
// outlive the sheet.
FeeTemplateSheet::FeeTemplateSheet(ProviderContainer &container, std::optional<FeeTemplate> feeTemplate,
                                   QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new ProviderWatcher(container, this, [this] { render(); })), template_(std::move(feeTemplate)),
      scaffold_(this, {.titleName = QStringLiteral("feeSheetTitle")}),
      type_(template_ ? template_->type() : FeeType::recurring),
      category_(template_ ? template_->category() : FeeCategory::tuition),
      classId_(template_ ? template_->classId() : std::nullopt)
{
    setObjectName(QStringLiteral("feeTemplateSheet"));
    QWidget *form = scaffold_.form();
    QVBoxLayout *column = scaffold_.column();
    title_ = scaffold_.title();

    name_ = new QLineEdit(form);
    name_->setObjectName(QStringLiteral("feeName"));
    nameField_ = new LabeledField(QStringLiteral("feeNameField"), name_, form);
    column->addWidget(nameField_);

    amount_ = new QLineEdit(form);
    amount_->setObjectName(QStringLiteral("feeAmount"));
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amountPrefix_ = new platform::ui::FieldPrefix(amount_);
    amountField_ = new LabeledField(QStringLiteral("feeAmountField"), amount_, form);
    column->addWidget(amountField_);

    classLoading_ = new QProgressBar(form);
    classLoading_->setObjectName(QStringLiteral("feeClassLoading"));
    // Equal minimum and maximum make Qt show a moving busy bar instead of a percentage.
    classLoading_->setRange(0, 0);
    classLoading_->setTextVisible(false);
    classLoading_->setFixedHeight(3);
    column->addWidget(classLoading_);
    classError_ = new platform::ui::TextLabel(form);
    classError_->setObjectName(QStringLiteral("feeClassError"));
    column->addWidget(classError_);
    classes_ = new QComboBox(form);
    classes_->setObjectName(QStringLiteral("feeClass"));
    classes_->setStyleSheet(QStringLiteral("QComboBox::drop-down { border: none; width: 40px; }"));
    classArrow_ = new DropArrow(classes_);
    classField_ = new LabeledField(QStringLiteral("feeClassField"), classes_, form);
    column->addWidget(classField_);
    // activated fires only for the user's own choice, not for index changes made in code, so
    // refilling the box in render() cannot overwrite classId_. The "all classes" item carries a
    // null QVariant, which becomes an unset classId_.
    connect(classes_, &QComboBox::activated, this, [this](int) {
        const QVariant chosen = classes_->currentData();
        classId_ = chosen.isNull() ? std::nullopt : std::optional(chosen.toString());
    });

    categoryLabel_ = new platform::ui::TextLabel(form);
    column->addWidget(categoryLabel_);
    auto *categoryRow = new QHBoxLayout;
    const QStringList categoryIcons{QStringLiteral("school"), QStringLiteral("add_circle_outline"),
                                    QStringLiteral("looks_one")};
    for (FeeCategory category : kCategories) {
        // The list's size before the append is the index of the box being built, so the icons are
        // taken as 0, 1, 2.
        auto *box = new OptionBox(QStringLiteral("feeCategory_") + wireString(category),
                                  categoryIcons[int(categories_.size())], form);
        // A checkable button toggles itself before clicked is emitted, so pressing the chosen box
        // would leave it unchecked. The render() call sets all boxes from category_ again, which
        // restores it and unchecks the others; the type boxes below rely on the same step.
        connect(box, &QPushButton::clicked, this, [this, category] {
            category_ = category;
            render();
        });
        categories_ << box;
        categoryRow->addWidget(box);
    }
    column->addLayout(categoryRow);
    auto *typeRow = new QHBoxLayout;
    const QStringList typeIcons{QStringLiteral("repeat"), QStringLiteral("receipt")};
    for (FeeType type : kTypes) {
        auto *box = new OptionBox(QStringLiteral("feeType_") + wireString(type), typeIcons[int(types_.size())], form);
        connect(box, &QPushButton::clicked, this, [this, type] {
            type_ = type;
            render();
        });
        types_ << box;
        typeRow->addWidget(box);
    }
    column->addLayout(typeRow);

    sibling_ = new SwitchRow(QString(), form);
    sibling_->setObjectName(QStringLiteral("feeSibling"));
    sibling_->setChecked(template_ && template_->applySiblingDiscount());
    column->addWidget(sibling_);
    active_ = new SwitchRow(QString(), form);
    active_->setObjectName(QStringLiteral("feeActive"));
    // A new template shows no active switch, and submit() hands its value only to
    // updateFeeTemplate().
    active_->setChecked(!template_ || template_->isActive());
    active_->setVisible(template_.has_value());
    column->addWidget(active_);

    scaffold_.addSubmit(
        QStringLiteral("feeSubmit"), saving_, [this] { submit(); }, 0);
    delete_ = new QPushButton(form);
    delete_->setObjectName(QStringLiteral("feeDelete"));
    delete_->setIcon(platform::ui::KitIcons::icon(QStringLiteral("delete_outline"), 18, kRed));
    delete_->setVisible(template_.has_value());
    column->addWidget(delete_);

    if (template_) {
        name_->setText(template_->name());
        // QString::number writes a point whatever the locale, so 1250.5 is shown as "1250.50" and
        // parseFeeAmount() can read it back.
        amount_->setText(QString::number(template_->baseAmount(), 'f', 2));
    }
    connect(delete_, &QPushButton::clicked, this, [this] { remove(); });
    render();
}

// Completes when the sheet has closed. The bool is the result type that afterWrite() supplies
// through closeWith(true); it is dropped here, so a caller cannot tell a save from a dismissal.
// The container is dereferenced at once and must not be null.
QCoro::Task<void> FeeTemplateSheet::open(ProviderContainer *container, platform::ui::WindowHost *host,
                                         std::optional<FeeTemplate> feeTemplate)
{
    auto *sheet = new FeeTemplateSheet(*container, std::move(feeTemplate));
    platform::ui::SheetOptions options;
    options.height = platform::ui::SheetOptions::Height::Fraction;
    options.initialFraction = 0.92;
    auto showing = platform::ui::ModalSheet::show<bool>(host, sheet, options);
    co_await std::move(showing);
}

// Uses watch() where validate() and submit() use read(), so that new texts or classes bring it
// back here. It leaves the name, the amount, the switches' states and the field errors alone; as
// it can run while the user is typing, setting any of them here would discard input.
void FeeTemplateSheet::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const auto colors = themeColors(this);
    title_->setText(template_ ? t("feeEditTemplate") : t("feeNewTemplate"));
    restyle(title_, QStringLiteral("color: %1; font-size: 20px; font-weight: 800;").arg(colors.textPrimary.name()));
    nameField_->setLabel(t("feeName"));
    name_->setPlaceholderText(t("feeNameHint"));
    amountField_->setLabel(t("feeAmount"));
    amountPrefix_->setPrefix(t("feeAmountPrefix"));

    // The class choice follows the school's classes.
    const auto classes = watcher_->watch(schoolClassesProvider);
    classField_->setLabel(t("feeClassOptional"));
    static_cast<DropArrow *>(classArrow_)->setColor(colors.textSecondary);
    // Bar, error and choice depend on whether a class list is at hand: the bar and the error show
    // only without one. During a reload that still has its old value the choice stays visible and
    // usable.
    classLoading_->setVisible(classes.isLoading() && !classes.hasValue());
    classError_->setVisible(classes.hasError() && !classes.hasValue());
    if (classes.hasError() && !classes.hasValue())
        classError_->setText(errorMessage(*texts, classes.error()));
    classField_->setVisible(classes.hasValue());
    if (classes.hasValue()) {
        // Clearing and refilling moves the current index several times; the blocker keeps these
        // passing states from reaching listeners. The selection is not read back from the box but
        // set again from classId_ at the end.
        const QSignalBlocker blocker(classes_);
        classes_->clear();
        classes_->setPlaceholderText(t("feeClassHint"));
        // Must stay the first item, because the selection below uses index 0 for an unset
        // classId_.
        classes_->addItem(t("feeAllClasses"), QVariant());
        for (const SchoolClass &c : classes.value())
            classes_->addItem(c.name(), c.id());
        // A class no longer active stays choosable, so saving unchanged keeps it.
        if (classId_ && classes_->findData(*classId_) < 0)
            classes_->addItem(template_ && template_->classId() == classId_ ? template_->className().value_or(*classId_)
                                                                            : *classId_,
                              *classId_);
        // By now findData() has a match for any set classId_, since a missing class was appended
        // just above. Its label is the template's stored class name if the id is the template's
        // own; a class picked in this sheet that has since left the list shows its id.
        classes_->setCurrentIndex(classId_ ? classes_->findData(*classId_) : 0);
    }

    categoryLabel_->setText(t("feeCategory").toUpper());
    restyle(categoryLabel_,
            QStringLiteral("color: %1; font-size: 12px; font-weight: 700; letter-spacing: 1px;")
                .arg(colors.textSecondary.name()));
    const QList<std::pair<QString, QString>> categoryTexts = {{t("feeCategoryTuition"), t("feeMonthly")},
                                                              {t("feeCategoryExtra"), t("feeAddOn")},
                                                              {t("feeCategoryOnceOff"), t("feeOneTimeCategory")}};
    const QList<std::pair<QString, QString>> typeTexts = {{t("feeRecurring"), t("feeMonthly")},
                                                          {t("feeOnceOffType"), t("feeOneTimeType")}};
    // Texts and checked state are matched by index with kCategories. The cast relies on the
    // constructor putting nothing but OptionBox into categories_; types_ is treated alike.
    for (int i = 0; i < categories_.size(); ++i) {
        static_cast<OptionBox *>(categories_[i])->setLines(categoryTexts[i].first, categoryTexts[i].second);
        categories_[i]->setChecked(kCategories[i] == category_);
    }
    for (int i = 0; i < types_.size(); ++i) {
        static_cast<OptionBox *>(types_[i])->setLines(typeTexts[i].first, typeTexts[i].second);
        types_[i]->setChecked(kTypes[i] == type_);
    }
    sibling_->setTitle(t("feeApplySibling"));
    sibling_->setSubtitle(t("feeApplySiblingNote"));
    active_->setTitle(t("feeActive"));
    active_->setSubtitle(t("feeActiveNote"));
    scaffold_.renderSubmit(template_ ? t("feeSaveChanges") : t("feeCreateTemplate"));
    platform::ui::setButtonText(delete_, t("feeDeleteTemplate"));
    // saving_ calls render() when it changes, which is what turns this button off during a write
    // and on again afterwards.
    delete_->setEnabled(!saving_.isBusy());
    restyle(delete_,
            QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 12px; "
                           "padding: 10px; background: transparent; font-weight: 600; }")
                .arg(kRed.name()));
}

// Checks both fields before returning, so that one press marks every problem. Success is read back
// from the fields' own error texts, and setting an empty text clears the mark of an earlier try.
// An empty amount gets the "required" text, an unreadable one its own message.
bool FeeTemplateSheet::validate()
{
    const auto texts = container_->read(appLocalizationsProvider);
    const QString required = texts->text(QStringLiteral("required"));
    nameField_->setError(name_->text().trimmed().isEmpty() ? required : QString());
    const QString amount = amount_->text().trimmed();
    if (amount.isEmpty())
        amountField_->setError(required);
    else
        amountField_->setError(parseFeeAmount(amount) ? QString() : texts->text(QStringLiteral("feeEnterValidAmount")));
    return nameField_->error().isEmpty() && amountField_->error().isEmpty();
}

// Static, and it reaches the sheet only through the action, because the sheet may be gone by the
// time a write ends. Code added here must likewise stay inside forWidget(). A failure leaves the
// sheet open with its input; created selects the error bar meant for creation.
void FeeTemplateSheet::afterWrite(const platform::ui::WidgetAction<FeeTemplateSheet> &action,
                                  std::exception_ptr failure, bool created)
{
    if (failure) {
        action.forWidget([failure, created](FeeTemplateSheet &sheet) {
            const auto texts = sheet.container_->read(appLocalizationsProvider);
            if (created)
                showCreateErrorBar(&sheet, *texts, failure, texts->text(QStringLiteral("feeCreateTemplate")));
            else
                showErrorBar(&sheet, *texts, failure);
        });
        return;
    }
    action.forWidget([](FeeTemplateSheet &sheet) {
        // Outside a modal entry there is nothing to close, and the sheet stays as it is.
        if (auto *entry = platform::ui::ModalEntry::enclosing(&sheet))
            entry->closeWith(true);
    });
}

// Runs from validation to the repository call without suspending, so the checked input is the
// input that is sent. The action takes saving_ before anything is written, and a press for which
// it did not start ends here.
QCoro::Task<void> FeeTemplateSheet::submit()
{
    if (!validate())
        co_return;
    platform::ui::WidgetAction action(this, *container_, saving_);
    if (!action.started())
        co_return;
    const auto texts = container_->read(appLocalizationsProvider);
    const std::optional<QString> editingId = template_ ? std::optional(template_->id()) : std::nullopt;
    // Only tuition is limited to one active template per class scope. When editing, editingId
    // leaves out the template itself, which would otherwise clash with its own stored copy.
    if (category_ == FeeCategory::tuition) {
        const auto loaded = container_->read(feeTemplatesProvider);
        const QList<FeeTemplate> list = loaded.hasValue() ? loaded.value() : QList<FeeTemplate>();
        if (tuitionScopeTaken(list, classId_, editingId)) {
            const QString scope = texts->text(classId_ ? QStringLiteral("feeScopeThisClass")
                                                       : QStringLiteral("feeScopeAllClasses"));
            if (auto *host = platform::ui::WindowHost::of(this))
                host->showMessage(platform::ui::MessageBarRequest(
                    texts->format(QStringLiteral("feeTuitionExists"), {{QStringLiteral("scope"), scope}})));
            co_return;
        }
    }
    const std::optional<QString> schoolId = billing::currentSchoolId(*container_);
    if (!schoolId)
        co_return;
    // validate() has already parsed this same text, so the fallback of 0 is not reached.
    const double amount = parseFeeAmount(amount_->text()).value_or(0);
    const QString name = name_->text().trimmed();
    // The local shared_ptr keeps the repository alive in the coroutine while the write is awaited,
    // even if the sheet or its provider goes away.
    std::shared_ptr<BillingRepository> repository = container_->read(billingRepositoryProvider);
    std::exception_ptr failure;
    try {
        if (editingId) {
            auto writing = repository->updateFeeTemplate(*editingId, classId_, name, amount, type_, category_,
                                                         sibling_->isChecked(), active_->isChecked());
            co_await std::move(writing);
        } else {
            // createId_ is fixed for the sheet's lifetime, so pressing again after a failure sends
            // the same id as before rather than naming a second template.
            auto writing = repository->createFeeTemplate(*schoolId, classId_, name, amount, type_, category_,
                                                         sibling_->isChecked(), createId_);
            co_await std::move(writing);
        }
    } catch (...) {
        // Keeps the exception past the handler, so that success and failure share the one call to
        // afterWrite().
        failure = std::current_exception();
    }
    afterWrite(action, failure, !editingId);
}

// Two phases: the question is asked without holding saving_, and the flag is taken only once the
// user confirms. Does nothing for a new template, without a window host, or while a save is
// running.
QCoro::Task<void> FeeTemplateSheet::remove()
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!template_ || !host)
        co_return;
    if (saving_.isBusy())
        co_return;
    platform::ui::WidgetAction action(this, *container_);
    // Copied before the dialog is awaited, since template_ belongs to the sheet and may be gone
    // when the answer comes.
    const QString id = template_->id();
    const auto texts = container_->read(appLocalizationsProvider);
    std::shared_ptr<BillingRepository> repository = container_->read(billingRepositoryProvider);
    platform::ui::ConfirmRequest request;
    request.title = texts->text(QStringLiteral("feeDeleteTemplate"));
    request.message = texts->format(QStringLiteral("feeDeleteMessage"), {{QStringLiteral("name"), template_->name()}});
    request.confirmLabel = texts->text(QStringLiteral("feeDelete"));
    request.cancelLabel = texts->text(QStringLiteral("cancel"));
    request.confirmStyle = platform::ui::ActionStyle::Destructive;
    auto asking = platform::ui::ConfirmDialog::ask(host, request);
    const bool confirmed = co_await std::move(asking);
    // The wait may have been long, so everything is checked anew: the answer, whether the sheet
    // still exists, and whether saving_ can be held. The widget test must come before hold(),
    // which reaches into the sheet.
    if (!confirmed || !action.widget() || !action.hold(action.widget()->saving_))
        co_return;
    std::exception_ptr failure;
    try {
        auto deleting = repository->deleteFeeTemplate(id);
        co_await std::move(deleting);
    } catch (...) {
        failure = std::current_exception();
    }
    afterWrite(action, failure);
}

} // namespace zumbel

#include "moc_fee_template_sheet.cpp"
