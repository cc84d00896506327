/*
 * Builds the page for adding a child, checks the input, creates the child through the repository
 * and then offers to link it to a family. The constructor lays out the widgets once; render() sets
 * their texts and colours, the busy state and the class list, and runs again when a watched
 * provider changes. The date of birth and the class id live in members, the other input in the
 * widgets. submit() goes through the checks, the current user, the creation and the link sheet in
 * that order, and leaves the page once the link sheet has closed, whether or not the child was
 * linked.
 */
#include "app/features/children/add_child_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/labeled_field.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/children/child_form_parts.h"
#include "app/features/children/children_providers.h"
#include "app/features/children/link_to_family_sheet.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/switch_row.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;

// The watcher is given render() as its callback, but the widgets that render() uses are made in
// the body below, so the first render() is the last statement. classId may name a class to
// preselect.
AddChildScreen::AddChildScreen(ProviderContainer &container, std::optional<QString> classId, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      classId_(std::move(classId))
{
    setObjectName(QStringLiteral("addChildScreen"));
    // A form: nothing to load, and narrower than a list (the style's frame
    // around it is part of its look).
    PageScaffold page(this,
                      {.name = QStringLiteral("addChild"),
                       .shimmerRows = 0,
                       .maxWidth = 640 + 18,
                       .margins = QMargins(16 + 9, 8 + 9, 16 + 9, 32 + 9),
                       .spacing = 12});
    bar_ = page.titleBar();
    // This button and the one at the foot of the form both lead to submit(). They differ in the
    // key they pass, which names the action in a failure message.
    save_ = new platform::ui::BusyButton(QString(), platform::ui::ActionStyle::Text, bar_);
    save_->setObjectName(QStringLiteral("addChildSave"));
    bar_->addTrailing(save_);
    page.states()->showContent();
    QWidget *form = page.content();
    QVBoxLayout *column = page.column();
    // Adds a heading with a little space above it and keeps the label in sections_, so that
    // render() can give it the theme's colour.
    const auto section = [&](const char *text) {
        // The four headings are the same English words in both languages.
        auto *label = new platform::ui::TextLabel(QString::fromUtf8(text), form);
        zumbel::restyle(label, QStringLiteral("font-size: 12px; font-weight: 800; letter-spacing: 1px;"));
        sections_ << label;
        column->addSpacing(8);
        column->addWidget(label);
    };

    section("PERSONAL INFO");
    firstName_ = new QLineEdit();
    firstName_->setObjectName(QStringLiteral("addChildFirstName"));
    lastName_ = new QLineEdit();
    lastName_->setObjectName(QStringLiteral("addChildLastName"));
    firstField_ = new LabeledField(QStringLiteral("addChildFirstNameField"), firstName_, form);
    lastField_ = new LabeledField(QStringLiteral("addChildLastNameField"), lastName_, form);
    column->addWidget(firstField_);
    column->addWidget(lastField_);
    dobTile_ = new QPushButton(form);
    dobTile_->setObjectName(QStringLiteral("addChildDob"));
    dobTile_->setCursor(Qt::PointingHandCursor);
    dobTile_->setMinimumHeight(60);
    // The button carries a layout of its own with a caption, a value and an icon, so its own text
    // stays unset.
    auto *dobRow = new QHBoxLayout(dobTile_);
    dobRow->setContentsMargins(14, 6, 14, 6);
    auto *dobTexts = new QVBoxLayout();
    dobCaption_ = new platform::ui::TextLabel(dobTile_);
    zumbel::restyle(dobCaption_, QStringLiteral("font-size: 12px;"));
    dobValue_ = new platform::ui::TextLabel(dobTile_);
    dobValue_->setObjectName(QStringLiteral("addChildDobText"));
    dobTexts->addWidget(dobCaption_);
    dobTexts->addWidget(dobValue_);
    dobRow->addLayout(dobTexts, 1);
    auto *calendar = new platform::ui::TextLabel(dobTile_);
    calendar->setPixmap(platform::ui::KitIcons::pixmap(QStringLiteral("calendar_today"), 20, QColor(0x6B, 0x9E, 0x6A)));
    dobRow->addWidget(calendar);
    column->addWidget(dobTile_);
    gender_ = new QComboBox();
    gender_->setObjectName(QStringLiteral("addChildGender"));
    genderField_ = new LabeledField(QStringLiteral("addChildGenderField"), gender_, form);
    column->addWidget(genderField_);
    // The first fill has no choice. render() fills the box again and passes in the current choice,
    // so new texts do not lose it.
    child_form::fillGender(gender_, std::nullopt, *container.read(appLocalizationsProvider));

    section("CLASS");
    // The box holds the list, a progress bar and an error text in one place, and render() shows
    // exactly one of the three.
    auto *classBox = new QWidget();
    auto *classLayout = new QVBoxLayout(classBox);
    classLayout->setContentsMargins(0, 0, 0, 0);
    class_ = new QComboBox(classBox);
    class_->setObjectName(QStringLiteral("addChildClass"));
    auto *progress = new QProgressBar(classBox);
    // An empty range makes Qt show a moving bar without a percentage, as the loading time is
    // unknown.
    progress->setRange(0, 0);
    progress->setMaximumHeight(4);
    progress->setTextVisible(false);
    classLoading_ = progress;
    classError_ = new platform::ui::TextLabel(classBox);
    classError_->setObjectName(QStringLiteral("addChildClassError"));
    classError_->setWordWrap(true);
    classLayout->addWidget(class_);
    classLayout->addWidget(progress);
    classLayout->addWidget(classError_);
    classField_ = new LabeledField(QStringLiteral("addChildClassField"), classBox, form);
    column->addWidget(classField_);

    section("PERMISSIONS");
    consent_ = new platform::ui::SwitchRow(QString(), form);
    consent_->setObjectName(QStringLiteral("addChildConsent"));
    consent_->setIconName(QStringLiteral("photo_camera"));
    column->addWidget(consent_);

    section("HEALTH NOTES");
    medical_ = new QPlainTextEdit();
    medical_->setObjectName(QStringLiteral("addChildMedical"));
    dietary_ = new QPlainTextEdit();
    dietary_->setObjectName(QStringLiteral("addChildDietary"));
    // Three lines of text plus 20 pixels for the frame and margins: a line spacing of 16 gives 16
    // * 3 + 20 = 68.
    for (QPlainTextEdit *edit : {medical_, dietary_})
        edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 3 + 20);
    medicalField_ = new LabeledField(QStringLiteral("addChildMedicalField"), medical_, form);
    dietaryField_ = new LabeledField(QStringLiteral("addChildDietaryField"), dietary_, form);
    column->addWidget(medicalField_);
    column->addWidget(dietaryField_);
    add_ = new platform::ui::BusyButton(QString(), platform::ui::ActionStyle::Filled, form);
    add_->setObjectName(QStringLiteral("addChildSubmit"));
    add_->setMinimumHeight(48);
    column->addSpacing(8);
    column->addWidget(add_);
    column->addStretch();

    connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    // The key is the button's own label, so a failure message can name the button that was
    // pressed.
    connect(save_, &QPushButton::clicked, this, [this] { submit(QStringLiteral("save")); });
    connect(add_, &QPushButton::clicked, this, [this] { submit(QStringLiteral("addChild")); });
    connect(dobTile_, &QPushButton::clicked, this, [this] { pickDob(); });
    // Qt emits activated for a choice by the user and not for changes made in code, so filling the
    // list in render() cannot overwrite classId_.
    connect(class_, &QComboBox::activated, this, [this](int index) { classId_ = class_->itemData(index).toString(); });
    render();
}

