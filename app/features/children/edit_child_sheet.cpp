/*
 * Builds a form over a copy of one child and writes it back as one row update. The constructor
 * creates and fills the inputs; render then sets texts, colours and class choices again when a
 * watched provider or the saving flag changes. The inputs themselves hold the edits, apart from
 * the date of birth, which lives in dob_ because its tile is only a button. Saving runs through
 * validate, updateRow, the repository, the onSaved callback and the closing of the sheet, in that
 * order.
 */
#include "app/features/children/edit_child_sheet.h"

#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/labeled_field.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/children/child_form_parts.h"
#include "app/features/children/children_providers.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/date_time.h"
#include "platform/core/errors.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/switch_row.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_adaptive_colors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;

// The members are initialised in the order the header declares them, so child_ has taken over the
// argument before dob_ is set. dob_ must read child_, since the parameter has been moved from by
// then.
EditChildSheet::EditChildSheet(ProviderContainer &container, Child child, OnSaved onSaved, QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })), child_(std::move(child)),
      onSaved_(std::move(onSaved)), dob_(child_.dateOfBirth()),
      scaffold_(this,
                {.title = SheetScaffoldOptions::Title::Header,
                 .titleStyle = QStringLiteral("font-size: 19px; font-weight: 800;"),
                 .frameSpacing = -1,
                 .margins = QMargins(20, 16, 20, 24),
                 .spacing = 14})
{
    setObjectName(QStringLiteral("editChildSheet"));
    auto *saveButton = scaffold_.addSubmit(QStringLiteral("editChildSave"), saving_, [this] { save(); });
    zumbel::restyle(saveButton, QStringLiteral("QPushButton { color: #6B9E6A; font-weight: 800; }"));
    title_ = scaffold_.title();
    QWidget *form = scaffold_.form();
    QVBoxLayout *column = scaffold_.column();

    firstName_ = new QLineEdit(child_.firstName());
    firstName_->setObjectName(QStringLiteral("editChildFirstName"));
    lastName_ = new QLineEdit(child_.lastName());
    lastName_->setObjectName(QStringLiteral("editChildLastName"));
    firstField_ = new LabeledField(QStringLiteral("editChildFirstNameField"), firstName_, form);
    lastField_ = new LabeledField(QStringLiteral("editChildLastNameField"), lastName_, form);
    auto *names = new QHBoxLayout();
    names->setSpacing(12);
    names->addWidget(firstField_);
    names->addWidget(lastField_);
    column->addLayout(names);

    dobTile_ = new QPushButton(form);
    dobTile_->setObjectName(QStringLiteral("editChildDob"));
    dobTile_->setCursor(Qt::PointingHandCursor);
    dobTile_->setMinimumHeight(56);
    auto *dobRow = new QHBoxLayout(dobTile_);
    dobRow->setContentsMargins(14, 6, 14, 6);
    auto *calendar = new platform::ui::TextLabel(dobTile_);
    calendar->setPixmap(platform::ui::KitIcons::pixmap(QStringLiteral("calendar_today"), 20, QColor(0x6B, 0x9E, 0x6A)));
    dobRow->addWidget(calendar);
    dobLabel_ = new platform::ui::TextLabel(dobTile_);
    dobLabel_->setObjectName(QStringLiteral("editChildDobText"));
    dobRow->addWidget(dobLabel_, 1);
    auto *pen = new platform::ui::TextLabel(dobTile_);
    pen->setPixmap(platform::ui::KitIcons::pixmap(QStringLiteral("edit"), 18, QColor(0x9E, 0xAB, 0x9F)));
    dobRow->addWidget(pen);
    column->addWidget(dobTile_);

    gender_ = new QComboBox();
    gender_->setObjectName(QStringLiteral("editChildGender"));
    genderField_ = new LabeledField(QStringLiteral("editChildGenderField"), gender_, form);
    column->addWidget(genderField_);
    child_form::fillGender(gender_, child_form::genderChoice(child_.gender()),
                           *container.read(appLocalizationsProvider));

    auto *classBox = new QWidget();
    auto *classLayout = new QVBoxLayout(classBox);
    classLayout->setContentsMargins(0, 0, 0, 0);
    class_ = new QComboBox(classBox);
    class_->setObjectName(QStringLiteral("editChildClass"));
    auto *bar = new QProgressBar(classBox);
    bar->setRange(0, 0);
    bar->setMaximumHeight(4);
    bar->setTextVisible(false);
    classLoading_ = bar;
    classLayout->addWidget(class_);
    classLayout->addWidget(bar);
    classField_ = new LabeledField(QStringLiteral("editChildClassField"), classBox, form);
    column->addWidget(classField_);
    // The class list is still empty here, but the child's class id goes in with it, since render
    // later passes on whatever currentData finds in the box.
    child_form::fillClasses(class_, {}, child_.classId());

    consent_ = new platform::ui::SwitchRow(QString(), form);
    consent_->setObjectName(QStringLiteral("editChildConsent"));
    consent_->setIconName(QStringLiteral("photo_camera"));
    consent_->setChecked(child_.photoConsent());
    column->addWidget(consent_);

    medical_ = new QPlainTextEdit(child_.medicalNotes().value_or(QString()));
    medical_->setObjectName(QStringLiteral("editChildMedical"));
    dietary_ = new QPlainTextEdit(child_.dietaryNotes().value_or(QString()));
    dietary_->setObjectName(QStringLiteral("editChildDietary"));
    // Three text lines plus 20 pixels: a line spacing of 16 gives a height of 68.
    for (QPlainTextEdit *edit : {medical_, dietary_})
        edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 3 + 20);
    medicalField_ = new LabeledField(QStringLiteral("editChildMedicalField"), medical_, form);
    dietaryField_ = new LabeledField(QStringLiteral("editChildDietaryField"), dietary_, form);
    column->addWidget(medicalField_);
    column->addWidget(dietaryField_);

    connect(dobTile_, &QPushButton::clicked, this, [this] { pickDob(); });
    // Comes last because render uses the widget pointers set above.
    render();
}