// Holds the class given at construction until the user picks another. The id need not be in the
// loaded list.
std::optional<QString> AddChildScreen::selectedClassId() const
{
    return classId_;
}

// Texts and classes are read with watch() and not read(), so a change in either brings the page up
// to date through the watcher's callback. Typed text is left alone, which makes repeated runs
// harmless to the input.
void AddChildScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const auto fieldColors = themeColors(this);
    // A field-like tile, not the theme's filled button.
    zumbel::restyle(dobTile_,
                    QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px; "
                                   "text-align: left; }")
                        .arg(fieldColors.inputFill.name(), fieldColors.textPrimary.name()));
    const auto colors = themeColors(this);
    bar_->setTitle(t("addChild"));
    platform::ui::setButtonText(save_, t("save"));
    // Both buttons go busy together, so while one submission runs the other button cannot start a
    // second.
    for (platform::ui::BusyButton *button : {save_, add_}) {
        button->setBusy(saving_.isBusy());
        button->setEnabled(!saving_.isBusy());
    }
    platform::ui::setButtonText(add_, t("addChild"));
    for (QLabel *label : sections_)
        zumbel::restyle(label,
                        QStringLiteral("font-size: 12px; font-weight: 800; letter-spacing: 1px; color: %1;")
                            .arg(colors.textSecondary.name()));
    firstField_->setLabel(t("firstName"));
    lastField_->setLabel(t("lastName"));
    dobCaption_->setText(t("dateOfBirth"));
    // Month and day are padded to two digits: 7 March 2021 shows as 2021-03-07. Without a date the
    // tile asks for a tap.
    dobValue_->setText(dob_ ? QStringLiteral("%1-%2-%3")
                                  .arg(dob_->year())
                                  .arg(dob_->month(), 2, 10, QLatin1Char('0'))
                                  .arg(dob_->day(), 2, 10, QLatin1Char('0'))
                            : t("tapToSelect"));
    // The hint is in the secondary colour; an empty style removes that colour once a date is
    // chosen.
    zumbel::restyle(dobValue_, dob_ ? QString() : QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    genderField_->setLabel(t("gender"));
    child_form::fillGender(gender_, child_form::currentData(gender_), *texts);
    classField_->setLabel(t("classLabel"));
    const auto classes = watcher_->watch(schoolClassesProvider);
    // An error takes precedence over a value: if both are present, the list is hidden and the
    // error text is shown.
    classLoading_->setVisible(!classes.hasValue() && !classes.hasError());
    class_->setVisible(classes.hasValue() && !classes.hasError());
    classError_->setVisible(classes.hasError());
    if (classes.hasError())
        classError_->setText(errorMessage(*texts, classes.error()));
    if (classes.hasValue() && !classes.hasError()) {
        // Clearing and refilling change the current index several times, and the blocker keeps
        // those signals from any listener.
        const QSignalBlocker quiet(class_);
        class_->clear();
        for (const SchoolClass &schoolClass : classes.value())
            class_->addItem(schoolClass.name(), schoolClass.id());
        // The choice is restored by id, as positions can shift when the list changes. findData()
        // gives -1 for an id that is not in the list, which shows no selection. With classes a and
        // b, a classId_ of b gives index 1 and c gives -1, though classId_ still holds c.
        class_->setCurrentIndex(classId_ ? class_->findData(*classId_) : -1);
    }
    consent_->setTitle(t("photoConsent"));
    consent_->setSubtitle(t("parentConsentsToPhotos"));
    medicalField_->setLabel(t("medicalNotesOptional"));
    medical_->setPlaceholderText(t("allergiesConditionsMedications"));
    dietaryField_->setLabel(t("dietaryNotesOptional"));
    dietary_->setPlaceholderText(t("dietaryRestrictions"));
}

// Both checks run before the result is formed, so the user sees the missing names, gender and
// class in one go. The date of birth has no error line of its own and is checked in submit().
bool AddChildScreen::validate()
{
    const auto texts = container_->read(appLocalizationsProvider);
    const bool named = child_form::checkNamesAndGender(firstField_, firstName_, lastField_, lastName_, genderField_,
                                                       gender_, texts->text(QStringLiteral("required")));
    // The class is checked here only while its choice is shown.
    const bool classShown = class_->isVisibleTo(this);
    // An index below 0 catches a missing choice and also a classId_ that the loaded list does not
    // hold. Otherwise the empty text clears an earlier error.
    classField_->setError(classShown && class_->currentIndex() < 0 ? texts->text(QStringLiteral("pleaseSelectAClass"))
                                                                   : QString());
    return named && classField_->error().isEmpty();
}

void AddChildScreen::showBar(const QString &text)
{
    // Without a host the message is dropped.
    if (auto *host = platform::ui::WindowHost::of(this)) {
        platform::ui::MessageBarRequest request(text);
        request.floating = false;
        host->showMessage(request);
    }
}

QCoro::Task<void> AddChildScreen::pickDob()
{
    // The page may be closed while the picker is open, so the pointer is checked before dob_ is
    // set.
    QPointer<AddChildScreen> self(this);
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    const QDate today = QDate::currentDate();
    // The range runs from 3650 days ago to today. Leap days make that slightly less than ten
    // years: on 15 June 2024 it begins on 18 June 2014.
    auto picking = platform::ui::DatePicker::pick(host, pickerInitialDate(), today.addDays(-3650), today);
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!picked || !self)
        co_return;
    dob_ = *picked;
    render();
}