// The awaited answer is dropped: a caller learns of a successful save through onSaved, not from
// this task, which ends the same way after a cancel.
QCoro::Task<void> EditChildSheet::open(ProviderContainer *container, platform::ui::WindowHost *host, Child child,
                                       OnSaved onSaved)
{
    auto *sheet = new EditChildSheet(*container, std::move(child), std::move(onSaved));
    platform::ui::SheetOptions options;
    options.height = platform::ui::SheetOptions::Height::Fraction;
    options.initialFraction = 0.9;
    auto showing = platform::ui::ModalSheet::show<bool>(host, sheet, options);
    co_await std::move(showing);
}

// Runs many times over the life of the sheet, so it must not lose edits: a choice is read from its
// box before the box is filled again, and typed text is left alone.
void EditChildSheet::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const auto fieldColors = themeColors(this);
    // A field-like tile, not the theme's filled button.
    zumbel::restyle(dobTile_,
                    QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px; "
                                   "text-align: left; }")
                        .arg(fieldColors.inputFill.name(), fieldColors.textPrimary.name()));
    title_->setText(t("editChild"));
    scaffold_.renderSubmit(t("save"));
    firstField_->setLabel(t("firstName"));
    lastField_->setLabel(t("lastName"));
    dobLabel_->setText(t("dateOfBirth") + QStringLiteral("\n") +
                       texts->locale().toString(dob_, QStringLiteral("d MMMM yyyy")));
    genderField_->setLabel(t("gender"));
    child_form::fillGender(gender_, child_form::currentData(gender_), *texts);
    classField_->setLabel(t("classLabel"));
    const auto classes = watcher_->watch(schoolClassesProvider);
    // The bar shows only while there is neither a value nor an error, and the box needs a value.
    // During a reload that still holds the old list the box therefore stays and no bar appears.
    classLoading_->setVisible(!classes.hasValue() && !classes.hasError());
    class_->setVisible(classes.hasValue());
    if (classes.hasValue())
        child_form::fillClasses(class_, classes.value(), child_form::currentData(class_));
    consent_->setTitle(t("photoConsent"));
    medicalField_->setLabel(t("medicalNotes"));
    medical_->setPlaceholderText(t("anyMedicalInformation"));
    dietaryField_->setLabel(t("dietaryNotes"));
    dietary_->setPlaceholderText(t("dietaryRestrictions"));
}