// button is taken by value because it is read after a wait, when the caller's string is already
// gone.
QCoro::Task<void> AddChildScreen::submit(QString button)
{
    if (!validate())
        co_return;
    const auto texts = container_->read(appLocalizationsProvider);
    // A message bar is used because the date tile has no place for an error.
    if (!dob_) {
        showBar(texts->text(QStringLiteral("pleaseSelectDateOfBirth")));
        co_return;
    }
    // Needed besides validate(), which passes over the class while the list is loading or has
    // failed. A class given at construction gets through both checks even then.
    if (!classId_) {
        showBar(texts->text(QStringLiteral("pleaseSelectAClass")));
        co_return;
    }
    // Started after the checks, so rejected input does not make the buttons busy.
    platform::ui::WidgetAction action(this, *container_, saving_);
    if (!action.started())
        co_return;
    // The input is copied before the first wait, so typing during the save does not alter what is
    // sent. The school id is added later, as it comes from the user.
    ChildrenRepository::NewChild fields;
    fields.classId = *classId_;
    fields.dateOfBirth = *dob_;
    fields.dietaryNotes = child_form::trimmedOrNone(dietary_->toPlainText());
    fields.firstName = firstName_->text().trimmed();
    fields.gender = child_form::genderColumn(child_form::currentData(gender_));
    fields.lastName = lastName_->text().trimmed();
    fields.medicalNotes = child_form::trimmedOrNone(medical_->toPlainText());
    fields.photoConsent = consent_->isChecked();
    // The shared pointer and the copied id belong to this coroutine and stay valid if the page
    // goes away during a wait.
    std::shared_ptr<ChildrenRepository> repository = container_->read(childrenRepositoryProvider);
    const QString createId = createId_;
    std::optional<Child> child;
    try {
        // Waits for the user if it is still loading. Without a user or a role the submission ends
        // before anything is created.
        auto reading = container_->future(currentUserProvider);
        const std::optional<AppUser> user = co_await std::move(reading);
        if (!user || !user->hasRole())
            co_return;
        fields.schoolId = user->schoolId().value_or(QString());
        auto creating = repository->createChild(fields, createId);
        child = co_await std::move(creating);
    } catch (...) {
        // Covers a failure to read the user as well as one in the creation. The page stays open
        // with its input, so the user can press again.
        action.forWidget([&texts, &button, failure = std::current_exception()](AddChildScreen &screen) {
            screen.showBar(createFailureMessage(*texts, failure, texts->text(button)));
        });
        co_return;
    }
    // The child exists from here on. If the page has gone meanwhile, there is nowhere to show the
    // link sheet and only that step is left out.
    auto *host = action.widget() ? platform::ui::WindowHost::of(action.widget()) : nullptr;
    if (!host)
        co_return;
    // The container comes from action, since the page's own member must not be used after a wait.
    // child has a value here because the other paths have returned.
    auto linking = LinkToFamilySheet::open(action.container(), host, child->id(), child->fullName());
    const bool linked = co_await std::move(linking);
    // The message comes before pop(), while the page can still be used to find the window's host.
    // Closing the link sheet without linking is no failure; it just picks the other text.
    action.forWidget([&](AddChildScreen &screen) {
        screen.showBar(
            texts->format(linked ? QStringLiteral("childAddedAndLinked") : QStringLiteral("childAddedSuccessfully"),
                          {{QStringLiteral("name"), child->fullName()}}));
        screen.container_->read(routerProvider)->pop();
    });
}

} // namespace zumbel

#include "moc_add_child_screen.cpp"