// Both checks run before their results are combined, so one press marks the name, gender and class
// errors together.
bool EditChildSheet::validate()
{
    const auto texts = container_->read(appLocalizationsProvider);
    const bool named = child_form::checkNamesAndGender(firstField_, firstName_, lastField_, lastName_, genderField_,
                                                       gender_, texts->text(QStringLiteral("required")));
    // An empty text clears an earlier error. The result is read back from the field, so the
    // message for a missing class must not be an empty text, or the check would pass.
    classField_->setError(child_form::currentData(class_) ? QString()
                                                          : texts->text(QStringLiteral("pleaseSelectAClass")));
    return named && classField_->error().isEmpty();
}

// Builds the whole row from the inputs, unchanged fields included. A missing optional value is
// sent as an explicit null instead of being left out, which lets the update clear a column that
// had a value before.
QJsonObject EditChildSheet::updateRow() const
{
    const auto orNull = [](const std::optional<QString> &value) {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    };
    return QJsonObject{
        {QStringLiteral("first_name"), firstName_->text().trimmed()},
        {QStringLiteral("last_name"), lastName_->text().trimmed()},
        {QStringLiteral("date_of_birth"), platform::core::formatDate(dob_)},
        {QStringLiteral("gender"), orNull(child_form::genderColumn(child_form::currentData(gender_)))},
        {QStringLiteral("class_id"), orNull(child_form::currentData(class_))},
        {QStringLiteral("photo_consent"), consent_->isChecked()},
        {QStringLiteral("medical_notes"), orNull(child_form::trimmedOrNone(medical_->toPlainText()))},
        {QStringLiteral("dietary_notes"), orNull(child_form::trimmedOrNone(dietary_->toPlainText()))},
    };
}

// Stores the picked date in dob_, from where render shows it and updateRow takes it; nothing is
// saved yet. Without a window host the press has no effect.
QCoro::Task<void> EditChildSheet::pickDob()
{
    QPointer<EditChildSheet> self(this);
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    // The range runs from 3650 days ago to today, a few days short of ten calendar years because
    // of leap days. A stored date can lie outside it, for instance 4000 days back, so the picker's
    // starting day goes through clampDate; dob_ itself changes only by a pick.
    const QDate first = firstSelectableDate();
    const QDate last = QDate::currentDate();
    auto picking = platform::ui::DatePicker::pick(host, child_form::clampDate(dob_, first, last), first, last);
    const std::optional<QDate> picked = co_await std::move(picking);
    // The sheet may have been destroyed while the picker was open, which clears self, so members
    // may be touched only after this test. A picker closed without a date leaves dob_ as it was.
    if (!picked || !self)
        co_return;
    dob_ = *picked;
    render();
}

QCoro::Task<void> EditChildSheet::save()
{
    if (!validate())
        co_return;
    platform::ui::WidgetAction action(this, *container_, saving_);
    if (!action.started())
        co_return;
    // What is needed after the await is copied into locals first: the update may outlast the
    // sheet, and the callback must get the class that was sent, not a later choice in the box.
    const QJsonObject row = updateRow();
    const std::optional<QString> classId = child_form::currentData(class_);
    const OnSaved onSaved = onSaved_;
    auto repository = container_->read(childrenRepositoryProvider);
    try {
        auto updating = repository->updateChild(child_.id(), row);
        co_await std::move(updating);
    } catch (...) {
        // The exception is captured while the handler is still active, as current_exception gives
        // null outside it. The sheet is not closed and onSaved is not run, so the user can correct
        // the form and save again.
        action.forWidget([failure = std::current_exception()](EditChildSheet &sheet) {
            showErrorBar(&sheet, *sheet.container_->read(appLocalizationsProvider), failure);
        });
        co_return;
    }
    // The callback gets the container and locals only, nothing from the sheet. An empty one is
    // skipped, since calling an empty std::function throws.
    if (onSaved)
        action.forData([&](ProviderContainer &container) { onSaved(container, classId); });
    // A sheet that has no enclosing modal entry has nothing to close and is left as it is.
    action.forWidget([](EditChildSheet &sheet) {
        if (auto *entry = platform::ui::ModalEntry::enclosing(&sheet))
            entry->closeWith(true);
    });
}

} // namespace zumbel

#include "moc_edit_child_sheet.cpp"
